#!/usr/bin/python3
"""The service signed in to by another NTLM implementation (impacket's), as a client.

Starts tarn-data-source-service on a loopback port with a user file of its own, then on each
connection speaks net.tcp itself: the preamble with the upgrade to the Negotiate stream, the
SPNEGO handshake in handshake messages, then every byte sealed in data messages. A sealed Ping
is answered with a sealed reply; a data message with one bit changed and one sent again are
refused, the connection closing without an answer. Stops the service on every way out.

Usage: ntlm_peer_test.py PATH_TO_SERVICE
"""

import os
import secrets
import socket
import struct
import subprocess
import sys
import tempfile
import uuid

from Cryptodome.Cipher import ARC4
from impacket import ntlm, spnego

DOMAIN = "TESTDOM"
USER = "alice"
PASSWORD = secrets.token_urlsafe(18)
PATH = "/Tarn/PeerTest"
TIMEOUT_SECONDS = 60  # a bound on each read, far above any answer's time

# net.tcp framing records
VERSION, MODE_DUPLEX, VIA, KNOWN_ENCODING_BINARY_SESSION = b"\x00\x01\x00", b"\x01\x02", 0x02, b"\x03\x08"
UPGRADE_REQUEST, UPGRADE_RESPONSE = 0x09, 0x0A
PREAMBLE_END, PREAMBLE_ACK, SIZED_ENVELOPE, END = 0x0C, 0x0B, 0x06, 0x07

# Negotiate stream handshake messages
IN_PROGRESS, DONE, ERROR = 0x16, 0x14, 0x15
NTLM_MECHANISM = spnego.TypesMech["NTLMSSP - Microsoft NTLM Security Support Provider"]
SIGNATURE_SIZE = 16


class Refused(Exception):
    """The service ended the connection."""


