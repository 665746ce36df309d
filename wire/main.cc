// tarn-wire: shows net.tcp sessions between the namespace module and a data-source service as
// readable SOAP. See UsageText() in command_line.cc for the commands.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "wire/command_line.h"
#include "wire/record_printer.h"
#include "wire/session_decoder.h"

namespace wire {
namespace {

constexpr char kVersion[] = "tarn-wire 1.0";

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), {});
  return !file.bad();
}

OutputOptions OutputOf(const Invocation& invocation) {
  return {invocation.json, invocation.operation};
}

XmlStyle StyleOf(const Invocation& invocation) {
  return invocation.exact ? XmlStyle::kExact : XmlStyle::kReadable;
}

// Prints every record, and answers whether each could be read.
class CheckedPrinter {
 public:
  explicit CheckedPrinter(const Invocation& invocation)
      : printer_(std::cout, OutputOf(invocation)) {}

  RecordSink Sink() {
    return [this](const WireRecord& record) {
      if (record.kind == RecordKind::kBroken || !record.envelope.error.empty()) all_read_ = false;
      printer_.Print(record);
    };
  }
  RecordPrinter& printer() { return printer_; }
  bool all_read() const { return all_read_; }

 private:
  RecordPrinter printer_;
  bool all_read_ = true;
};

int DecodeStreams(const Invocation& invocation) {
  std::vector<std::uint8_t> client_to_server, server_to_client;
  for (auto [path, bytes] : {std::pair{invocation.files[0], &client_to_server},
                             std::pair{invocation.files[1], &server_to_client}}) {
    if (!ReadFile(path, bytes)) {
      std::cerr << "tarn-wire: cannot read " << path << '\n';
      return kExitFailure;
    }
  }
  CheckedPrinter printer(invocation);
  SessionDecoder session(StyleOf(invocation), printer.Sink());
  session.DecodeRecorded(client_to_server, server_to_client);
  return printer.all_read() ? kExitSuccess : kExitFailure;
}

int Run(const Invocation& invocation) {
  switch (invocation.kind) {
    case CommandKind::kDecode:
      if (invocation.files.size() == 2) return DecodeStreams(invocation);
      std::cerr << "tarn-wire: capture files are not read yet\n";
      return kExitFailure;
    case CommandKind::kRelay:
    case CommandKind::kEncode:
      std::cerr << "tarn-wire: not built yet\n";
      return kExitFailure;
    case CommandKind::kHelp:
      std::cout << UsageText();
      return kExitSuccess;
    case CommandKind::kVersion:
      std::cout << kVersion << '\n';
      return kExitSuccess;
  }
  return kExitFailure;
}

}  // namespace
}  // namespace wire

int main(int argc, char** argv) {
  using namespace wire;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto invocation = ParseCommandLine(args, error);
  if (!invocation) {
    std::cerr << "tarn-wire: " << error << '\n' << UsageHint() << '\n';
    return kExitUsage;
  }
  return Run(*invocation);
}
