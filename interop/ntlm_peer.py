#!/usr/bin/python3
"""A second NTLM implementation (impacket's) on either end of a Negotiate stream.

  ntlm_peer.py client SERVICE
    Starts the data-source service SERVICE on a loopback port with a user file of its own and
    speaks net.tcp to it itself: the preamble with the upgrade to the Negotiate stream, the
    SPNEGO handshake in handshake messages, then every byte sealed in data messages. A sealed
    Ping is answered with a sealed reply; a data message with one bit changed and one sent
    again are refused, the connection closing without an answer and the refusal logged. Stops
    the service on every way out.

  ntlm_peer.py accept
    Accepts two Negotiate streams on a loopback port, printed as "listening on PORT", checking
    the NTLM client TESTDOM\alice (password correct-horse-battery) itself, and the SPNEGO
    message integrity codes both ways. On each it reads one sealed message and answers it
    sealed, prefixed "echo: "; then sends the first stream that answer again, and the second
    a sealed message with one bit changed, for the client to refuse. Exits 0 once both streams
    ran so, 1 with the reason on standard error.
"""

import os
import secrets
import socket
import struct
import subprocess
import sys
import tempfile
import time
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
IN_PROGRESS, DONE = 0x16, 0x14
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


# The client's side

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
    """One end of a Negotiate stream once signed in: `role` is "Client" or "Server"."""

    def __init__(self, connection, flags, session_key, role):
        other = "Server" if role == "Client" else "Client"
        self.connection = connection
        self.flags = flags
        self.send_sign = ntlm.SIGNKEY(flags, session_key, role)
        self.send_seal = ntlm.SEALKEY(flags, session_key, role)
        self.receive_sign = ntlm.SIGNKEY(flags, session_key, other)
        self.receive_seal = ntlm.SEALKEY(flags, session_key, other)
        self.restart_ciphers()
        self.send_sequence = 0
        self.receive_sequence = 0
        self.plain = b""

    def restart_ciphers(self):
        """Both RC4 streams from their start, as after SPNEGO's integrity codes (the sequence
        numbers go on)."""
        self.send_rc4 = ARC4.new(self.send_seal).encrypt
        self.receive_rc4 = ARC4.new(self.receive_seal).encrypt

    def sign(self, data):
        """The signature of `data` as the next message sent (SPNEGO's integrity code)."""
        signature = ntlm.MAC(self.flags, self.send_rc4, self.send_sign, self.send_sequence, data)
        self.send_sequence += 1
        return signature.getData()

    def check(self, data, signature):
        """Whether `signature` is that of `data` as the next message received."""
        expected = ntlm.MAC(self.flags, self.receive_rc4, self.receive_sign,
                            self.receive_sequence, data)
        self.receive_sequence += 1
        return expected.getData() == signature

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

    def receive_message(self):
        """The plain bytes of the next data message, checked."""
        (length,) = struct.unpack("<I", recv_exact(self.connection, 4))
        payload = recv_exact(self.connection, length)
        plain = self.receive_rc4(payload[SIGNATURE_SIZE:])
        if not self.check(plain, payload[:SIGNATURE_SIZE]):
            raise AssertionError("a data message does not bear its signature")
        return plain

    def receive(self, size):
        while len(self.plain) < size:
            self.plain += self.receive_message()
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
    return SealedStream(connection, flags, session_key, "Client")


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


# The acceptor's side

ACCEPTED_PASSWORD = "correct-horse-battery"  # of DOMAIN\USER, as the client test signs in
SPNEGO_ACCEPT_COMPLETED, SPNEGO_ACCEPT_INCOMPLETE = 0, 1


