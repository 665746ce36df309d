#include "soap/fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "soap/envelope.h"

namespace soap {
namespace {

std::vector<std::uint8_t> Written(const std::function<HRESULT(BinaryXmlWriter&)>& write) {
  BinaryXmlWriter writer;
  EXPECT_EQ(write(writer), S_OK);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(writer.EndMessage(&bytes), S_OK);
  return bytes;
}

HRESULT ReadOne(std::span<const std::uint8_t> bytes, Fault* fault) {
  BinaryXmlReader reader;
  HRESULT hr = reader.SetInput(bytes);
  if (SUCCEEDED(hr)) hr = reader.Read();
  if (SUCCEEDED(hr) && !IsFault(reader)) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = ReadFault(reader, fault);
  return hr;
}

TEST(FaultTest, RoundTripsCodesAndEveryReason) {
  const Fault faults[] = {
      {{ReceiverFaultCode(), {"urn:test", "Database"}, {std::string(kAddressingNamespace), "Busy"}},
       {{u"Le service a \u00e9chou\u00e9", "fr-FR"}, {u"The service failed", "en-US"}}},
      // Without reason text.
      {{SenderFaultCode()}, {}},
      {{SenderFaultCode()}, {{u"", "en-US"}}},
  };
  for (const Fault& fault : faults) {
    Fault read;
    ASSERT_EQ(ReadOne(Written([&](BinaryXmlWriter& w) { return WriteFault(w, fault); }), &read),
              S_OK);
    EXPECT_EQ(read, fault);
  }
}

TEST(FaultTest, WriterNeedsACode) {
  BinaryXmlWriter writer;
  EXPECT_EQ(WriteFault(writer, Fault{}), E_INVALIDARG);
}

// As a WCF service may write one: the code value split over two text records, and a detail this
// system does not read.
TEST(FaultTest, ReadsASplitCodeValueAndPassesOverTheDetail) {
  auto bytes = Written([](BinaryXmlWriter& w) {
    w.WriteStartElement("s", "Fault", kSoapEnvelopeNamespace);
    w.WriteStartElement("s", "Code", kSoapEnvelopeNamespace);
    w.WriteStartElement("s", "Value", kSoapEnvelopeNamespace);
    w.WriteUtf8Text("s:");
    w.WriteUtf8Text("Sender");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("s", "Reason", kSoapEnvelopeNamespace);
    w.WriteStartElement("s", "Text", kSoapEnvelopeNamespace);
    w.WriteStartAttribute("xml", "lang", kXmlNamespace);
    w.WriteUtf8Text("en-US");
    w.WriteEndAttribute();
    w.WriteUtf8Text("No such folder");
    w.WriteEndElement();
    w.WriteEndElement();
    w.WriteStartElement("s", "Detail", kSoapEnvelopeNamespace);
    w.WriteStartElement("", "Anything", "urn:detail");
    w.WriteEndElement();
    w.WriteEndElement();
    return w.WriteEndElement();
  });
  Fault read;
  ASSERT_EQ(ReadOne(bytes, &read), S_OK);
  EXPECT_EQ(read.codes, std::vector<QualifiedName>{SenderFaultCode()});
  EXPECT_EQ(read.reasons, (std::vector<FaultReason>{{u"No such folder", "en-US"}}));
}

TEST(FaultTest, RejectsAFaultWithoutACodeValue) {
  using Write = std::function<void(BinaryXmlWriter&)>;
  auto element = [](std::string_view name, Write content = {}) {
    return [=](BinaryXmlWriter& w) {
      w.WriteStartElement("s", name, kSoapEnvelopeNamespace);
      if (content) content(w);
      w.WriteEndElement();
    };
  };
  auto text = [](std::string_view value) {
    return [=](BinaryXmlWriter& w) { w.WriteUtf8Text(value); };
  };
  struct Case {
    const char* name;
    Write content;
  };
  const Case cases[] = {
      {"no code", element("Reason")},
      {"a code without value", element("Code")},
      {"a value with an unbound prefix", element("Code", element("Value", text("q:Sender")))},
      {"a value without a name", element("Code", element("Value", text("s:")))},
      {"reason before code",
       [&](BinaryXmlWriter& w) {
         element("Reason")(w);
         element("Code", element("Value", text("s:Sender")))(w);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault read;
    EXPECT_EQ(ReadOne(Written([&](BinaryXmlWriter& w) {
                        element("Fault", c.content)(w);
                        return S_OK;
                      }),
                      &read),
              WS_E_INVALID_FORMAT);
  }
}

}  // namespace
}  // namespace soap
