// The file's content as drag and drop and the clipboard hand it out.
#include <new>

#include "file/file.h"
#include "folder/folder.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

BOOL COrvikTarnEZMFCFile::GetFileDescriptor(FILEDESCRIPTORW* descriptor) {
  return GetFileDescriptor(*this, descriptor);
}

BOOL COrvikTarnEZMFCFile::GetFileDescriptor(CNSEItem& item, FILEDESCRIPTORW* descriptor) {
  if (descriptor == nullptr) return FALSE;
  try {
    GUID data_source;
    const Server::OwnedIDList list = item.GetAbsoluteIDList();
    if (FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(item, data_source)) || !list) return FALSE;
    return Server::GetFileDescriptor(data_source, list, *descriptor).Failed() ? FALSE : TRUE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

IStream* COrvikTarnEZMFCFile::GetStream() {
  try {
    GUID data_source;
    const Server::OwnedIDList list = GetAbsoluteIDList();
    if (FAILED(COrvikTarnEZMFCFolder::GetDataSourceId(*this, data_source)) || !list) return nullptr;
    if (Server::GetStream(data_source, list).Failed()) return nullptr;
    CString path;
    GetPath(path);
    if (path.IsEmpty()) return nullptr;
    // The consumer only reads: a read-only file can be copied out, and nobody changes it.
    IStream* stream = nullptr;
    if (FAILED(SHCreateStreamOnFileEx(path.GetString(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                      FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream)))
      return nullptr;
    return stream;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace RuvuvOdorazazavOD
