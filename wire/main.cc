// tarn-wire: shows net.tcp sessions between the namespace module and a data-source service as
// readable SOAP. See HelpText() in command_line.cc for the commands.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>

#include "wire/capture_reader.h"
#include "wire/command_line.h"
#include "wire/record_printer.h"
#include "wire/relay.h"
#include "wire/session_decoder.h"
#include "wire/xml_encoder.h"

namespace wire {
namespace {

// An empty file is a success with no bytes. What the vector held before is replaced.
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

  // The verdict is taken before the printer applies its operation filter, so a broken record that
  // the filter hides still makes the command fail.
  void Print(const WireRecord& record, const std::string& connection = {}) {
    if (record.kind == RecordKind::kBroken || !record.envelope.error.empty()) all_read_ = false;
    printer_.Print(record, connection);
  }
  // The sink holds a pointer to this object, so the printer must stay in place and outlive the
  // decoder that calls it. The callers declare the printer first, which destroys it last.
  RecordSink Sink() {
    return [this](const WireRecord& record) { Print(record); };
  }
  bool all_read() const { return all_read_; }

 private:
  RecordPrinter printer_;
  // Starts true, so an input that yields no records counts as read.
  bool all_read_ = true;
};

// files[0] is what the client sent and files[1] what the server sent. Run comes here only with
// exactly two files.
int DecodeStreams(const Invocation& invocation) {
  std::vector<std::uint8_t> client_to_server, server_to_client;
  for (auto [path, bytes] : {std::pair{invocation.files[0], &client_to_server},
                             std::pair{invocation.files[1], &server_to_client}}) {
    // Both files are read before the printer exists, so an unreadable second file leaves no
    // half-printed session behind.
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

// A failure of the capture itself puts its reason on standard error. Records that the callback
// printed before it stay on the output.
int DecodeCaptureFile(const Invocation& invocation) {
  CheckedPrinter printer(invocation);
  std::string error;
  if (!DecodeCapture(
          invocation.files[0], StyleOf(invocation),
          [&](const std::string& connection, const WireRecord& record) {
            printer.Print(record, connection);
          },
          &error)) {
    std::cerr << "tarn-wire: " << error << '\n';
    return kExitFailure;
  }
  return printer.all_read() ? kExitSuccess : kExitFailure;
}

// Relays until SIGINT or SIGTERM, each connection read by a session decoder of its own.
int RunRelay(const Invocation& invocation) {
  // The mask is set before the relay starts because new threads inherit it. If a relay thread had
  // these signals unblocked, one could be delivered there and end the process by its default
  // action, without Stop.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // taken by sigwait below
  // Writing to a peer that has gone then fails with an error on that connection, where the signal
  // would end the whole relay.
  signal(SIGPIPE, SIG_IGN);

  // The printer and the map are declared before the relay, so the relay is destroyed first, and
  // its destructor stops the threads whose callbacks refer to them.
  CheckedPrinter printer(invocation);
  struct Connection {
    std::string name;
    std::unique_ptr<SessionDecoder> decoder;
  };
  std::map<std::uint64_t, Connection> connections;  // the relay calls the observer one at a time
  RelayObserver observer;
  // This must be the first call for an id. The other callbacks use connections[id].decoder
  // unchecked, and for an unknown id the map would create an entry with a null decoder. The relay
  // keeps to this by reporting a connection as opened before it uses its number.
  observer.opened = [&](std::uint64_t id, const std::string& description) {
    Connection& connection = connections[id];
    connection.name = "connection " + std::to_string(id) + ": " + description;
    connection.decoder = std::make_unique<SessionDecoder>(
        StyleOf(invocation), [&printer, name = connection.name](const WireRecord& record) {
          printer.Print(record, name);
        });
  };
  observer.bytes = [&](std::uint64_t id, Direction direction, std::span<const std::uint8_t> bytes) {
    connections[id].decoder->Feed(direction, bytes, std::chrono::system_clock::now());
  };
  observer.envelope = [&](std::uint64_t id, Direction direction,
                          std::span<const std::uint8_t> payload) {
    connections[id].decoder->FeedEnvelope(direction, payload, std::chrono::system_clock::now());
  };
  // This is the last call for an id, and ids count up without reuse, so nothing brings the erased
  // entry back.
  observer.closed = [&](std::uint64_t id) {
    connections[id].decoder->Finish();
    connections.erase(id);
  };
  RelaySettings settings = invocation.terminate_security
                               ? RelaySettings::EndingSecurity(invocation.listen, invocation.to,
                                                               invocation.ntlm_user_file)
                               : RelaySettings::PassingThrough(invocation.listen, invocation.to);
  std::unique_ptr<Relay> relay;
  std::string error;
  if (FAILED(Relay::Start(settings, observer, &relay, &error))) {
    std::cerr << "tarn-wire: " << error << '\n';
    return kExitFailure;
  }
  // Goes to standard error, so that standard output carries records alone. The URL comes from the
  // relay since a listening port of 0 is replaced by the one it got.
  std::cerr << "relaying " << relay->url() << " to " << invocation.to
            << (invocation.terminate_security ? ", ending the security on both sides" : "")
            << std::endl;
  int signal_number = 0;
  // A signal that came while the relay was starting is still pending, because it was blocked, and
  // ends this wait at once.
  sigwait(&stop_signals, &signal_number);
  relay->Stop();
  // Broken records do not change the exit status here, unlike in the decode commands.
  return kExitSuccess;
}

// Encodes the files in order as one direction of one session, and writes the records.
int Encode(const Invocation& invocation) {
  if (invocation.output.empty() && isatty(STDOUT_FILENO)) {
    std::cerr << "tarn-wire: encode writes binary records; name a file with --output FILE\n";
    return kExitUsage;
  }
  // One encoder and one buffer serve all the files, so their order on the command line matters.
  XmlEncoder encoder;
  std::vector<std::uint8_t> records;
  for (const std::string& path : invocation.files) {
    std::vector<std::uint8_t> text;
    std::string error;
    if (!ReadFile(path, &text)) {
      std::cerr << "tarn-wire: cannot read " << path << '\n';
      return kExitFailure;
    }
    if (!encoder.Encode(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                        &records, &error)) {
      std::cerr << "tarn-wire: " << path << ", " << error << '\n';
      return kExitFailure;
    }
  }
  // The output is opened only after the last file has been encoded, so a file that fails leaves an
  // existing output untouched.
  std::ofstream file;
  // A failed open is not tested here: it leaves the stream in a failed state, the write then does
  // nothing, and the check after the flush reports it.
  if (!invocation.output.empty()) file.open(invocation.output, std::ios::binary | std::ios::trunc);
  std::ostream& out = invocation.output.empty() ? std::cout : file;
  out.write(reinterpret_cast<const char*>(records.data()),
            static_cast<std::streamsize>(records.size()));
  // Flushing first brings out errors that buffering would hide from the check below, such as a
  // full disk.
  out.flush();
  if (!out) {
    std::cerr << "tarn-wire: cannot write "
              << (invocation.output.empty() ? "the records" : invocation.output) << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}

int Run(const Invocation& invocation) {
  switch (invocation.kind) {
    case CommandKind::kDecode:
      // Two files are the two directions of one session; otherwise the first file is read as a
      // capture.
      return invocation.files.size() == 2 ? DecodeStreams(invocation)
                                          : DecodeCaptureFile(invocation);
    case CommandKind::kRelay:
      return RunRelay(invocation);
    case CommandKind::kEncode:
      return Encode(invocation);
    case CommandKind::kHelp:
      std::cout << HelpText();
      return kExitSuccess;
    case CommandKind::kVersion:
      std::cout << VersionText();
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
  if (!invocation) return UsageError(error);
  return Run(*invocation);
}