def multi_byte_int31(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def sized(record, data):
    return bytes([record]) + multi_byte_int31(len(data)) + data


def recv_exact(connection, size):
    data = b""
    while len(data) < size:
        try:
            chunk = connection.recv(size - len(data))
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            raise Refused(f"the connection closed after {len(data)} of {size} bytes")
        data += chunk
    return data


def ping_envelope(via):
    """A Ping request in binary XML, with the static dictionary's ids as a WCF client writes it."""
    ns = b"http://www.venmark.com/ws/2014/02/11/Tarn"
    action = ns + b"/IShellDataSourceService/Ping"

    def chars(text):  # Chars8Text or Chars16Text, with its element's end
        return (b"\x99" + bytes([len(text)]) if len(text) < 256 else
                b"\x9B" + struct.pack("<H", len(text))) + text

    must_understand = b"\x1E\x00\x82"  # s:mustUnderstand="1"
    return b"".join([
        b"\x00",                                   # no session strings
        b"\x56\x02\x0B\x01s\x04\x0B\x01a\x06",     # <s:Envelope xmlns:s xmlns:a>
        b"\x56\x08",                               # <s:Header>
        b"\x44\x0A", must_understand, chars(action),
        b"\x40\x06ProcId\x08", bytes([len(ns)]), ns, b"\x8B", struct.pack("<H", os.getpid() & 0x7FFF),
        b"\x44\x1A\xAD", uuid.uuid4().bytes_le,    # <a:MessageID> as a UniqueId
        b"\x44\x2C\x5E\x07Address",                # <a:ReplyTo><a:Address>
        chars(b"http://www.w3.org/2005/08/addressing/anonymous"), b"\x01",
        b"\x44\x0C", must_understand, chars(via),
        b"\x01",                                   # </s:Header>
        b"\x56\x0E\x40\x04Ping\x08", bytes([len(ns)]), ns, b"\x01\x01\x01",
    ])


class SealedStream:
    """The client's end of a Negotiate stream once impacket has signed in."""

    def __init__(self, connection, flags, session_key):
        self.connection = connection
        self.flags = flags
        self.send_sign = ntlm.SIGNKEY(flags, session_key, "Client")
        self.send_seal = ntlm.SEALKEY(flags, session_key, "Client")
        self.send_rc4 = ARC4.new(self.send_seal).encrypt
        self.receive_sign = ntlm.SIGNKEY(flags, session_key, "Server")
        self.receive_rc4 = ARC4.new(ntlm.SEALKEY(flags, session_key, "Server")).encrypt
        self.send_sequence = 0
        self.receive_sequence = 0
        self.plain = b""

    def seal(self, data):
        """One data message holding `data`: its size, the signature, then the sealed bytes."""
        sealed, signature = ntlm.SEAL(self.flags, self.send_sign, self.send_seal, data, data,
                                      self.send_sequence, self.send_rc4)
        self.send_sequence += 1
        payload = signature.getData() + sealed
        return struct.pack("<I", len(payload)) + payload

    def send(self, data):
        message = self.seal(data)
        self.connection.sendall(message)
        return message

    def receive(self, size):
        while len(self.plain) < size:
            (length,) = struct.unpack("<I", recv_exact(self.connection, 4))
            payload = recv_exact(self.connection, length)
            plain = self.receive_rc4(payload[SIGNATURE_SIZE:])
            expected = ntlm.MAC(self.flags, self.receive_rc4, self.receive_sign,
                                self.receive_sequence, plain)
            self.receive_sequence += 1
            if expected.getData() != payload[:SIGNATURE_SIZE]:
                raise AssertionError("the service's data message does not bear its signature")
            self.plain += plain
        data, self.plain = self.plain[:size], self.plain[size:]
        return data

    def receive_sized(self):
        size, shift = 0, 0
        while True:
            byte = self.receive(1)[0]
            size |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return self.receive(size)


def handshake_message(kind, token):
    return bytes([kind, 1, 0]) + struct.pack(">H", len(token)) + token


def read_handshake_message(connection):
    header = recv_exact(connection, 5)
    return header[0], recv_exact(connection, struct.unpack(">H", header[3:5])[0])


def sign_in(port, via):
    """Connects, sends the preamble and signs in; returns the sealed stream."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_SECONDS)
    upgrade = b"application/negotiate"
    connection.sendall(VERSION + MODE_DUPLEX + sized(VIA, via) + KNOWN_ENCODING_BINARY_SESSION +
                       sized(UPGRADE_REQUEST, upgrade))
    answer = recv_exact(connection, 1)[0]
    assert answer == UPGRADE_RESPONSE, f"the upgrade was answered with record {answer:#x}"

    negotiate = ntlm.getNTLMSSPType1("", "", signingRequired=True)
    # With the sender's version, as Windows sends it: the service's NTLM mechanism takes no
    # negotiate message shorter than one that carries it.
    version = ntlm.VERSION()
    version["ProductMajorVersion"], version["ProductMinorVersion"] = 10, 0
    version["NTLMRevisionCurrent"] = 15
    negotiate["os_version"] = version
    init = spnego.SPNEGO_NegTokenInit()
    init["MechTypes"] = [NTLM_MECHANISM]
    init["MechToken"] = negotiate.getData()
    connection.sendall(handshake_message(IN_PROGRESS, init.getData()))
    kind, token = read_handshake_message(connection)
    assert kind == IN_PROGRESS, f"the challenge came in handshake message {kind:#x}: {token.hex()}"
    challenge = spnego.SPNEGO_NegTokenResp()
    challenge.fromString(token)

    authenticate, session_key = ntlm.getNTLMSSPType3(
        negotiate, challenge["ResponseToken"], USER, PASSWORD, DOMAIN)
    # impacket sizes the version and the MIC into the message's offsets but leaves them empty.
    authenticate["Version"] = version.getData()
    authenticate["MIC"] = bytes(16)
    authenticate["MIC"] = ntlm.hmac_md5(
        session_key, negotiate.getData() + challenge["ResponseToken"] + authenticate.getData())
    response = spnego.SPNEGO_NegTokenResp()
    response["ResponseToken"] = authenticate.getData()
    connection.sendall(handshake_message(IN_PROGRESS, response.getData()))
    kind, token = read_handshake_message(connection)
    assert kind == DONE, f"the sign-in ended with handshake message {kind:#x}: {token.hex()}"
    flags = authenticate["flags"]
    assert flags & ntlm.NTLMSSP_NEGOTIATE_SEAL, "sealing was not agreed"
    return SealedStream(connection, flags, session_key)


def begin_session(port, via):
    stream = sign_in(port, via)
    stream.send(bytes([PREAMBLE_END]))
    ack = stream.receive(1)[0]
    assert ack == PREAMBLE_ACK, f"the preamble end was answered with record {ack:#x}"
    return stream


def expect_closed(stream, what):
    try:
        data = stream.connection.recv(1)
    except ConnectionResetError:
        data = b""
    except socket.timeout:
        raise AssertionError(f"{what}: the service kept the connection open")
    assert data == b"", f"{what}: the service answered"
    print(f"ok: {what} is refused, the connection closed")


def expect_ping_reply(stream, request_record):
    stream.connection.sendall(request_record)
    record = stream.receive(1)[0]
    assert record == SIZED_ENVELOPE, f"the Ping was answered with record {record:#x}"
    reply = stream.receive_sized()
    assert b"PingResponse" in reply and b"Fault" not in reply, f"not a Ping reply: {reply.hex()}"


def run(port, via):
    # A sealed Ping, its sealed reply, and the session's end.
    stream = begin_session(port, via)
    request = stream.seal(sized(SIZED_ENVELOPE, ping_envelope(via)))
    expect_ping_reply(stream, request)
    print("ok: a sealed Ping is answered with a sealed reply")
    # The same data message again: its sequence number has passed.
    stream.connection.sendall(request)
    expect_closed(stream, "a data message sent again")

    # One bit of the sealed bytes changed: the signature no longer matches.
    stream = begin_session(port, via)
    request = bytearray(stream.seal(sized(SIZED_ENVELOPE, ping_envelope(via))))
    request[4 + SIGNATURE_SIZE + 3] ^= 0x01
    stream.connection.sendall(request)
    expect_closed(stream, "a changed data message")

    # The service still answers a client that behaves.
    stream = begin_session(port, via)
    expect_ping_reply(stream, stream.seal(sized(SIZED_ENVELOPE, ping_envelope(via))))
    stream.send(bytes([END]))
    print("ok: the service answers the next client")


def main():
    service_path = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="tarn-ntlm-peer-") as scratch:
        users = os.path.join(scratch, "users")
        with open(os.open(users, os.O_WRONLY | os.O_CREAT, 0o600), "w") as file:
            file.write(f"{DOMAIN}:{USER}:{PASSWORD}\n")
        workspace = os.path.join(scratch, "workspace")
        os.mkdir(workspace)
        service = subprocess.Popen(
            [service_path, "--workspace", workspace, "--ntlm-user-file", users,
             "--listen", "net.tcp://localhost:0" + PATH],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = service.stdout.readline()
            assert line.startswith("listening on "), f"the service did not start: {line!r}"
            url = line.split()[-1]
            port = int(url.split(":")[2].split("/")[0])
            run(port, url.encode())
        finally:
            service.terminate()
            log = service.communicate(timeout=TIMEOUT_SECONDS)[1]
            sys.stderr.write(log)
        # Each refusal is in the service's log, and the password never is.
        refusals = log.count('refused "a sealed message it sent failed its check"')
        assert refusals == 2, f"the service logged {refusals} refusals of a sealed message, not 2"
        assert PASSWORD not in log, "the service logged the password"


if __name__ == "__main__":
    main()
