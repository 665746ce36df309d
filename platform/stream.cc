// Streams over memory and over files. A stream object keeps its seek pointer; the bytes it
// reads and writes are a StreamBytes, shared with its clones.
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com_memory.h"
#include "platform/file_attributes.h"
#include "platform/path.h"

namespace {

// Positions stay within what a signed seek can reach.
constexpr ULONGLONG kMaxPosition = std::numeric_limits<LONGLONG>::max();

// How many bytes CopyTo moves at a time through a buffer, and at most in one kernel copy (which
// refuses a count past the file offsets' range).
constexpr ULONG kCopyChunk = 1 << 20;
constexpr ULONGLONG kKernelCopy = 1 << 30;

// The bytes under a stream and its clones. Each call is safe against the others.
class StreamBytes {
 public:
  // The last stream or clone to let go of the shared bytes destroys them through this base, and
  // for a file that is what publishes a created one or closes the descriptor.
  virtual ~StreamBytes() = default;

  // A short count in *read with S_OK means the end was reached, not an error; Stream adds that
  // count to its seek pointer.
  virtual HRESULT ReadAt(ULONGLONG offset, void* into, ULONG cb, ULONG* read) = 0;
  // All or nothing as far as the caller can tell: there is no count, so Stream moves its pointer
  // by the full cb on success and not at all on failure.
  virtual HRESULT WriteAt(ULONGLONG offset, const void* from, ULONG cb) = 0;
  virtual HRESULT Size(ULONGLONG* size) = 0;
  virtual HRESULT Resize(ULONGLONG size) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Revert() = 0;
  // Fills in everything but the seek-independent defaults Stream::Stat sets.
  virtual HRESULT Describe(STATSTG* stat, DWORD flags) = 0;
  // Copies up to `cb` bytes at `offset` into `to` at `to_offset` without passing them through
  // the caller, counting them in *copied; S_FALSE when these bytes cannot do that (the caller
  // copies through a buffer then).
  virtual HRESULT CopyInto(ULONGLONG, StreamBytes&, ULONGLONG, ULONGLONG, ULONGLONG* copied) {
    *copied = 0;
    return S_FALSE;
  }
};

// Bytes in memory: SHCreateMemStream.
class MemoryBytes final : public StreamBytes {
 public:
  explicit MemoryBytes(std::vector<BYTE> bytes) : bytes_(std::move(bytes)) {}

