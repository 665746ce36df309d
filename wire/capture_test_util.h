// Capture files for the tool's tests, written from what a relay saw rather than captured live:
// each relayed connection as a TCP connection of its own (handshake, the pieces as segments in
// the order they crossed, then the close), as pcap through libtins or as pcapng block by block.
#pragma once

#include <tins/ethernetII.h>
#include <tins/ip.h>
#include <tins/packet_writer.h>
#include <tins/rawpdu.h>
#include <tins/tcp.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "wire/relay.h"
#include "wire/session_test_util.h"
#include "wire/wire_record.h"

namespace wire::testing {

// One piece of one relayed connection, as the relay's observer saw it.
struct RelayedPiece {
  std::uint64_t connection = 0;
  Direction direction = Direction::kClientToServer;
  std::vector<std::uint8_t> bytes;
};

// A relay passing through to `service` that keeps every piece it relays, in order.
class PieceRecordingRelay {
 public:
  explicit PieceRecordingRelay(const TestService& service) {
    RelayObserver observer;
    observer.bytes = [this](std::uint64_t connection, Direction direction,
                            std::span<const std::uint8_t> bytes) {
      pieces_.push_back({connection, direction, {bytes.begin(), bytes.end()}});
    };
    std::string error;
    EXPECT_EQ(
        Relay::Start(RelaySettings::PassingThrough(service.UrlAt(0), service.UrlAt(service.port())),
                     observer, &relay_, &error),
        S_OK)
        << error;
  }

  const std::string& url() const { return relay_->url(); }
  std::uint16_t port() const { return PortOf(relay_->url()); }

  // Stops relaying and hands out what crossed.
  std::vector<RelayedPiece> Stop() {
    relay_->Stop();
    return std::move(pieces_);
  }

 private:
  std::unique_ptr<Relay> relay_;
  std::vector<RelayedPiece> pieces_;  // the relay calls its observer one at a time
};

enum class CaptureFormat { kPcap, kPcapng };

class CaptureBuilder {
 public:
  static constexpr std::uint16_t kServicePort = 51001;

  // The frames of `pieces`, in order: a connection's handshake before its first piece, its close
  // after its last.
  explicit CaptureBuilder(const std::vector<RelayedPiece>& pieces) {
    std::map<std::uint64_t, std::size_t> last_piece;
    for (std::size_t i = 0; i < pieces.size(); ++i) last_piece[pieces[i].connection] = i;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const RelayedPiece& piece = pieces[i];
      Connection& connection = connections_[piece.connection];
      if (!connection.open) Open(piece.connection, connection);
      const bool up = piece.direction == Direction::kClientToServer;
      for (std::size_t at = 0; at < piece.bytes.size(); at += kSegment) {
        const std::size_t size = std::min(kSegment, piece.bytes.size() - at);
        Segment(
            piece.connection, connection, up, Tins::TCP::PSH | Tins::TCP::ACK,
            std::vector<std::uint8_t>(piece.bytes.begin() + at, piece.bytes.begin() + at + size));
      }
      if (last_piece[piece.connection] == i) {
        Segment(piece.connection, connection, true, Tins::TCP::FIN | Tins::TCP::ACK, {});
        Segment(piece.connection, connection, false, Tins::TCP::FIN | Tins::TCP::ACK, {});
      }
    }
  }

  void Write(const std::string& path, CaptureFormat format) const {
    if (format == CaptureFormat::kPcap) {
      Tins::PacketWriter writer(path, Tins::DataLinkType<Tins::EthernetII>());
      for (const Tins::EthernetII& frame : frames_)
        writer.write(const_cast<Tins::EthernetII&>(frame));
      return;
    }
    std::ofstream out(path, std::ios::binary);
    // Section header, then one Ethernet interface, then an enhanced packet block per frame.
    Block(out, 0x0A0D0D0A,
          {0x4D, 0x3C, 0x2B, 0x1A, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Block(out, 0x00000001, {1, 0, 0, 0, 0xFF, 0xFF, 0, 0});
    std::uint64_t micros = 1'767'000'000'000'000;
    for (const Tins::EthernetII& frame : frames_) {
      std::vector<std::uint8_t> bytes = const_cast<Tins::EthernetII&>(frame).serialize();
      std::vector<std::uint8_t> body;
      Put32(body, 0);  // interface
      Put32(body, static_cast<std::uint32_t>(micros >> 32));
      Put32(body, static_cast<std::uint32_t>(micros));
      Put32(body, static_cast<std::uint32_t>(bytes.size()));
      Put32(body, static_cast<std::uint32_t>(bytes.size()));
      body.insert(body.end(), bytes.begin(), bytes.end());
      while (body.size() % 4 != 0) body.push_back(0);
      Block(out, 0x00000006, body);
      micros += 250;
    }
  }

 private:
  static constexpr std::size_t kSegment = 1400;
  struct Connection {
    bool open = false;
    std::uint32_t client_seq = 1000;
    std::uint32_t server_seq = 5000;
  };

  void Open(std::uint64_t id, Connection& connection) {
    connection.open = true;
    Segment(id, connection, true, Tins::TCP::SYN, {});
    Segment(id, connection, false, Tins::TCP::SYN | Tins::TCP::ACK, {});
    Segment(id, connection, true, Tins::TCP::ACK, {});
  }

  void Segment(std::uint64_t id, Connection& connection, bool up, std::uint16_t flags,
               std::vector<std::uint8_t> payload) {
    const auto client_port = static_cast<std::uint16_t>(40000 + id);
    Tins::TCP tcp(up ? kServicePort : client_port, up ? client_port : kServicePort);
    tcp.flags(flags);
    std::uint32_t& seq = up ? connection.client_seq : connection.server_seq;
    tcp.seq(seq);
    if (flags & Tins::TCP::ACK) tcp.ack_seq(up ? connection.server_seq : connection.client_seq);
    // SYN and FIN take a sequence number, as payload bytes do.
    seq += static_cast<std::uint32_t>(payload.size()) +
           ((flags & (Tins::TCP::SYN | Tins::TCP::FIN)) ? 1 : 0);
    Tins::EthernetII frame = Tins::EthernetII() / Tins::IP("127.0.0.1", "127.0.0.1") / tcp;
    if (!payload.empty()) frame /= Tins::RawPDU(payload);
    frames_.push_back(frame);
  }

  static void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }

  static void Block(std::ofstream& out, std::uint32_t type, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> block;
    const auto length = static_cast<std::uint32_t>(12 + body.size());
    Put32(block, type);
    Put32(block, length);
    block.insert(block.end(), body.begin(), body.end());
    Put32(block, length);
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size()));
  }

  std::map<std::uint64_t, Connection> connections_;
  std::vector<Tins::EthernetII> frames_;
};

}  // namespace wire::testing
