// The output of tarn-wire: each record as text for a person (a line per record, an envelope's
// session strings and XML indented below it) or as one JSON object a line for scripts.
//
//   10:15:02.123456 client  envelope  GetChildren request, 412 bytes
//     session string 13: "GetChildren"
//     <s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" ...>
#pragma once

#include <ostream>
#include <string>

#include "wire/wire_record.h"

namespace wire {

struct OutputOptions {
  bool json = false;
  // Only the envelopes of this operation (requests, replies and faults); "" shows everything.
  std::string operation;
};

class RecordPrinter {
 public:
  RecordPrinter(std::ostream& out, OutputOptions options)
      : out_(out), options_(std::move(options)) {}

  // Prints `record` of `connection` (of a capture or a relay: "127.0.0.1:40112 -> ..."; "" for a
  // session read alone). The text names a connection when its records start or resume.
  void Print(const WireRecord& record, const std::string& connection = {});

 private:
  void PrintText(const WireRecord& record, const std::string& connection);
  void PrintJson(const WireRecord& record, const std::string& connection);

  std::ostream& out_;
  const OutputOptions options_;
  std::string last_connection_;
};

// What the summary line says of a record after its kind ("GetChildren request, 412 bytes").
std::string DescribeRecord(const WireRecord& record);

}  // namespace wire
