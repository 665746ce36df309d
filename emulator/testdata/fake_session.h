// A namespace held in maps from formatted paths ("/docs") to what a session answers, for the
// tests of the commands and of the shell.
#pragma once

#include <map>

#include "emulator/namespace_session.h"
#include "platform/errors.h"

namespace emulator {

class FakeSession : public NamespaceSession {
 public:
  Failure List(const ItemPath& path, Listing& listing) override {
    listing = {};
    ++list_calls;
    auto it = listings.find(FormatItemPath(path));
    if (it == listings.end()) return NotFound(path);
    listing = it->second;
    return {};
  }

  Failure Describe(const ItemPath& path, ItemDetails& details) override {
    details = {};
    auto it = items.find(FormatItemPath(path));
    if (it == items.end()) return NotFound(path);
    details = it->second;
    return {};
  }

  std::map<std::u16string, Listing> listings;
  std::map<std::u16string, ItemDetails> items;
  int list_calls = 0;

 private:
  static Failure NotFound(const ItemPath& path) {
    return Failure(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"no item \"" + path.back() + u"\"");
  }
};

inline ItemSummary FakeFolder(std::u16string name) {
  return {name, true, 0xB0000108, u"Z:\\ws\\" + name};
}
inline ItemSummary FakeFile(std::u16string name) {
  return {name, false, 0x37, u"Z:\\ws\\" + name};
}

}  // namespace emulator
