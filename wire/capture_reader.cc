#include "wire/capture_reader.h"

#include <tins/exceptions.h>
#include <tins/ip_address.h>
#include <tins/ipv6_address.h>
#include <tins/sniffer.h>
#include <tins/tcp_ip/stream_follower.h>

#include <map>
#include <memory>

#include "wire/session_decoder.h"

namespace wire {
namespace {

using Tins::TCPIP::Stream;

std::string EndpointOf(const Stream& stream, bool client) {
  const std::string address =
      stream.is_v6()
          ? "[" + (client ? stream.client_addr_v6() : stream.server_addr_v6()).to_string() + "]"
          : (client ? stream.client_addr_v4() : stream.server_addr_v4()).to_string();
  return address + ":" + std::to_string(client ? stream.client_port() : stream.server_port());
}

TimePoint TimeOf(const Stream& stream) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(stream.last_seen()));
}

// The connections the follower is following, each with its own session decoder. A stream's
// identity is its address in the follower's table while it lives; a closed one is finished and
// forgotten before another can take its place.
class CaptureSessions {
 public:
  CaptureSessions(XmlStyle style, const CaptureSink& sink) : style_(style), sink_(sink) {}

  void Follow(Tins::TCPIP::StreamFollower& follower) {
    follower.new_stream_callback([this](Stream& stream) { Open(stream); });
    // The follower gives up on a stream that idles or buffers too long; what it read stands.
    follower.stream_termination_callback(
        [this](Stream& stream, Tins::TCPIP::StreamFollower::TerminationReason) { Close(&stream); });
  }

  // Connections still open at the end of the capture.
  void FinishAll() {
    for (auto& [stream, session] : sessions_) session->decoder.Finish();
    sessions_.clear();
  }

 private:
  struct Session {
    Session(XmlStyle style, const CaptureSink& sink, std::string name)
        : connection(std::move(name)),
          decoder(style, [this, &sink](const WireRecord& record) { sink(connection, record); }) {}
    std::string connection;
    SessionDecoder decoder;
  };

  void Open(Stream& stream) {
    const Stream* key = &stream;
    Close(key);
    auto session = std::make_unique<Session>(
        style_, sink_, EndpointOf(stream, true) + " -> " + EndpointOf(stream, false));
    SessionDecoder* decoder = &session->decoder;
    sessions_.emplace(key, std::move(session));
    stream.client_data_callback([decoder](Stream& s) {
      decoder->Feed(Direction::kClientToServer, s.client_payload(), TimeOf(s));
    });
    stream.server_data_callback([decoder](Stream& s) {
      decoder->Feed(Direction::kServerToClient, s.server_payload(), TimeOf(s));
    });
    stream.stream_closed_callback([this, key](Stream&) { Close(key); });
  }

  void Close(const Stream* key) {
    if (auto closed = sessions_.find(key); closed != sessions_.end()) {
      closed->second->decoder.Finish();
      sessions_.erase(closed);
    }
  }

  const XmlStyle style_;
  const CaptureSink& sink_;
  std::map<const Stream*, std::unique_ptr<Session>> sessions_;
};

}  // namespace

bool DecodeCapture(const std::string& path, XmlStyle style, const CaptureSink& sink,
                   std::string* error) {
  std::unique_ptr<Tins::FileSniffer> sniffer;
  try {
    sniffer = std::make_unique<Tins::FileSniffer>(path);
  } catch (const std::exception& e) {
    *error = "cannot read " + path + " as a packet capture: " + e.what();
    return false;
  }
  CaptureSessions sessions(style, sink);
  Tins::TCPIP::StreamFollower follower;
  // A capture may start inside a connection; its records are then placed as far as they can be.
  follower.follow_partial_streams(true);
  sessions.Follow(follower);
  for (;;) {
    Tins::Packet packet;
    try {
      packet = sniffer->next_packet();
    } catch (const std::exception&) {
      continue;  // a packet libtins cannot take apart
    }
    if (!packet) break;
    try {
      follower.process_packet(packet);
    } catch (const std::exception&) {
      // not TCP over IP, or malformed: passed over
    }
  }
  sessions.FinishAll();
  return true;
}

}  // namespace wire
