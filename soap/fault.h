// SOAP 1.2 faults (SOAP 1.2 part 1 section 5.4): the s:Fault element a body holds in place of a
// reply.
//
//   <s:Fault>
//     <s:Code><s:Value>s:Sender</s:Value>
//       <s:Subcode><s:Value>x:Detailed</s:Value></s:Subcode></s:Code>
//     <s:Reason><s:Text xml:lang="en-US">reason</s:Text>...</s:Reason>
//     [s:Node] [s:Role] [s:Detail]
//   </s:Fault>
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "soap/binary_xml_reader.h"
#include "soap/binary_xml_writer.h"

namespace soap {

// The action of a fault message (WS-Addressing 1.0 SOAP Binding 6).
inline constexpr std::string_view kFaultAction = "http://www.w3.org/2005/08/addressing/soap/fault";

struct QualifiedName {
  std::string ns;
  std::string local_name;

  friend bool operator==(const QualifiedName&, const QualifiedName&) = default;
};

// The SOAP 1.2 fault codes, in the envelope namespace.
QualifiedName SenderFaultCode();    // the message was wrong
QualifiedName ReceiverFaultCode();  // the receiver failed

struct FaultReason {
  std::u16string text;
  std::string lang;  // the xml:lang of the text, e.g. "en-US"

  friend bool operator==(const FaultReason&, const FaultReason&) = default;
};

struct Fault {
  // The code's Value, then the Value of each nested Subcode, outermost first.
  std::vector<QualifiedName> codes;
  // Every reason text in message order; a fault need not have one.
  std::vector<FaultReason> reasons;

  friend bool operator==(const Fault&, const Fault&) = default;
};

// Writes `fault` as an s:Fault element at the writer's position. E_INVALIDARG when it has no code.
// The reason element is written even without texts (which a strict reader may refuse).
HRESULT WriteFault(BinaryXmlWriter& writer, const Fault& fault);

// True when the reader is on the start of an s:Fault element.
bool IsFault(const BinaryXmlReader& reader);

// Reads the s:Fault element the reader is on into `fault` (cleared first), leaving the reader on
// its end; node, role and detail are passed over. WS_E_INVALID_OPERATION when the reader is not
// on one (see IsFault); WS_E_INVALID_FORMAT when the fault has no code value, a code value is
// not a qualified name whose prefix is bound, or the elements are out of place.
HRESULT ReadFault(BinaryXmlReader& reader, Fault* fault);

}  // namespace soap
