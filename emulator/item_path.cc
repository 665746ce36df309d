#include "emulator/item_path.h"

namespace emulator {

ItemPath ResolveItemPath(std::u16string_view text, const ItemPath& base) {
  ItemPath path = text.starts_with(u'/') ? ItemPath{} : base;
  while (!text.empty()) {
    size_t slash = text.find(u'/');
    std::u16string_view part = text.substr(0, slash);
    text = slash == std::u16string_view::npos ? std::u16string_view{} : text.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.emplace_back(part);
  }
  return path;
}

std::u16string FormatItemPath(const ItemPath& path) {
  if (path.empty()) return u"/";
  std::u16string text;
  for (const std::u16string& part : path) text += u'/' + part;
  return text;
}

}  // namespace emulator
