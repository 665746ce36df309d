/*
 * Makes shell items for existing files and folders and, on request, a property store whose single
 * value is an id computed from what statx reports. SHCreateItemFromParsingName examines the path
 * once and fixes its POSIX form and its kind in the item. BindToHandler asks the disk again on
 * each call, hashes the answer and hands the number to a store that does not touch the file
 * afterwards. Both objects hold only constant fields, and each function that creates one drops its
 * own reference once QueryInterface has given the caller another.
 */
#include "platform/file_system_item.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/file_attributes.h"
#include "platform/path.h"
#include "platform/property_keys.h"
#include "platform/property_store.h"

namespace {

// The file system's identity of a file: its device, its number there and, where the file
// system records it, when it was made, which tells a new file from a removed one whose number
// it was given.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::int64_t made_seconds = 0;
  std::uint32_t made_nanoseconds = 0;
};

// The identity of the file at `path`; an ERROR_ code on failure.
DWORD IdentityOf(const std::string& path, FileIdentity* identity) {
  // Asked before the system call, so an injected errno takes the same mapping as a real one and
  // *identity stays as it was.
  if (int error = 0; platform::fault::Fails(platform::fault::Layer::kFile, &error))
    return platform::FileErrorOfErrno(error);
  struct statx status {};
  // With flags 0 statx follows a symbolic link, so a link has the identity of its target.
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &status) != 0)
    return platform::FileErrorOfErrno(errno);
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. Device 8:1 becomes
  // 0x800000001.
  identity->device = std::uint64_t{status.stx_dev_major} << 32 | status.stx_dev_minor;
  identity->number = status.stx_ino;
  // statx can succeed without a birth time. The two fields then keep their 0 and the id rests on
  // device and number alone.
  if (status.stx_mask & STATX_BTIME) {
    identity->made_seconds = status.stx_btime.tv_sec;
    identity->made_nanoseconds = status.stx_btime.tv_nsec;
  }
  return ERROR_SUCCESS;
}

