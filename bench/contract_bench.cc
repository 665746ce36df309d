// Typed decode (the service proxy's reader of every reply) and encode of a large GetChildren reply
// (10,000 items, ids and names of about 20 characters, a date each), beside a plain copy of the
// same bytes and beside the independent WCF peer's in-process decode of the very same bytes (its
// binary reader and data-contract serializer, no network). Goals: at least ten times the peer's
// items per second, at least 3 million items a second, and encoding at least as fast as decoding
// (timed beside each other).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <chrono>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interop/wcf_peer.h"
#include "server/contract/messages.h"
#include "side_by_side.h"
#include "soap/session_dictionary.h"

namespace RuvuvOdorazazavOD::contract {
namespace {

using Children = std::optional<List<ShellItemWcf>>;

constexpr std::size_t kItems = 10000;
constexpr int kPeerIterations = 15;

// "<prefix>-1000042" and the like: about 20 characters.
std::u16string Numbered(std::u16string_view prefix, std::size_t number) {
  std::u16string text(prefix);
  for (char c : "-" + std::to_string(1000000 + number)) text.push_back(c);
  return text;
}

Children ManyChildren() {
  Children children = List<ShellItemWcf>();
  for (std::size_t i = 0; i < kItems; ++i) {
    ShellItemWcf& item = children->emplace_back().emplace();
    item.Attributes = i % 10 == 0 ? 0xA0000000 : 0x40000000;
    item.TarnId = Numbered(u"tarn-workspace", i);
    item.Id = Numbered(u"document-ident", i);
    item.Name = Numbered(u"Quarterly report", i);
    ShellVariantWcf& date = item.LastModifiedDate.emplace();
    date.Type = 7;
    date.DateTimeValue = {638448479991234567 + static_cast<std::int64_t>(i) * 10000000,
                          soap::DateTimeKind::kUtc};
  }
  return children;
}

soap::MessageHeaders RequestHeaders() {
  return soap::RequestHeaders(Describe(OperationId::GetChildren).action(),
                              "net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService",
                              GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
}

// The reply as the first message of a session: string table, then the envelope.
std::vector<std::uint8_t> Encode(const Children& children) {
  soap::WriterSession session;
  soap::BinaryXmlWriter writer(&session);
  std::vector<std::uint8_t> bytes;
  if (FAILED(WriteReplyMessage(writer, kGetChildren, RequestHeaders(), children)) ||
      FAILED(writer.EndMessage(&bytes))) {
    bytes.clear();
  }
  return bytes;
}

HRESULT Decode(const std::vector<std::uint8_t>& bytes, Children* children) {
  soap::ReaderSession session;
  soap::BinaryXmlReader reader(&session);
  HRESULT hr = reader.SetInput(bytes);
  if (FAILED(hr)) return hr;
  soap::MessageHeaders headers;
  std::optional<soap::Fault> fault;
  hr = ReadReplyMessage(reader, kGetChildren, &headers, children, &fault);
  return SUCCEEDED(hr) && (fault || !*children || (*children)->size() != kItems) ? E_FAIL : hr;
}

const std::vector<std::uint8_t>& ReplyBytes() {
  static const std::vector<std::uint8_t> bytes = Encode(ManyChildren());
  return bytes;
}

void Report(benchmark::State& state, std::size_t bytes_each) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kItems));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes_each));
}

void BM_DecodeGetChildrenReply(benchmark::State& state) {
  const auto& bytes = ReplyBytes();
  for (auto _ : state) {
    Children children;
    if (FAILED(Decode(bytes, &children))) state.SkipWithError("the reply does not decode");
    benchmark::DoNotOptimize(children);
  }
  Report(state, bytes.size());
}
BENCHMARK(BM_DecodeGetChildrenReply)->Unit(benchmark::kMillisecond);

void BM_EncodeGetChildrenReply(benchmark::State& state) {
  Children children = ManyChildren();
  std::size_t size = 0;
  double encode_seconds = 0;
  double decode_seconds = 0;
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes;
    encode_seconds += tarn_bench::Timed([&] { bytes = Encode(children); });
    if (bytes.empty()) state.SkipWithError("the reply does not encode");
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
    decode_seconds += tarn_bench::TimedAside(state, [&] {
      Children decoded;
      if (FAILED(Decode(bytes, &decoded))) state.SkipWithError("the reply does not decode");
      benchmark::DoNotOptimize(decoded);
    });
  }
  Report(state, size);
  state.counters["decode_items_per_second"] =
      static_cast<double>(state.iterations() * kItems) / decode_seconds;
  // How many times as fast as decoding encoding is.
  state.counters["encode_over_decode"] = decode_seconds / encode_seconds;
}
BENCHMARK(BM_EncodeGetChildrenReply)->Unit(benchmark::kMillisecond);

// The floor: copying the reply's bytes once.
void BM_CopyGetChildrenReply(benchmark::State& state) {
  const auto& bytes = ReplyBytes();
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  Report(state, bytes.size());
}
BENCHMARK(BM_CopyGetChildrenReply)->Unit(benchmark::kMicrosecond);

// The peer decodes the same bytes kPeerIterations times in its own process and reports its
// rates; our decode is timed alike beside it, and the ratio of the two is the goal's figure.
void BM_PeerDecodeGetChildrenReply(benchmark::State& state) {
  const auto& bytes = ReplyBytes();
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tarn-contract-bench-" + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  for (auto _ : state) {
    interop::PeerRun run =
        interop::RunPeer({"--namespace-host", TARN_SERVICE_NAMESPACE_HOST, "bench-decode",
                          file.string(), std::to_string(kPeerIterations)},
                         {}, std::chrono::minutes(5));
    double peer_rate = 0;
    if (run.exit_code != 0 ||
        std::sscanf(run.stdout_bytes.c_str(), "items_per_second=%lf", &peer_rate) != 1) {
      state.SkipWithError(("the peer did not run: " + run.stderr_text).c_str());
      break;
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPeerIterations; ++i) {
      Children children;
      Decode(bytes, &children);
      benchmark::DoNotOptimize(children);
    }
    std::chrono::duration<double> ours = std::chrono::steady_clock::now() - start;
    double our_rate = kPeerIterations * static_cast<double>(kItems) / ours.count();
    state.counters["peer_items_per_second"] = peer_rate;
    state.counters["our_items_per_second"] = our_rate;
    state.counters["ratio"] = our_rate / peer_rate;
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_PeerDecodeGetChildrenReply)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace RuvuvOdorazazavOD::contract

BENCHMARK_MAIN();
