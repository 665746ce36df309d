// Binary XML throughput on a large reply: the shape of a GetChildren answer of 10,000 items,
// each with about ten child elements (ids and names of about 20 characters, a dateTime, a few
// integers and booleans, a nil), written with a session dictionary as one message. Decoding is
// a raw walk over every node, beside a plain copy of the same bytes (goal: at least 1 GB/s);
// encoding is beside that decoding of the same reply (goal: at least as fast).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "side_by_side.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"

namespace soap {
namespace {

// Sets both the length of the generated reply and the multiplier in the items-per-second figures,
// so the two change together.
constexpr int kItems = 10'000;
constexpr std::string_view kSoap = "http://www.w3.org/2003/05/soap-envelope";
constexpr std::string_view kAddressing = "http://www.w3.org/2005/08/addressing";
constexpr std::string_view kService = "http://tarn.example/ws/2014/02/11/Tarn";

struct Item {
  std::u16string id;
  std::u16string tarn_id;
  std::u16string name;
  DateTime modified;
  std::uint32_t attributes;
  bool deleted;
};

// Numbers are not padded, so lengths vary slightly: ids run from 16 characters (item 0) to 19
// (item 9999). Each item gets its own date, attributes cycle through seven values, and every
// thirteenth item from 0 on is deleted, 770 in all. The LL suffix matters: 9,999 * 10,000,000 does
// not fit a 32-bit int.
std::vector<Item> MakeItems() {
  std::vector<Item> items;
  for (int i = 0; i < kItems; ++i) {
    std::u16string number;
    for (char c : std::to_string(i)) number.push_back(static_cast<char16_t>(c));
    items.push_back({u"item-0000-0000-" + number,
                     u"tarn-00000000-" + number,
                     u"Document " + number + u".docx",
                     {637'000'000'000'000'000 + i * 10'000'000LL, DateTimeKind::kUtc},
                     0x40000000u + static_cast<std::uint32_t>(i % 7),
                     i % 13 == 0});
  }
  return items;
}

// Aborts in every build type, so a failed call can never end up as a plausible timing.
void Check(HRESULT hr) {
  if (FAILED(hr)) std::abort();
}

// Leaves the element open; the caller must pair it with WriteEndElement, after any attributes and
// content.
void Element(BinaryXmlWriter& writer, std::string_view name) {
  Check(writer.WriteStartElement("", name, kService));
}

// The value written between the attribute's start and end becomes the attribute's value. The
// prefix "i" is the one WriteReply declares on GetChildrenResult, so this belongs inside that
// element.
void NilElement(BinaryXmlWriter& writer, std::string_view name) {
  Element(writer, name);
  Check(writer.WriteStartAttribute("i", "nil", kXmlSchemaInstanceNamespace));
  Check(writer.WriteBool(true));
  Check(writer.WriteEndAttribute());
  Check(writer.WriteEndElement());
}

// `write` runs while the element is open and returns the HRESULT of its one value call, which lets
// each call site pick the writer method for its type.
template <typename Write>
void Field(BinaryXmlWriter& writer, std::string_view name, Write write) {
  Element(writer, name);
  Check(write());
  Check(writer.WriteEndElement());
}

void WriteReply(BinaryXmlWriter& writer, const std::vector<Item>& items,
                std::vector<std::uint8_t>* payload) {
  Check(writer.WriteStartElement("s", "Envelope", kSoap));
  // Declared while the Envelope start tag is still open, and before Action, which uses the prefix.
  Check(writer.WriteXmlnsAttribute("a", kAddressing));
  Check(writer.WriteStartElement("s", "Header", kSoap));
  Check(writer.WriteStartElement("a", "Action", kAddressing));
  Check(writer.WriteStartAttribute("s", "mustUnderstand", kSoap));
  Check(writer.WriteInt64(1));
  Check(writer.WriteEndAttribute());
  Check(writer.WriteDictionaryText(
      "http://tarn.example/IShellDataSourceService/GetChildrenResponse"));
  Check(writer.WriteEndElement());
  Check(writer.WriteEndElement());
  Check(writer.WriteStartElement("s", "Body", kSoap));
  Element(writer, "GetChildrenResponse");
  Element(writer, "GetChildrenResult");
  // Has to come before the first item, while this start tag can still take attributes. Declared
  // here once, the prefix serves the two nil elements of each item, 20,000 in all.
  Check(writer.WriteXmlnsAttribute("i", kXmlSchemaInstanceNamespace));
  for (const Item& item : items) {
    Element(writer, "ShellItemWcf");
    Field(writer, "Attributes", [&] { return writer.WriteUInt64(item.attributes); });
    Field(writer, "TarnId", [&] { return writer.WriteText(item.tarn_id); });
    Field(writer, "Deleted", [&] { return writer.WriteBool(item.deleted); });
    NilElement(writer, "Icon");
    Field(writer, "Id", [&] { return writer.WriteText(item.id); });
    // Stays open around the next three elements; the first WriteEndElement below closes it and the
    // one after Name closes the item.
    Element(writer, "LastModifiedDate");
    Field(writer, "DateTimeValue", [&] { return writer.WriteDateTime(item.modified); });
    NilElement(writer, "DisplayValue");
    Field(writer, "Type", [&] { return writer.WriteInt64(7); });
    Check(writer.WriteEndElement());
    Field(writer, "Name", [&] { return writer.WriteText(item.name); });
    Check(writer.WriteEndElement());
  }
  // Closes, in order, GetChildrenResult, GetChildrenResponse, Body and Envelope.
  Check(writer.WriteEndElement());
  Check(writer.WriteEndElement());
  Check(writer.WriteEndElement());
  Check(writer.WriteEndElement());
  Check(writer.EndMessage(payload));
}

// Built on the first call and kept for the whole process, so the decoding benchmark, which calls
// this before its loop, does not time the writing.
const std::vector<std::uint8_t>& Reply() {
  static const std::vector<std::uint8_t> payload = [] {
    WriterSession session;
    BinaryXmlWriter writer(&session);
    std::vector<std::uint8_t> bytes;
    WriteReply(writer, MakeItems(), &bytes);
    return bytes;
  }();
  return payload;
}

void Report(benchmark::State& state, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kItems);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["message_bytes"] = static_cast<double>(bytes);
}

// Walks every node of the reply; answers a checksum of what it saw.
std::size_t Walk(const std::vector<std::uint8_t>& payload, std::size_t* nodes) {
  // The payload was written as the first message of a new writer session, so each walk starts with
  // a new reader session to match.
  ReaderSession session;
  BinaryXmlReader reader(&session);
  Check(reader.SetInput(payload));
  std::size_t checksum = 0;
  for (;;) {
    Check(reader.Read());
    if (reader.kind() == NodeKind::kEndOfDocument) return checksum;
    // Uses something from each node, so the walk's result depends on all of them. `nodes` is added
    // to, not reset, and so totals over repeated walks.
    checksum += reader.local_name().size() + static_cast<std::size_t>(reader.text().kind);
    ++*nodes;
  }
}

void BM_EncodeGetChildrenReply(benchmark::State& state) {
  std::vector<Item> items = MakeItems();
  std::vector<std::uint8_t> payload;
  double encode_seconds = 0;
  double decode_seconds = 0;
  std::size_t nodes = 0;
  for (auto _ : state) {
    encode_seconds += tarn_bench::Timed([&] {
      WriterSession session;  // one call, one connection
      BinaryXmlWriter writer(&session);
      payload.clear();
      WriteReply(writer, items, &payload);
      benchmark::DoNotOptimize(payload.data());
    });
    // Reads the payload just written, so it must follow the encoding. Alternating the two within
    // an iteration exposes both to the same machine conditions.
    decode_seconds +=
        tarn_bench::TimedAside(state, [&] { benchmark::DoNotOptimize(Walk(payload, &nodes)); });
  }
  Report(state, payload.size());
  state.counters["decode_items_per_second"] =
      static_cast<double>(state.iterations()) * kItems / decode_seconds;
  // How many times as fast as decoding encoding is.
  state.counters["encode_over_decode"] = decode_seconds / encode_seconds;
}
BENCHMARK(BM_EncodeGetChildrenReply)->Unit(benchmark::kMillisecond);

void BM_DecodeGetChildrenReply(benchmark::State& state) {
  const std::vector<std::uint8_t>& payload = Reply();
  // Allocated and zero-filled before the loop, so the timed copies do not pay for first touching
  // the memory.
  std::vector<std::uint8_t> copy(payload.size());
  double decode_seconds = 0;
  double copy_seconds = 0;
  std::size_t nodes = 0;
  for (auto _ : state) {
    decode_seconds += tarn_bench::Timed([&] { benchmark::DoNotOptimize(Walk(payload, &nodes)); });
    copy_seconds += tarn_bench::TimedAside(state, [&] {
      std::memcpy(copy.data(), payload.data(), payload.size());
      benchmark::ClobberMemory();
    });
  }
  Report(state, payload.size());
  // kIsRate divides the total over all iterations by the elapsed time, giving nodes per second.
  state.counters["nodes"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["memcpy_bytes_per_second"] =
      static_cast<double>(state.iterations() * payload.size()) / copy_seconds;
  // The reader's speed as a share of the copy's.
  state.counters["of_memcpy"] = copy_seconds / decode_seconds;
}
BENCHMARK(BM_DecodeGetChildrenReply)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace soap

BENCHMARK_MAIN();