  HRESULT ReadAt(ULONGLONG offset, void* into, ULONG cb, ULONG* read) override {
    // The lock is per set of bytes, not per stream, because clones on other threads reach the same
    // vector and a resize may move its storage.
    std::lock_guard lock(lock_);
    *read = offset >= bytes_.size()
                ? 0
                : static_cast<ULONG>(std::min<ULONGLONG>(cb, bytes_.size() - offset));
    // With 10 bytes held, a read of 8 at offset 7 gives 3, and one at offset 12 gives 0. Testing
    // the offset first keeps the unsigned subtraction from wrapping. The copy is skipped for 0
    // bytes, when `into` may be null.
    if (*read > 0) std::memcpy(into, bytes_.data() + offset, *read);
    return S_OK;
  }
  HRESULT WriteAt(ULONGLONG offset, const void* from, ULONG cb) override {
    // An empty write must not reach the growth test below: with the seek pointer past the end it
    // would lengthen the stream.
    if (cb == 0) return S_OK;
    std::lock_guard lock(lock_);
    // Writing 2 bytes at offset 10 into 4 bytes resizes to 12, and bytes 4 to 9 become the
    // zero-filled gap. The sum cannot wrap, since Stream::Write has already held it to
    // kMaxPosition.
    if (offset + cb > bytes_.size()) {
      HRESULT hr = ResizeLocked(offset + cb);
      if (FAILED(hr)) return hr;
    }
    std::memcpy(bytes_.data() + offset, from, cb);
    return S_OK;
  }
  HRESULT Size(ULONGLONG* size) override {
    std::lock_guard lock(lock_);
    *size = bytes_.size();
    return S_OK;
  }
  HRESULT Resize(ULONGLONG size) override {
    std::lock_guard lock(lock_);
    return ResizeLocked(size);
  }
  HRESULT Commit() override { return S_OK; }  // nothing is kept but the bytes themselves
  HRESULT Revert() override { return S_OK; }
  HRESULT Describe(STATSTG* stat, DWORD) override {
    std::lock_guard lock(lock_);
    stat->cbSize.QuadPart = bytes_.size();
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

 private:
  // The caller holds lock_, which is not recursive; WriteAt grows the bytes through this rather
  // than through Resize for that reason.
  HRESULT ResizeLocked(ULONGLONG size) {
    // Beyond max_size the vector would throw length_error, which the handler below does not catch,
    // so such sizes are turned away first. If the allocation fails, the old contents stay as they
    // were.
    if (size > bytes_.max_size()) return STG_E_MEDIUMFULL;
    try {
      bytes_.resize(size);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  std::mutex lock_;
  std::vector<BYTE> bytes_;
};

// What a failed file call means, as the platform says it.
HRESULT FromErrno(int error) {
  switch (error) {
    // Taken as a missing file here; for a failed open, FromOpenErrno first checks whether the
    // folder is what is missing.
    case ENOENT:
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return E_ACCESSDENIED;
    case EEXIST:
      return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    case ELOOP:
      return HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME);
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

// A FILETIME counts 100-nanosecond ticks from 1601, so seconds are shifted and multiplied by ten
// million and nanoseconds divided by 100. The POSIX epoch itself becomes 116,444,736,000,000,000
// ticks, split into low half 0xD53E8000 and high half 0x019DB1DE.
FILETIME ToFileTime(const timespec& time) {
  constexpr LONGLONG kSecondsFrom1601To1970 = 11'644'473'600;
  ULONGLONG ticks = static_cast<ULONGLONG>((time.tv_sec + kSecondsFrom1601To1970) * 10'000'000 +
                                           time.tv_nsec / 100);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The folder of a POSIX path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/" rather than an empty string, and "x/y/z" gives "x/y".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file: SHCreateStreamOnFileEx. A new file lives under a temporary name until it is
// published under its own.
class FileBytes final : public StreamBytes {
 public:
  // kTemporary turns into kInPlace when Publish succeeds or into kReverted through Revert; neither
  // of those two is ever left again. A file that existed before starts as kInPlace.
  enum class Place { kInPlace, kTemporary, kReverted };

  // Takes over the descriptor, which the destructor closes. An empty temporary_path marks a file
  // opened in place, and that alone decides the starting place_.
  FileBytes(int descriptor, DWORD mode, std::u16string name, std::string path,
            std::string temporary_path, bool replace)
      : descriptor_(descriptor),
        mode_(mode),
        name_(std::move(name)),
        path_(std::move(path)),
        temporary_path_(std::move(temporary_path)),
        replace_(replace),
        place_(temporary_path_.empty() ? Place::kInPlace : Place::kTemporary) {}

  // Needs no lock, as the last reference is gone. After a Revert the temporary file is already
  // removed, so only the descriptor is left to close.
  ~FileBytes() override {
    // The final Release publishes a new file; when that fails there is nobody to tell, and
    // the temporary file goes rather than linger.
    if (place_ == Place::kTemporary && FAILED(Publish())) unlink(temporary_path_.c_str());
    close(descriptor_);
  }

  HRESULT ReadAt(ULONGLONG offset, void* into, ULONG cb, ULONG* read) override {
    *read = 0;
    std::lock_guard lock(lock_);
    // Being reverted is checked before access, so every later call on the stream or a clone
    // answers STG_E_REVERTED, whatever its mode.
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    // The low two bits of the mode hold the access value; sharing and creation flags lie above
    // them.
    if ((mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    auto* bytes = static_cast<char*>(into);
    while (*read < cb) {
      // pread takes its offset as an argument and leaves the descriptor's own alone, which lets
      // clones with different seek pointers share one descriptor. It may return less than asked,
      // so the loop runs on until cb bytes or the end of the file.
      ssize_t got = pread(descriptor_, bytes + *read, cb - *read, offset + *read);
      if (got < 0 && errno == EINTR) continue;
      // *read keeps what arrived before the failure, and Stream::Read still moves the pointer past
      // those bytes.
      if (got < 0) return STG_E_READFAULT;
      if (got == 0) break;
      *read += static_cast<ULONG>(got);
    }
    return S_OK;
  }

  HRESULT WriteAt(ULONGLONG offset, const void* from, ULONG cb) override {
    std::lock_guard lock(lock_);
    HRESULT hr = CheckWritable();
    if (FAILED(hr)) return hr;
    const auto* bytes = static_cast<const char*>(from);
    for (ULONG done = 0; done < cb;) {
      // A short write is continued from where it stopped, and an interrupted one is tried again.
      // Writing past the end makes the file system supply the zeros in the gap.
      ssize_t put = pwrite(descriptor_, bytes + done, cb - done, offset + done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return errno == ENOSPC || errno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      done += static_cast<ULONG>(put);
    }
    return S_OK;
  }

  HRESULT Size(ULONGLONG* size) override {
    std::lock_guard lock(lock_);
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    struct stat status {};
    if (fstat(descriptor_, &status) != 0) return FromErrno(errno);
    *size = static_cast<ULONGLONG>(status.st_size);
    return S_OK;
  }

  HRESULT Resize(ULONGLONG size) override {
    std::lock_guard lock(lock_);
    HRESULT hr = CheckWritable();
    if (FAILED(hr)) return hr;
    // The cast keeps the value because Stream::SetSize refuses sizes above kMaxPosition, the
    // largest signed 64-bit number.
    if (ftruncate(descriptor_, static_cast<off_t>(size)) != 0) return FromErrno(errno);
    return S_OK;
  }

  HRESULT Commit() override {
    std::lock_guard lock(lock_);
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    // A failed Publish leaves place_ at kTemporary, so Commit can be called again, and the final
    // Release makes one more attempt.
    return place_ == Place::kTemporary ? Publish() : S_OK;
  }

  HRESULT Revert() override {
    std::lock_guard lock(lock_);
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    // A file written in place keeps what was written, as a direct-mode stream does.
    if (place_ == Place::kInPlace) return S_OK;
    // The descriptor stays open until destruction, but kReverted keeps the other calls off it and
    // keeps the destructor from publishing.
    unlink(temporary_path_.c_str());
    place_ = Place::kReverted;
    return S_OK;
  }

  // File to file, the kernel moves the bytes (copy_file_range), as `cp` does.
  HRESULT CopyInto(ULONGLONG offset, StreamBytes& target, ULONGLONG to_offset, ULONGLONG cb,
                   ULONGLONG* copied) override {
    *copied = 0;
    auto* to = dynamic_cast<FileBytes*>(&target);
    // The same bytes on both sides, as with a clone, are left to the buffer path; locking one
    // mutex twice below would deadlock.
    if (to == nullptr || to == this) return S_FALSE;
    // Both locks are taken together with deadlock avoidance, so two threads copying between the
    // same files in opposite directions cannot block each other.
    std::scoped_lock lock(lock_, to->lock_);
    // S_FALSE rather than an error: the buffer path then meets the same obstacle in ReadAt or
    // WriteAt, which reports the fitting code.
    if (place_ == Place::kReverted || (mode_ & 3) == STGM_WRITE) return S_FALSE;
    if (FAILED(to->CheckWritable())) return S_FALSE;
    auto from_offset = static_cast<off_t>(offset);
    auto into_offset = static_cast<off_t>(to_offset);
    while (*copied < cb) {
      // The kernel advances both offset variables itself, so each round continues where the last
      // ended. If every request is met in full, 2.5 GiB goes in rounds of 1 GiB, 1 GiB and 0.5
      // GiB.
      const ssize_t moved =
          copy_file_range(descriptor_, &from_offset, to->descriptor_, &into_offset,
                          static_cast<size_t>(std::min<ULONGLONG>(cb - *copied, kKernelCopy)), 0);
      if (moved < 0 && errno == EINTR) continue;
      // A file system that cannot copy between these files says so before the first byte.
      if (moved < 0 && *copied == 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        return S_FALSE;
      // Once bytes have moved, a failure is final and is not turned into S_FALSE. *copied still
      // holds the progress, by which Stream::CopyTo moves both pointers.
      if (moved < 0) return errno == ENOSPC || errno == EDQUOT ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      // The source ended before cb bytes, which counts as success with a smaller count.
      if (moved == 0) break;
      *copied += static_cast<ULONGLONG>(moved);
    }
    return S_OK;
  }

  HRESULT Describe(STATSTG* stat, DWORD flags) override {
    std::lock_guard lock(lock_);
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    struct stat status {};
    // Done before the name is allocated, so that a failure here leaves no memory behind.
    if (fstat(descriptor_, &status) != 0) return FromErrno(errno);
    if ((flags & STATFLAG_NONAME) == 0) {
      // The terminating null is included: "a.txt" takes 6 units of 2 bytes, 12 in all.
      size_t bytes = (name_.size() + 1) * sizeof(WCHAR);
      stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (stat->pwcsName == nullptr) return STG_E_INSUFFICIENTMEMORY;
      std::memcpy(stat->pwcsName, name_.c_str(), bytes);
    }
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(status.st_size);
    stat->mtime = ToFileTime(status.st_mtim);
    stat->ctime = ToFileTime(status.st_ctim);  // the nearest to a creation time POSIX keeps
    stat->atime = ToFileTime(status.st_atim);
    stat->grfMode = mode_;
    return S_OK;
  }

 private:
  // Called with lock_ held, since it reads place_; CopyInto calls it on the target while holding
  // both locks.
  HRESULT CheckWritable() const {
    if (place_ == Place::kReverted) return STG_E_REVERTED;
    if ((mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    return S_OK;
  }

  // Puts the new file under its own name; after that it is written in place.
  HRESULT Publish() {
    // Both calls switch the name in one step. Under STGM_CREATE an existing file is replaced;
    // otherwise RENAME_NOREPLACE makes the kernel refuse with EEXIST, which also catches a file
    // that appeared after the check in OpenFileBytes.
    int moved = replace_ ? rename(temporary_path_.c_str(), path_.c_str())
                         : renameat2(AT_FDCWD, temporary_path_.c_str(), AT_FDCWD, path_.c_str(),
                                     RENAME_NOREPLACE);
    // place_ is unchanged on failure, which is how the destructor knows the temporary file still
    // has to go.
    if (moved != 0) return FromErrno(errno);
    place_ = Place::kInPlace;
    return S_OK;
  }

  // Guards place_ and holds it steady for the length of each file call, so a Revert cannot fall in
  // the middle of a write.
  std::mutex lock_;
  const int descriptor_;
  const DWORD mode_;
  const std::u16string name_;
  const std::string path_;
  const std::string temporary_path_;
  const bool replace_;
  // Declared after temporary_path_ because its initializer reads that member, and members are
  // initialized in declaration order.
  Place place_;
};

// Holds only the seek pointer and its lock; content, size and publishing are passed on to the
// shared StreamBytes. Where both locks are needed, the stream's is taken first and that of the
// bytes inside it.
class Stream final : public platform::ComObject<IStream, ISequentialStream> {
 public:
  Stream(std::shared_ptr<StreamBytes> bytes, ULONGLONG position)
      : bytes_(std::move(bytes)), position_(position) {}

  // ISequentialStream
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    // A null buffer is accepted when cb is 0.
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(lock_);
    ULONG read = 0;
    HRESULT hr = bytes_->ReadAt(position_, pv, cb, &read);
    // Also done when ReadAt failed, so the pointer agrees with the count reported to the caller.
    position_ += read;
    if (pcbRead != nullptr) *pcbRead = read;
    return hr;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(lock_);
    // position_ never exceeds kMaxPosition and cb has 32 bits, so the unsigned sum cannot wrap
    // before it is compared.
    if (position_ + cb > kMaxPosition) return STG_E_MEDIUMFULL;
    HRESULT hr = bytes_->WriteAt(position_, pv, cb);
    if (FAILED(hr)) return hr;
    position_ += cb;
    if (pcbWritten != nullptr) *pcbWritten = cb;
    return S_OK;
  }

  // IStream
  HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
    std::lock_guard lock(lock_);
    LONGLONG from = 0;
    if (dwOrigin == STREAM_SEEK_CUR) {
      from = static_cast<LONGLONG>(position_);
    } else if (dwOrigin == STREAM_SEEK_END) {
      ULONGLONG size = 0;
      HRESULT hr = bytes_->Size(&size);
      if (FAILED(hr)) return hr;
      from = static_cast<LONGLONG>(size);
    } else if (dwOrigin != STREAM_SEEK_SET) {
      return STG_E_INVALIDFUNCTION;
    }
    LONGLONG to = 0;
    // The target is worked out in `to` first, so a refused move leaves position_ alone. From
    // position 100 a move of -30 gives 70, while -101 gives -1 and is refused.
    if (__builtin_add_overflow(from, dlibMove.QuadPart, &to) || to < 0)
      return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(to);
    if (plibNewPosition != nullptr) plibNewPosition->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
    if (libNewSize.QuadPart > kMaxPosition) return STG_E_INVALIDFUNCTION;
    // The stream's lock is not needed, as the seek pointer stays put, even when it now lies past
    // the end.
    return bytes_->Resize(libNewSize.QuadPart);
  }

  HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override {
    if (pcbRead != nullptr) pcbRead->QuadPart = 0;
    if (pcbWritten != nullptr) pcbWritten->QuadPart = 0;
    if (pstm == nullptr) return STG_E_INVALIDPOINTER;
    // Only another Stream exposes its bytes for a direct copy; a foreign IStream, or this very
    // stream, goes through the buffer. Excluding `this` also avoids locking one mutex twice.
    if (auto* target = dynamic_cast<Stream*>(pstm); target != nullptr && target != this) {
      std::scoped_lock lock(lock_, target->lock_);
      ULONGLONG copied = 0;
      HRESULT hr =
          bytes_->CopyInto(position_, *target->bytes_, target->position_, cb.QuadPart, &copied);
      position_ += copied;
      target->position_ += copied;
      if (pcbRead != nullptr) pcbRead->QuadPart = copied;
      if (pcbWritten != nullptr) pcbWritten->QuadPart = copied;
      // S_FALSE comes with nothing copied, so the buffer path starts from unmoved pointers and
      // zero counts. The locks are released at the end of this block, which matters because Read
      // and Write take them again.
      if (hr != S_FALSE) return hr;
    }
    return CopyThroughBuffer(pstm, cb.QuadPart, pcbRead, pcbWritten);
  }

  HRESULT Commit(DWORD) override { return bytes_->Commit(); }
  HRESULT Revert() override { return bytes_->Revert(); }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override {
    if (pstatstg == nullptr) return STG_E_INVALIDPOINTER;
    *pstatstg = {};
    // STATFLAG_NOOPEN is accepted but changes nothing; any other bit, such as 4, is refused, with
    // the structure already zeroed.
    if ((grfStatFlag & ~(STATFLAG_NONAME | STATFLAG_NOOPEN)) != 0) return STG_E_INVALIDFLAG;
    pstatstg->type = STGTY_STREAM;
    HRESULT hr = bytes_->Describe(pstatstg, grfStatFlag);
    if (FAILED(hr)) {
      // A caller need not free anything after a failed Stat, so a name that was already allocated
      // is released here.
      CoTaskMemFree(pstatstg->pwcsName);
      *pstatstg = {};
    }
    return hr;
  }

  HRESULT Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    // Keeps the copied position from being read while another thread moves it; afterwards the two
    // pointers are independent.
    std::lock_guard lock(lock_);
    *ppstm = new (std::nothrow) Stream(bytes_, position_);
    return *ppstm != nullptr ? S_OK : STG_E_INSUFFICIENTMEMORY;
  }

 private:
  // Private, so outside code cannot delete a stream and has to go through Release.
  ~Stream() override = default;

  HRESULT CopyThroughBuffer(IStream* pstm, ULONGLONG cb, ULARGE_INTEGER* pcbRead,
                            ULARGE_INTEGER* pcbWritten) {
    // Never larger than 1 MiB, so a caller may pass a huge cb to mean "to the end"; the loop stops
    // at the first read of 0 bytes. A cb of 2.5 MiB takes rounds of 1, 1 and 0.5 MiB.
    std::vector<BYTE> buffer(static_cast<size_t>(std::min<ULONGLONG>(cb, kCopyChunk)));
    for (ULONGLONG left = cb; left > 0;) {
      ULONG read = 0;
      HRESULT hr =
          Read(buffer.data(), static_cast<ULONG>(std::min<ULONGLONG>(left, kCopyChunk)), &read);
      if (FAILED(hr)) return hr;
      if (read == 0) break;
      if (pcbRead != nullptr) pcbRead->QuadPart += read;
      ULONG written = 0;
      hr = pstm->Write(buffer.data(), read, &written);
      // Counted before the result is checked, so that the totals hold on failure too. Bytes read
      // but not written show as a difference between the two counts.
      if (pcbWritten != nullptr) pcbWritten->QuadPart += written;
      if (FAILED(hr)) return hr;
      left -= read;
    }
    return S_OK;
  }

  const std::shared_ptr<StreamBytes> bytes_;
  std::mutex lock_;  // over the seek pointer, which a read or write moves
  ULONGLONG position_;
};

// A name in `folder` that no other file has, created with O_EXCL.
int CreateTemporaryFile(const std::string& folder, int flags, mode_t mode, std::string* path) {
  // The process id separates processes and the counter separates calls within one, across threads
  // as well.
  static std::atomic<unsigned> counter{0};
  for (;;) {
    *path = folder + "/.partial-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    int descriptor = open(path->c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // A name already taken, perhaps left by an earlier process with the same id, only leads to the
    // next number; any other error goes back as -1 with errno set.
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
}

// ENOENT names the folder when the folder is what is missing.
HRESULT FromOpenErrno(int error, const std::string& path) {
  struct stat status {};
  // The error arrives as an argument because this stat call may overwrite errno.
  if (error == ENOENT && stat(FolderOf(path).c_str(), &status) != 0)
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  return FromErrno(error);
}

HRESULT OpenFileBytes(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, bool create,
                      std::shared_ptr<StreamBytes>* bytes) {
  std::u16string windows_path(pszFile);
  std::optional<std::string> path = platform::WindowsToPosixPath(windows_path);
  if (!path || path->empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  std::u16string name(PathFindFileNameW(windows_path.c_str()));
  DWORD access = grfMode & 3;
  int access_flags = access == STGM_READ ? O_RDONLY : access == STGM_WRITE ? O_WRONLY : O_RDWR;

  // Not the same as `create`: fCreate without STGM_CREATE makes a new file but must not replace
  // one.
  bool replace = (grfMode & STGM_CREATE) != 0;
  int descriptor = -1;
  std::string temporary_path;
  struct stat status {};
  if (!create) {
    descriptor = open(path->c_str(), access_flags | O_CLOEXEC);
    if (descriptor < 0) return FromOpenErrno(errno, *path);
    // A folder can be opened for reading, so it has to be recognized here; opening one for writing
    // already fails with EISDIR.
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
      close(descriptor);
      return E_ACCESSDENIED;
    }
  } else {
    // lstat looks at a symbolic link itself, so even a dangling one counts as existing, and
    // publishing replaces the link and not what it points to. This check only reports early;
    // Publish settles the matter.
    if (lstat(path->c_str(), &status) == 0) {
      if (!replace) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
      if (S_ISDIR(status.st_mode)) return E_ACCESSDENIED;
    }
    // The permissions bind later opens, so a file created as 0444 can still be written through
    // this descriptor. The process's umask narrows them further.
    mode_t mode = (dwAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    // Placed in the target's own folder because rename cannot cross file systems.
    descriptor = CreateTemporaryFile(FolderOf(*path), access_flags, mode, &temporary_path);
    if (descriptor < 0) return FromOpenErrno(errno, *path);
  }
  FileBytes* file = new (std::nothrow)
      FileBytes(descriptor, grfMode, std::move(name), *path, temporary_path, replace);
  if (file == nullptr) {
    if (!temporary_path.empty()) unlink(temporary_path.c_str());
    close(descriptor);
    return E_OUTOFMEMORY;
  }
  // From here the shared pointer owns the descriptor and the temporary file, and cleans up both
  // through ~FileBytes.
  bytes->reset(file);
  return S_OK;
}

}  // namespace

IStream* SHCreateMemStream(const BYTE* pInit, UINT cbInit) {
  try {
    std::vector<BYTE> bytes;
    // With a null pInit, cbInit is ignored and the stream starts empty.
    if (pInit != nullptr) bytes.assign(pInit, pInit + cbInit);
    return new Stream(std::make_shared<MemoryBytes>(std::move(bytes)), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HRESULT SHCreateStreamOnFileEx(LPCWSTR pszFile, DWORD grfMode, DWORD dwAttributes, BOOL fCreate,
                               IStream* pstmTemplate, IStream** ppstm) {
  if (ppstm == nullptr) return E_INVALIDARG;
  *ppstm = nullptr;
  if (pszFile == nullptr || pstmTemplate != nullptr) return E_INVALIDARG;
  bool create = (grfMode & STGM_CREATE) != 0 || fCreate;
  // These checks come before anything is opened, so a refused call leaves no file behind. An
  // access value of 3 names no mode, and 0x1000 (create, read) is refused where 0x1001 (create,
  // write) passes.
  if ((grfMode & 3) == 3 || (grfMode & (STGM_TRANSACTED | STGM_CONVERT | STGM_DELETEONRELEASE)) ||
      (create && (grfMode & 3) == STGM_READ))
    return STG_E_INVALIDFLAG;
  std::shared_ptr<StreamBytes> bytes;
  HRESULT hr = OpenFileBytes(pszFile, grfMode, dwAttributes, create, &bytes);
  if (FAILED(hr)) return hr;
  *ppstm = new (std::nothrow) Stream(std::move(bytes), 0);
  return *ppstm != nullptr ? S_OK : E_OUTOFMEMORY;
}
