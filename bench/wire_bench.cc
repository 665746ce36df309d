// tarn-wire decode beside the raw binary XML reader on the same bytes: a service's side of a
// session, 100 MB of GetChildren replies of 100 items each (about 15 KB a message), one session
// dictionary for the whole stream. The raw reader walks every node of every payload; decode
// reads the framing, takes each string table, reads the headers through the envelope reader and
// writes every envelope as indented XML. Goal: decode at least half the raw reader's speed. The
// raw reader is timed beside a plain copy of the same payloads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "server/contract/messages.h"
#include "side_by_side.h"
#include "soap/framing_encoder.h"
#include "wire/session_decoder.h"

namespace wire {
namespace {

namespace contract = RuvuvOdorazazavOD::contract;
using Children = std::optional<contract::List<contract::ShellItemWcf>>;

constexpr std::size_t kStreamBytes = 100 * 1000 * 1000;
constexpr std::size_t kItemsPerReply = 100;

std::u16string Numbered(std::u16string_view prefix, std::size_t number) {
  std::u16string text(prefix);
  for (char c : "-" + std::to_string(1000000 + number)) text.push_back(c);
  return text;
}

Children Reply(std::size_t first) {
  Children children = contract::List<contract::ShellItemWcf>();
  for (std::size_t i = first; i < first + kItemsPerReply; ++i) {
    contract::ShellItemWcf& item = children->emplace_back().emplace();
    item.Attributes = i % 10 == 0 ? 0xA0000000 : 0x40000000;
    item.TarnId = Numbered(u"tarn-workspace", i);
    item.Id = Numbered(u"document-ident", i);
    item.Name = Numbered(u"Quarterly report", i);
    contract::ShellVariantWcf& date = item.LastModifiedDate.emplace();
    date.Type = 7;
    date.DateTimeValue = {638448479991234567 + static_cast<std::int64_t>(i) * 10000000,
                          soap::DateTimeKind::kUtc};
  }
  return children;
}

// The replies' payloads, and the server's stream that carries them: ack, envelopes, end.
struct Session {
  std::vector<std::vector<std::uint8_t>> payloads;
  std::vector<std::uint8_t> stream;
  std::size_t payload_bytes = 0;
};

const Session& TheSession() {
  static const Session* session = [] {
    auto* made = new Session;
    soap::WriterSession dictionary;
    soap::BinaryXmlWriter writer(&dictionary);
    soap::framing::AppendPreambleAck(&made->stream);
    for (std::size_t n = 0; made->payload_bytes < kStreamBytes; ++n) {
      const soap::MessageHeaders request = soap::RequestHeaders(
          contract::Describe(contract::OperationId::GetChildren).action(),
          "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService",
          GUID{static_cast<std::uint32_t>(n), 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
      std::vector<std::uint8_t>& payload = made->payloads.emplace_back();
      if (FAILED(contract::WriteReplyMessage(writer, contract::kGetChildren, request,
                                             Reply(n * kItemsPerReply))) ||
          FAILED(writer.EndMessage(&payload)) ||
          FAILED(soap::framing::AppendSizedEnvelope(payload, &made->stream))) {
        std::abort();
      }
      made->payload_bytes += payload.size();
    }
    soap::framing::AppendEnd(&made->stream);
    return made;
  }();
  return *session;
}

void BM_RawReader(benchmark::State& state) {
  const Session& session = TheSession();
  std::vector<std::uint8_t> copy(session.payload_bytes);
  double read_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    read_seconds += tarn_bench::Timed([&] {
      soap::ReaderSession dictionary;
      soap::BinaryXmlReader reader(&dictionary);
      std::size_t nodes = 0;
      for (const std::vector<std::uint8_t>& payload : session.payloads) {
        if (FAILED(reader.SetInput(payload))) std::abort();
        do {
          if (FAILED(reader.Read())) std::abort();
          ++nodes;
        } while (reader.kind() != soap::NodeKind::kEndOfDocument);
      }
      benchmark::DoNotOptimize(nodes);
    });
    copy_seconds += tarn_bench::TimedAside(state, [&] {
      std::uint8_t* to = copy.data();
      for (const std::vector<std::uint8_t>& payload : session.payloads) {
        std::memcpy(to, payload.data(), payload.size());
        to += payload.size();
      }
      benchmark::ClobberMemory();
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * session.payload_bytes));
  state.counters["memcpy_bytes_per_second"] =
      static_cast<double>(state.iterations() * session.payload_bytes) / copy_seconds;
  // The reader's speed as a share of the copy's.
  state.counters["of_memcpy"] = copy_seconds / read_seconds;
}
BENCHMARK(BM_RawReader)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const Session& session = TheSession();
  for (auto _ : state) {
    std::size_t envelopes = 0;
    std::size_t text = 0;
    SessionDecoder decoder(XmlStyle::kReadable, [&](const WireRecord& record) {
      if (record.kind != RecordKind::kEnvelope) return;
      if (!record.envelope.error.empty() || record.envelope.operation.empty()) std::abort();
      ++envelopes;
      text += record.envelope.xml.size();
    });
    decoder.Feed(Direction::kServerToClient, session.stream);
    decoder.Finish();
    if (envelopes != session.payloads.size()) std::abort();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * session.payload_bytes));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wire

BENCHMARK_MAIN();
