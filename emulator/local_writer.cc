// Local files and folders written from a transfer.
#include "emulator/local_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/path.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// How much is read and written at a time.
constexpr ULONG kChunk = 1 << 20;

std::string Megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// The names of a relative path, when each is one plain name.
std::optional<std::vector<std::u16string>> PlainNames(const std::u16string& relative) {
  std::vector<std::u16string> names;
  size_t start = 0;
  for (;;) {
    const size_t end = relative.find(u'\\', start);
    std::u16string name = relative.substr(start, end - start);
    if (name.empty() || name == u"." || name == u".." ||
        name.find_first_of(u"/:") != std::u16string::npos)
      return std::nullopt;
    for (char16_t c : name) {
      if (c < 0x20) return std::nullopt;
    }
    names.push_back(std::move(name));
    if (end == std::u16string::npos) return names;
    start = end + 1;
  }
}

timespec ToTimespec(const FILETIME& time) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;
  const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  return {static_cast<time_t>(ticks / 10'000'000) - kSecondsFrom1601To1970,
          static_cast<long>(ticks % 10'000'000) * 100};
}

}  // namespace

Progress::Progress(std::ostream* terminal, std::uint64_t files, std::uint64_t bytes)
    : terminal_(terminal), total_files_(files), total_bytes_(bytes) {}

Progress::~Progress() {
  if (shown_) *terminal_ << "\r\x1b[K" << std::flush;
}

void Progress::Add(std::uint64_t files, std::uint64_t bytes) {
  files_ += files;
  bytes_ += bytes;
  Draw(false);
}

void Progress::Draw(bool now) {
  if (terminal_ == nullptr) return;
  const auto time = std::chrono::steady_clock::now();
  if (!now && shown_ && time - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = time;
  shown_ = true;
  constexpr int kWidth = 20;
  const int done = total_bytes_ == 0
                       ? kWidth
                       : static_cast<int>(kWidth * std::min(bytes_, total_bytes_) / total_bytes_);
  *terminal_ << "\r[" << std::string(done, '#') << std::string(kWidth - done, '.') << "] " << files_
             << " of " << total_files_ << " files, " << Megabytes(bytes_) << " of "
             << Megabytes(total_bytes_) << "\x1b[K" << std::flush;
}

Failure LocalWriter::PathOf(const std::u16string& relative, fs::path& path) const {
  std::optional<std::vector<std::u16string>> names = PlainNames(relative);
  if (!names)
    return Failure(E_ACCESSDENIED, u"\"" + relative + u"\" would be written outside " +
                                       platform::Utf8ToUtf16(folder_.string()));
  path = folder_;
  for (const std::u16string& name : *names) path /= platform::Utf16ToUtf8(name);
  return {};
}

Failure LocalWriter::MakeFolder(const std::u16string& relative) {
  fs::path path;
  if (Failure failure = PathOf(relative, path)) return failure;
  fs::path walked = folder_;
  for (const fs::path& name : path.lexically_relative(folder_)) {
    walked /= name;
    struct stat status {};
    if (lstat(walked.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode))
        return Failure(HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS),
                       platform::Utf8ToUtf16(walked.string()) + u" is there and not a folder");
      continue;
    }
    // Another of the copy's threads may have made it meanwhile.
    if (mkdir(walked.c_str(), 0777) != 0 &&
        !(errno == EEXIST && lstat(walked.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
      return Failure(E_ACCESSDENIED,
                     u"cannot make the folder " + platform::Utf8ToUtf16(walked.string()));
  }
  return {};
}

Failure LocalWriter::WriteFile(const std::u16string& relative, ISequentialStream* from) {
  fs::path path;
  if (Failure failure = PathOf(relative, path)) return failure;
  if (const size_t slash = relative.rfind(u'\\'); slash != std::u16string::npos) {
    if (Failure failure = MakeFolder(relative.substr(0, slash))) return failure;
  }
  const std::u16string windows_path = platform::PosixToWindowsPath(path.string());
  ComPtr<IStream> to;
  HRESULT hr =
      SHCreateStreamOnFileEx(windows_path.c_str(), STGM_WRITE | STGM_CREATE, FILE_ATTRIBUTE_NORMAL,
                             FALSE, nullptr, to.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return Failure(hr, u"cannot write " + windows_path, "SHCreateStreamOnFileEx");
  // A whole stream copies itself (file to file, without the bytes passing through here);
  // anything else is read into a buffer.
  ComPtr<IStream> whole;
  from->QueryInterface(IID_PPV_ARGS(whole.ReleaseAndGetAddressOf()));  // null when it is none
  std::vector<BYTE> buffer(whole ? 0 : kChunk);
  for (;;) {
    ULONG read = 0;
    if (whole) {
      ULARGE_INTEGER asked{}, copied{}, written{};
      asked.QuadPart = kChunk;
      hr = whole->CopyTo(to.Get(), asked, &copied, &written);
      read = static_cast<ULONG>(copied.QuadPart);
      if (SUCCEEDED(hr) && written.QuadPart != copied.QuadPart) hr = STG_E_WRITEFAULT;
    } else {
      hr = from->Read(buffer.data(), kChunk, &read);
      if (SUCCEEDED(hr) && read > 0) hr = to->Write(buffer.data(), read, nullptr);
    }
    if (FAILED(hr) || read == 0) break;
    Count(0, read);
  }
  if (FAILED(hr)) {
    to->Revert();
    return Failure(hr, u"copying " + relative + u" failed; it was not written");
  }
  hr = to->Commit(STGC_DEFAULT);
  if (FAILED(hr))
    return Failure(hr, u"cannot put " + windows_path + u" in place", "IStream::Commit");
  Count(1, 0);
  return {};
}

void LocalWriter::Count(std::uint64_t files, std::uint64_t bytes) {
  std::lock_guard lock(counting_);
  transferred_.files += files;
  transferred_.bytes += bytes;
  progress_.Add(files, bytes);
}

Failure LocalWriter::SetTimes(const std::u16string& relative, const FILETIME* written,
                              const FILETIME* accessed) {
  fs::path path;
  if (Failure failure = PathOf(relative, path)) return failure;
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (accessed != nullptr) times[0] = ToTimespec(*accessed);
  if (written != nullptr) times[1] = ToTimespec(*written);
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return Failure(E_ACCESSDENIED,
                   u"cannot set the times of " + platform::Utf8ToUtf16(path.string()));
  return {};
}

}  // namespace emulator
