// Packet captures (pcap or pcapng, read by libpcap through libtins) decoded connection by
// connection: libtins' stream follower reassembles each TCP connection's two streams, and each
// connection's bytes go, in the order the capture saw them, to a session decoder of its own.
#pragma once

#include <functional>
#include <string>

#include "wire/wire_record.h"
#include "wire/xml_text.h"

namespace wire {

// A record of the connection `connection` names ("127.0.0.1:40112 -> 127.0.0.1:51001").
using CaptureSink = std::function<void(const std::string& connection, const WireRecord& record)>;

// Reads the capture at `path` and hands every record of every TCP connection in it to `sink`,
// in capture order; connections still open at the end of the file are finished then. False,
// with the reason in *error, when the file cannot be read as a capture; packets that are not
// TCP, or that libtins finds malformed, are passed over.
bool DecodeCapture(const std::string& path, XmlStyle style, const CaptureSink& sink,
                   std::string* error);

}  // namespace wire
