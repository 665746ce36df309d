#include "platform/parse_display_name.h"

#include <utility>

#include "platform/errors.h"

namespace {

platform::DisplayNameParser& HostParser() {
  static platform::DisplayNameParser parser;
  return parser;
}

}  // namespace

HRESULT SHParseDisplayName(PCWSTR pszName, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl, SFGAOF sfgaoIn,
                           SFGAOF* psfgaoOut) {
  if (ppidl != nullptr) *ppidl = nullptr;
  if (psfgaoOut != nullptr) *psfgaoOut = 0;
  if (pszName == nullptr || ppidl == nullptr) return E_INVALIDARG;
  const platform::DisplayNameParser& parser = HostParser();
  // Nothing resolves where nobody parses.
  if (!parser) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return parser(pszName, pbc, ppidl, sfgaoIn, psfgaoOut);
}

namespace platform {

void SetDisplayNameParser(DisplayNameParser parser) {
  HostParser() = std::move(parser);
}

}  // namespace platform