def der(tag, content):
    size = len(content)
    length = bytes([size]) if size < 0x80 else (
        bytes([0x80 | ((size.bit_length() + 7) // 8)]) + size.to_bytes((size.bit_length() + 7) // 8, "big"))
    return bytes([tag]) + length + content


def der_items(data):
    """The (tag, content, whole encoding) of each DER item in `data`."""
    items = []
    while data:
        tag, size, offset = data[0], data[1], 2
        if size & 0x80:
            count = size & 0x7F
            size, offset = int.from_bytes(data[2:2 + count], "big"), 2 + count
        items.append((tag, data[offset:offset + size], data[:offset + size]))
        data = data[offset + size:]
    return items


def fields(content):
    """The context-tagged fields of a DER sequence's content, by tag number."""
    ((_, sequence, _),) = der_items(content)
    return {tag & 0x1F: (inner, whole) for tag, inner, whole in der_items(sequence)}


def neg_token_resp(state, token=None, mic=None):
    parts = der(0xA0, der(0x0A, bytes([state])))
    if token is not None:
        parts += der(0xA1, der(0x06, NTLM_MECHANISM)) + der(0xA2, der(0x04, token))
    if mic is not None:
        parts += der(0xA3, der(0x04, mic))
    return der(0xA1, der(0x30, parts))


def challenge_message(client_flags):
    """A CHALLENGE granting what the client asked of signing, sealing and keys."""
    challenge = ntlm.NTLMAuthChallenge()
    offered = (ntlm.NTLMSSP_NEGOTIATE_UNICODE | ntlm.NTLMSSP_REQUEST_TARGET |
               ntlm.NTLMSSP_NEGOTIATE_SIGN | ntlm.NTLMSSP_NEGOTIATE_SEAL |
               ntlm.NTLMSSP_NEGOTIATE_NTLM | ntlm.NTLMSSP_NEGOTIATE_ALWAYS_SIGN |
               ntlm.NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY | ntlm.NTLMSSP_NEGOTIATE_VERSION |
               ntlm.NTLMSSP_NEGOTIATE_128 | ntlm.NTLMSSP_NEGOTIATE_KEY_EXCH |
               ntlm.NTLMSSP_NEGOTIATE_56)
    challenge["flags"] = (client_flags & offered) | ntlm.NTLMSSP_NEGOTIATE_TARGET_INFO | \
        ntlm.NTLMSSP_TARGET_TYPE_DOMAIN
    challenge["challenge"] = secrets.token_bytes(8)
    challenge["domain_name"] = DOMAIN.encode("utf-16le")
    version = ntlm.VERSION()
    version["ProductMajorVersion"], version["NTLMRevisionCurrent"] = 10, 15
    challenge["Version"] = version.getData()
    target = ntlm.AV_PAIRS()
    target[ntlm.NTLMSSP_AV_DOMAINNAME] = DOMAIN.encode("utf-16le")
    target[ntlm.NTLMSSP_AV_HOSTNAME] = b"P\x00E\x00E\x00R\x00"
    target[ntlm.NTLMSSP_AV_TIME] = struct.pack("<q", 116444736000000000 + int(time.time() * 1e7))
    challenge["TargetInfoFields"] = target.getData()
    challenge["TargetInfoFields_offset"] = 56 + len(challenge["domain_name"])
    challenge["domain_offset"] = 56
    return challenge


def session_key_of(authenticate, challenge):
    """Checks the client's NTLMv2 response; its exported session key."""
    user = authenticate["user_name"].decode("utf-16le")
    domain = authenticate["domain_name"].decode("utf-16le")
    if (domain.upper(), user.upper()) != (DOMAIN, USER.upper()):
        raise AssertionError(f"the client signed in as {domain}\\{user}")
    response_key = ntlm.NTOWFv2(user, ACCEPTED_PASSWORD, domain)
    proof, blob = authenticate["ntlm"][:16], authenticate["ntlm"][16:]
    if ntlm.hmac_md5(response_key, challenge["challenge"] + blob) != proof:
        raise AssertionError("the client's NTLMv2 response does not prove its password")
    key_exchange_key = ntlm.hmac_md5(response_key, proof)
    if authenticate["flags"] & ntlm.NTLMSSP_NEGOTIATE_KEY_EXCH:
        return ARC4.new(key_exchange_key).decrypt(authenticate["session_key"])
    return key_exchange_key


def accept_stream(connection):
    """The server's side of the handshake; returns the sealed stream."""
    kind, token = read_handshake_message(connection)
    assert kind == IN_PROGRESS, f"the client began with handshake message {kind:#x}"
    ((_, init, _),) = der_items(token)
    init_fields = fields(der_items(init)[1][1])  # past the SPNEGO mechanism's OID
    mech_types = init_fields[0][0]  # the list's DER, which the integrity codes cover
    assert NTLM_MECHANISM in mech_types, "the client offers no NTLM"
    negotiate_token = der_items(init_fields[2][0])[0][1]
    negotiate = ntlm.NTLMAuthNegotiate()
    negotiate.fromString(negotiate_token)
    challenge = challenge_message(negotiate["flags"])
    challenge_token = challenge.getData()
    connection.sendall(handshake_message(
        IN_PROGRESS, neg_token_resp(SPNEGO_ACCEPT_INCOMPLETE, challenge_token)))

    kind, token = read_handshake_message(connection)
    assert kind == IN_PROGRESS, f"the client answered with handshake message {kind:#x}"
    resp_fields = fields(der_items(token)[0][1])
    authenticate_token = der_items(resp_fields[2][0])[0][1]
    authenticate = ntlm.NTLMAuthChallengeResponse()
    authenticate.fromString(authenticate_token)
    session_key = session_key_of(authenticate, challenge)
    flags = authenticate["flags"]
    assert flags & ntlm.NTLMSSP_NEGOTIATE_SEAL, "sealing was not agreed"
    if authenticate["MIC"]:
        zeroed = authenticate_token.replace(authenticate["MIC"], bytes(16), 1)
        expected = ntlm.hmac_md5(session_key, negotiate_token + challenge_token + zeroed)
        assert expected == authenticate["MIC"], "the AUTHENTICATE message's MIC does not match"
    stream = SealedStream(connection, flags, session_key, "Server")
    # The client's SPNEGO integrity code over its list of mechanisms is answered with ours;
    # then both ends restart their ciphers, as NTLM under SPNEGO does.
    mic = None
    if 3 in resp_fields:
        client_mic = der_items(resp_fields[3][0])[0][1]
        assert stream.check(mech_types, client_mic), "the client's mechListMIC does not match"
        mic = stream.sign(mech_types)
        stream.restart_ciphers()
    connection.sendall(handshake_message(DONE, neg_token_resp(SPNEGO_ACCEPT_COMPLETED, mic=mic)))
    return stream


def accept():
    listener = socket.create_server(("127.0.0.1", 0))
    print(f"listening on {listener.getsockname()[1]}", flush=True)
    for damage in ("send again", "change a bit"):
        connection, _ = listener.accept()
        connection.settimeout(TIMEOUT_SECONDS)
        with connection:
            stream = accept_stream(connection)
            answer = stream.seal(b"echo: " + stream.receive_message())
            connection.sendall(answer)
            if damage == "send again":
                connection.sendall(answer)
            else:
                changed = bytearray(stream.seal(b"a message changed on its way"))
                changed[4 + SIGNATURE_SIZE + 1] ^= 0x01
                connection.sendall(changed)
            # The client refuses what it was sent by closing its end.
            assert connection.recv(1) == b"", "the client answered a damaged message"


def client(service_path):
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


def main():
    if sys.argv[1:2] == ["client"] and len(sys.argv) == 3:
        client(sys.argv[2])
    elif sys.argv[1:] == ["accept"]:
        accept()
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    try:
        main()
    except (AssertionError, Refused) as failure:
        sys.exit(f"ntlm_peer: {failure}")
