// SHParseDisplayName: turns a display name (a parsing name such as a file-system path, or a
// name relative to the desktop) into an absolute ID list, as the desktop folder of the host
// parses it.
//
// There is no desktop on this platform, so the host process supplies the parsing
// (platform::SetDisplayNameParser): a host that shows a namespace knows how its names map
// to ID lists. Without one no name resolves.
#pragma once

#include <functional>

#include "platform/idlist.h"
#include "platform/shell_folder.h"
#include "platform/shell_types.h"
#include "platform/types.h"

// *ppidl (and *psfgaoOut when given) are cleared on entry. E_INVALIDARG for a null name or
// ppidl; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the host parses no names; otherwise
// the host parser's answer. On success *ppidl comes from CoTaskMemAlloc and belongs to the
// caller, and *psfgaoOut holds those of the attributes sfgaoIn asks for that the item has.
HRESULT SHParseDisplayName(PCWSTR pszName, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl, SFGAOF sfgaoIn,
                           SFGAOF* psfgaoOut);

namespace platform {

// The host's parser, called with the arguments of SHParseDisplayName after they were checked
// and the out-parameters cleared; psfgaoOut may be null.
using DisplayNameParser = std::function<HRESULT(PCWSTR name, IBindCtx* pbc, PIDLIST_ABSOLUTE* ppidl,
                                                SFGAOF sfgaoIn, SFGAOF* psfgaoOut)>;

// Installs the host's parser; an empty function removes it. Set it at start-up, before
// other threads parse names.
void SetDisplayNameParser(DisplayNameParser parser);

}  // namespace platform
