// A canonical text dump of data-contract values, for comparing what two implementations read.
//
// One line per value, in wire order: `path=value`, where the path of a field is its name, of a
// field of a record its record's path + "." + name, and of a list item its list's path +
// "[index]". A record that is present has no line of its own; a nil one is `path=nil`. A list is
// `path=list(N)` before its items. Values:
//   nil                     nil
//   boolean                 true, false
//   int, unsigned int, long, unsigned long   decimal
//   double                  16 lowercase hex digits of its IEEE-754 bits
//   decimal                 its digits with the point before the last `scale` of them, "-" when
//                           negative, trailing zeros kept ("1.50", "0.05", "-7")
//   dateTime                ticks ":" Utc, Local or Unspecified
//   guid                    lowercase 8-4-4-4-12 form
//   string                  a JSON string literal: \" and \\ escaped, characters below U+0020
//                           as \u00xx, all others as UTF-8
//   base64                  standard base64 with padding
//   enumeration             its value's name
#pragma once

#include <string>

#include "soap/data_contract.h"

namespace soap {

// The dump of the fields of `value` (the record's shape), each line ending in "\n".
std::string DumpRecord(const RecordDescription& record, const void* value);

}  // namespace soap
