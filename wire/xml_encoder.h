// XML text back to binary messages: the text tarn-wire decode --exact prints (one or more
// envelopes, each a document), written with the project's binary XML writer, the static
// dictionary and one session dictionary for the direction, each message as the sized-envelope
// record that carries it. What the decoder showed of a message written by this stack encodes to
// the same bytes; a changed value is written as the writer writes that kind of value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "soap/session_dictionary.h"

namespace wire {

class XmlEncoder {
 public:
  XmlEncoder() = default;
  XmlEncoder(const XmlEncoder&) = delete;
  XmlEncoder& operator=(const XmlEncoder&) = delete;

  // Appends the sized-envelope record of each document in `text`, in order, the session
  // dictionary carried from one to the next (and from earlier calls). False, with the line and
  // what is wrong in *error, for text that is not well-formed XML of the exact style, a prefix
  // no declaration binds, or a value its marker's kind cannot hold; the documents before the
  // bad one are appended.
  bool Encode(std::string_view text, std::vector<std::uint8_t>* records, std::string* error);

 private:
  soap::WriterSession session_;
};

}  // namespace wire
