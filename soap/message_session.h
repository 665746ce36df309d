// The binary XML state one connection keeps for its messages: the session strings the peer has
// announced (read), and those this side announces with a writer that keeps them (written). A
// client's proxy and each of a service's sessions hold one.
#pragma once

#include "soap/binary_xml_writer.h"
#include "soap/session_dictionary.h"

namespace soap {

struct MessageSession {
  ReaderSession reader_session;
  WriterSession writer_session;
  BinaryXmlWriter writer{&writer_session};
};

}  // namespace soap
