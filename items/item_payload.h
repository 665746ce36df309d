// The payload every item writes into its ID, shared by the folder and the file class. The ID
// is a stored format: the shell keeps IDs in shortcuts, view state and history, so IDs written
// by one build must decode in the next.
//
//   payload := format-guid:16 version:1 kind:1 Deleted:1 Attributes:4
//              Id Name IconPath IconIndex:4 IconDontCache:1 TarnId
//
// Integers are little-endian; the strings use the framework's archive string format
// (framework/archive.h), always written as UTF-16. LastModified and LastModifiedText are not
// stored. The framework wraps the payload in the ID header (framework/item_id.h), so the
// fixed part lies at ID offsets 4 to 26 and the first string starts at offset 27.
#pragma once

#include <optional>

#include "framework/archive.h"
#include "items/item_data.h"
#include "platform/guid.h"

namespace RuvuvOdorazazavOD {

// {D3C4BAA9-B191-4B93-BA41-1351EFD3875F}: marks a payload as one of this extension's items.
inline constexpr GUID kItemFormatGuid{
    0xD3C4BAA9, 0xB191, 0x4B93, {0xBA, 0x41, 0x13, 0x51, 0xEF, 0xD3, 0x87, 0x5F}};
inline constexpr BYTE kItemFormatVersion = 7;

// The kind byte; any other value is not an item of this extension.
inline constexpr BYTE kItemKindFolder = 2;
inline constexpr BYTE kItemKindFile = 3;

// Writes the whole payload of an item of `kind`. Raises the archive's exception when `ar` is
// a loading archive; nothing else can fail.
void WriteItemPayload(CArchive& ar, BYTE kind, const ITEMDATA& item);

// Reads the format GUID, the version and the kind. Answers the kind for a payload of this
// extension, nullopt for a foreign one. Raises the archive's exceptions on short input.
std::optional<BYTE> ReadItemPayloadHeader(CArchive& ar);

// Reads the record part that follows the header: the default record (DefaultItemData) with
// the stored fields read into it. Each string keeps its text up to the first NUL. Raises the
// archive's exceptions (end of file, memory, or an OLE exception with
// HRESULT_FROM_WIN32(ERROR_ARITHMETIC_OVERFLOW) for a UTF-16 length of 2^31 or more).
ITEMDATA ReadItemRecord(CArchive& ar);

}  // namespace RuvuvOdorazazavOD