// The thumbnail cache id of a file: its identity mixed into 64 bits.
ULONGLONG ThumbnailCacheIdOf(const FileIdentity& identity) {
  // Each part stirred in by a round of splitmix64's finaliser, so that near identities (the
  // next file's number) land far apart.
  auto mix = [](std::uint64_t hash, std::uint64_t part) {
    // A part of 0 still counts: with hash 0 too, z starts at 0x9E3779B97F4A7C15, where a plain 0
    // would stay 0 through both multiplications. The arithmetic is unsigned and wraps.
    std::uint64_t z = hash ^ (part + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  // Each result seeds the next round, so the order is part of the id: another order or another
  // constant would give files different ids.
  std::uint64_t hash = mix(0, identity.device);
  hash = mix(hash, identity.number);
  hash = mix(hash, static_cast<std::uint64_t>(identity.made_seconds));
  return mix(hash, identity.made_nanoseconds);
}

// A snapshot: the id is passed in at construction, so a store already handed out keeps its value
// when the file is removed or replaced.
class FilePropertyStore final : public platform::ComObject<IPropertyStore> {
 public:
  explicit FilePropertyStore(ULONGLONG thumbnail_cache_id)
      : thumbnail_cache_id_(thumbnail_cache_id) {}

  // IPropertyStore

  HRESULT GetCount(DWORD* cProps) override {
    if (cProps == nullptr) return E_POINTER;
    *cProps = 1;
    return S_OK;
  }
  HRESULT GetAt(DWORD iProp, PROPERTYKEY* pkey) override {
    if (pkey == nullptr) return E_POINTER;
    if (iProp != 0) return E_INVALIDARG;
    *pkey = PKEY_ThumbnailCacheId;
    return S_OK;
  }
  HRESULT GetValue(REFPROPERTYKEY key, PROPVARIANT* pv) override {
    if (pv == nullptr) return E_POINTER;
    *pv = PROPVARIANT{};
    // Another key is no error: the caller gets S_OK and the empty value set above.
    if (key == PKEY_ThumbnailCacheId) {
      pv->vt = VT_UI8;
      pv->uhVal = thumbnail_cache_id_;
    }
    return S_OK;
  }
  HRESULT SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return STG_E_ACCESSDENIED; }
  HRESULT Commit() override { return STG_E_ACCESSDENIED; }

 private:
  // Private, so the object cannot stand on the stack or be deleted from outside; Release ends its
  // life.
  ~FilePropertyStore() override = default;

  const ULONGLONG thumbnail_cache_id_;
};

class FileSystemItem final : public platform::ComObject<IShellItem> {
 public:
  FileSystemItem(std::u16string path, std::string posix_path, bool folder)
      : path_(std::move(path)), posix_path_(std::move(posix_path)), folder_(folder) {}

  // IShellItem

  HRESULT BindToHandler(IBindCtx*, REFGUID bhid, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Decided before the disk is looked at, so an unsupported handler gives E_NOTIMPL even when
    // the file is gone.
    if (bhid != BHID_PropertyStore) return E_NOTIMPL;
    FileIdentity identity;
    if (const DWORD error = IdentityOf(posix_path_, &identity); error != ERROR_SUCCESS)
      return HRESULT_FROM_WIN32(error);
    auto* store = new (std::nothrow) FilePropertyStore(ThumbnailCacheIdOf(identity));
    if (store == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = store->QueryInterface(riid, ppv);
    // On success the caller's reference keeps the store alive; when riid is not supported, this
    // release destroys it.
    store->Release();
    return hr;
  }
  HRESULT GetParent(IShellItem** ppsi) override {
    if (ppsi != nullptr) *ppsi = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayName(SIGDN sigdnName, LPWSTR* ppszName) override {
    if (ppszName == nullptr) return E_POINTER;
    const bool whole_path =
        sigdnName == SIGDN_FILESYSPATH || sigdnName == SIGDN_DESKTOPABSOLUTEPARSING;
    return SHStrDupW(whole_path ? path_.c_str() : PathFindFileNameW(path_.c_str()), ppszName);
  }
  HRESULT GetAttributes(SFGAOF sfgaoMask, SFGAOF* psfgaoAttribs) override {
    if (psfgaoAttribs == nullptr) return E_POINTER;
    // The answer is cut to the bits asked for, and S_OK means that all of them are set. A folder
    // asked for SFGAO_FILESYSTEM | SFGAO_STREAM answers SFGAO_FILESYSTEM and S_FALSE; a mask of 0
    // gives S_OK.
    const SFGAOF attributes = SFGAO_FILESYSTEM | (folder_ ? SFGAO_FOLDER : SFGAO_STREAM);
    *psfgaoAttribs = attributes & sfgaoMask;
    return *psfgaoAttribs == sfgaoMask ? S_OK : S_FALSE;
  }
  HRESULT Compare(IShellItem* psi, SICHINTF, int* piOrder) override {
    return platform::CompareFileSystemPath(path_, psi, piOrder);
  }

 private:
  ~FileSystemItem() override = default;

  const std::u16string path_;
  // Kept beside the Windows path because statx needs this form, while names and comparison use the
  // other.
  const std::string posix_path_;
  // The kind found at creation; it is not looked up again.
  const bool folder_;
};

}  // namespace

HRESULT SHCreateItemFromParsingName(PCWSTR pszPath, IBindCtx*, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (pszPath == nullptr) return E_INVALIDARG;
  std::optional<std::string> posix = platform::WindowsToPosixPath(pszPath);
  // A path without a POSIX form ends here, before the fault layer is asked.
  if (!posix || posix->empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  if (int error = 0; platform::fault::Fails(platform::fault::Layer::kFile, &error))
    return HRESULT_FROM_WIN32(platform::FileErrorOfErrno(error));
  const DWORD attributes = GetFileAttributesW(pszPath);
  if (attributes == INVALID_FILE_ATTRIBUTES) return HRESULT_FROM_WIN32(GetLastError());
  auto* item = new (std::nothrow)
      FileSystemItem(pszPath, std::move(*posix), (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  if (item == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = item->QueryInterface(riid, ppv);
  item->Release();
  return hr;
}
