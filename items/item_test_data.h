// A file item with the exact bytes of its payload and its ID, shared by the item-ID tests.
#pragma once

#include <algorithm>
#include <vector>

#include "items/item_data.h"
#include "platform/types.h"

namespace RuvuvOdorazazavOD::testing {

// A file named "abc": not deleted, Attributes 0x37, Id "1", no TarnId, no icon.
inline ITEMDATA ExampleFile() {
  ITEMDATA item(false, 0x37, u"1", u"abc", u"", 0, 0);
  item.IconIndex = -1;
  return item;
}

// Its 52-byte payload.
inline const std::vector<BYTE> kExamplePayload{
    0xA9, 0xBA, 0xC4, 0xD3, 0x91, 0xB1, 0x93, 0x4B, 0xBA, 0x41, 0x13, 0x51, 0xEF,  // format
    0xD3, 0x87, 0x5F,                                                              //
    0x07,                                                                          // version
    0x03,                                                                          // file
    0x00,                                                                          // Deleted
    0x37, 0x00, 0x00, 0x00,                                                        // Attributes
    0xFF, 0xFE, 0xFF, 0x01, 0x31, 0x00,                                            // Id
    0xFF, 0xFE, 0xFF, 0x03, 0x61, 0x00, 0x62, 0x00, 0x63, 0x00,                    // Name
    0xFF, 0xFE, 0xFF, 0x00,                                                        // IconPath
    0xFF, 0xFF, 0xFF, 0xFF,                                                        // IconIndex
    0x00,                                                                          // IconDontCache
    0xFF, 0xFE, 0xFF, 0x00,                                                        // TarnId
};

// The whole ID list: cb 56, the signature, the payload without padding, the terminator.
inline std::vector<BYTE> ExampleIdList() {
  std::vector<BYTE> id(4 + kExamplePayload.size() + 2, 0x00);
  id[0] = 0x38;
  id[2] = 0x7C;
  id[3] = 0x3A;
  std::copy(kExamplePayload.begin(), kExamplePayload.end(), id.begin() + 4);
  return id;
}

}  // namespace RuvuvOdorazazavOD::testing
