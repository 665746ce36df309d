/*
 * Checks the memory streams of SHCreateMemStream and the file streams of SHCreateStreamOnFileEx
 * through IStream. The memory tests need nothing but the stream; the file tests share a fixture
 * that puts files in a scratch folder, opens them by Windows path and reads the results back with
 * the standard library, past the stream. Much of what they check is when bytes appear under the
 * file's name: at once in an existing file opened in place, but only at Commit or the last release
 * in a new or replaced one. The order of Write, Commit, Reset and the look at the disk is
 * therefore part of each test.
 */
#include "platform/stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/com_memory.h"
#include "platform/file_attributes.h"
#include "platform/path.h"

namespace {

namespace fs = std::filesystem;

LARGE_INTEGER Offset(LONGLONG value) {
  LARGE_INTEGER offset;
  offset.QuadPart = value;
  return offset;
}

ULARGE_INTEGER Size(ULONGLONG value) {
  ULARGE_INTEGER size;
  size.QuadPart = value;
  return size;
}

// Reads from the stream's current pointer, so callers seek to the start first when they want
// everything. A count of zero ends the loop, whether the stream reports the end as S_OK or
// S_FALSE; a failed read ends it too and just leaves the text short.
std::string ReadAll(IStream* stream) {
  std::string text;
  char buffer[7];  // small, so that reads end mid-stream
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
    text.append(buffer, read);
  return text;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty text also shows that
// the file exists.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A folder of its own per test, removed after it.
class FileStream : public ::testing::Test {
 protected:
  // The process id keeps test programs running at the same time out of each other's folders.
  FileStream()
      : folder_(fs::temp_directory_path() /
                ("tarn-stream-test-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(folder_);
  }
  ~FileStream() override {
    // Emptying a folder takes the right to write and search it, so the owner gets it back before
    // the removal.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }

  fs::path At(const std::string& name) const { return folder_ / name; }
  std::u16string Windows(const std::string& name) const {
    return platform::PosixToWindowsPath(At(name).string());
  }
  // The temporary ofstream closes at the end of the statement, so the text is in the file when Put
  // returns. A file already there is truncated.
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream(At(name), std::ios::binary) << text;
  }
  // The result goes out through `hr` because ASSERT macros need a function returning void; the
  // caller asserts instead.
  ComPtr<IStream> Open(const std::string& name, DWORD mode, BOOL create, HRESULT* hr) const {
    ComPtr<IStream> stream;
    *hr = SHCreateStreamOnFileEx(Windows(name).c_str(), mode, 0, create, nullptr,
                                 stream.ReleaseAndGetAddressOf());
    return stream;
  }
  // Counts whatever is in the folder, temporary files under unknown names included, which is how
  // the tests notice leftovers.
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  const fs::path folder_;
};

TEST(MemoryStream, ReadsWritesAndSeeksOverItsBytes) {
  const BYTE initial[] = {'a', 'b', 'c'};
  ComPtr<IStream> stream;
  // Attach takes over the reference that the function returns, without adding another.
  stream.Attach(SHCreateMemStream(initial, sizeof initial));
  ASSERT_TRUE(stream);
  EXPECT_EQ(ReadAll(stream.Get()), "abc");

  // A write past the end after a seek leaves zeros in the gap.
  ULARGE_INTEGER position{};
  // The end is 3, so the pointer goes to 5, and the byte written there makes the stream 6 long.
  ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_END, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 5u);
  ULONG written = 0;
  ASSERT_EQ(stream->Write("z", 1, &written), S_OK);
  EXPECT_EQ(written, 1u);
  ASSERT_EQ(stream->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  // The length is given because a plain literal would end at the first zero.
  EXPECT_EQ(ReadAll(stream.Get()), std::string("abc\0\0z", 6));

  // Before the start is refused and the pointer stays.
  EXPECT_EQ(stream->Seek(Offset(-7), STREAM_SEEK_CUR, &position), STG_E_INVALIDFUNCTION);
  // The pointer stood at 6, so the seek by -7 would have led to -1. Moving by 0 from the current
  // position only asks where it is.
  EXPECT_EQ(stream->Seek(Offset(0), STREAM_SEEK_CUR, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 6u);
  // 3 is the first value after STREAM_SEEK_END, so it names no origin.
  EXPECT_EQ(stream->Seek(Offset(0), 3, nullptr), STG_E_INVALIDFUNCTION);

  // SetSize cuts, and the pointer beyond the end reads nothing.
  ASSERT_EQ(stream->SetSize(Size(2)), S_OK);
  // Starts at 9 so that the 0 expected below must have been stored by Read. The pointer is still
  // at 6, with only 2 bytes left in the stream.
  ULONG read = 9;
  char byte = 0;
  EXPECT_EQ(stream->Read(&byte, 1, &read), S_OK);
  EXPECT_EQ(read, 0u);

  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(stat.type, STGTY_STREAM);
  EXPECT_EQ(stat.cbSize.QuadPart, 2u);
  // A memory stream has no name to give, so there is nothing to free here, unlike with a file.
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stream->LockRegion(Size(0), Size(1), LOCK_WRITE), STG_E_INVALIDFUNCTION);
}

TEST(MemoryStream, CloneSharesTheBytesWithItsOwnPointer) {
  ComPtr<IStream> stream;
  stream.Attach(SHCreateMemStream(nullptr, 0));
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->Write("hello", 5, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  // Moves the clone only: the original stays at 5 and appends its "!". With a shared pointer, the
  // write would land on the "h" and give "!ello".
  ASSERT_EQ(clone->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(clone.Get()), "hello!");

  ComPtr<ISequentialStream> sequential;
  EXPECT_EQ(stream.As(&sequential), S_OK);
}

TEST(MemoryStream, CopyToMovesBothPointersAndCounts) {
  const std::string text(3 << 20, 'x');  // several chunks
  ComPtr<IStream> from;
  from.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<UINT>(text.size())));
  ComPtr<IStream> to;
  to.Attach(SHCreateMemStream(nullptr, 0));
  ULARGE_INTEGER read{}, written{};
  // The largest possible count asks for everything up to the end of the source.
  ASSERT_EQ(from->CopyTo(to.Get(), Size(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, text.size());
  EXPECT_EQ(written.QuadPart, text.size());
  // The copy left the target's pointer behind the last byte written, where there is nothing to
  // read.
  ASSERT_EQ(to->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  EXPECT_EQ(ReadAll(to.Get()), text);

  // A bounded copy stops at its count.
  ASSERT_EQ(from->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(from->CopyTo(to.Get(), Size(10), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 10u);
}

TEST_F(FileStream, ReadOnlyOpenReadsAReadOnlyFileAndNeverWrites) {
  Put("a.txt", "content");
  // Without write permission, an open that asked for more than reading would fail here, unless the
  // tests run as root.
  chmod(At("a.txt").c_str(), 0444);
  HRESULT hr = E_FAIL;
  ComPtr<IStream> stream = Open("a.txt", STGM_READ | STGM_SHARE_DENY_WRITE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(ReadAll(stream.Get()), "content");
  ULONG written = 9;
  EXPECT_EQ(stream->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(stream->SetSize(Size(0)), STG_E_ACCESSDENIED);
  // Releases the stream before looking at the file, so that a change made on release would show as
  // well.
  stream.Reset();
  EXPECT_EQ(FileText(At("a.txt")), "content");
}

TEST_F(FileStream, StatNamesTheFileWithItsSizeAndTimes) {
  Put("b.txt", "12345");
  HRESULT hr = E_FAIL;
  ComPtr<IStream> stream = Open("b.txt", STGM_READ, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(stat.pwcsName), u"b.txt");
  // The name is allocated for the caller, who frees it; the comparison above has already taken its
  // copy.
  CoTaskMemFree(stat.pwcsName);
  EXPECT_EQ(stat.cbSize.QuadPart, 5u);
  EXPECT_EQ(stat.grfMode, STGM_READ);
  // Some time this century.
  EXPECT_GT(stat.mtime.dwHighDateTime, 0x01BF53EBu);
  // `stat` still holds the freed pointer, so the null expected next must come from this call.
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.pwcsName, nullptr);
  EXPECT_EQ(stream->Stat(&stat, 0x80), STG_E_INVALIDFLAG);
}

TEST_F(FileStream, ExistingFileIsWrittenInPlace) {
  Put("c.txt", "abcdef");
  HRESULT hr = E_FAIL;
  ComPtr<IStream> stream = Open("c.txt", STGM_READWRITE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(stream->Seek(Offset(2), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(stream->Write("XY", 2, nullptr), S_OK);
  // The stream is still open and uncommitted, so the write itself must have reached the file.
  EXPECT_EQ(FileText(At("c.txt")), "abXYef");
  EXPECT_EQ(stream->Revert(), S_OK);  // in place there is nothing to take back
  EXPECT_EQ(FileText(At("c.txt")), "abXYef");
}

TEST_F(FileStream, NewFileAppearsWhole) {
  HRESULT hr = E_FAIL;
  ComPtr<IStream> stream = Open("new.txt", STGM_WRITE | STGM_CREATE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(stream->Write("half", 4, nullptr), S_OK);
  // Until Commit, the bytes are kept somewhere other than under the final name.
  EXPECT_FALSE(fs::exists(At("new.txt")));
  ASSERT_EQ(stream->Write(" and whole", 10, nullptr), S_OK);
  char byte;
  EXPECT_EQ(stream->Read(&byte, 1, nullptr), STG_E_ACCESSDENIED);
  ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(FileText(At("new.txt")), "half and whole");
  // Written in place from then on.
  ASSERT_EQ(stream->Write("!", 1, nullptr), S_OK);
  stream.Reset();
  EXPECT_EQ(FileText(At("new.txt")), "half and whole!");
  // Whatever held the bytes before Commit is gone too.
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(FileStream, FinalReleasePublishesAndRevertDiscards) {
  HRESULT hr = E_FAIL;
  Put("replaced.txt", "old");
  ComPtr<IStream> stream = Open("replaced.txt", STGM_READWRITE | STGM_CREATE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(stream->Write("new", 3, nullptr), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(stream->Clone(clone.ReleaseAndGetAddressOf()), S_OK);
  // Drops one of two holders; publishing waits for the last one.
  stream.Reset();
  EXPECT_EQ(FileText(At("replaced.txt")), "old");  // the clone still holds it
  clone.Reset();
  EXPECT_EQ(FileText(At("replaced.txt")), "new");

  // The `create` argument asks for a new file here, where the stream above used STGM_CREATE to
  // replace one.
  stream = Open("abandoned.txt", STGM_WRITE, TRUE, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(stream->Write("half", 4, nullptr), S_OK);
  ASSERT_EQ(stream->Revert(), S_OK);
  EXPECT_EQ(stream->Write("more", 4, nullptr), STG_E_REVERTED);
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), STG_E_REVERTED);
  // The release after Revert must not publish the half-written text.
  stream.Reset();
  EXPECT_FALSE(fs::exists(At("abandoned.txt")));
  EXPECT_EQ(Entries(), 1u);
}

// File to file the kernel copies; the pointers, the counts and a bound behave as through memory,
// and a source opened for writing only is refused as a read of it is.
TEST_F(FileStream, CopyToAnotherFileMovesTheBytesFromBothPointers) {
  std::string text(3 << 20, '\0');  // several chunks
  // The term i * 7 alone repeats every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256
  // is 1, and a chunk copied from the wrong place shows.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + i / 251);
  Put("from.bin", text);
  HRESULT hr = E_FAIL;
  ComPtr<IStream> from = Open("from.bin", STGM_READ, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  ComPtr<IStream> to = Open("to.bin", STGM_WRITE | STGM_CREATE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  // Puts the target's pointer at 2 and, with the seek below, the source's at 5, so a copy that
  // started at either file's beginning would fail.
  ASSERT_EQ(to->Write("ab", 2, nullptr), S_OK);
  ASSERT_EQ(from->Seek(Offset(5), STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER read{}, written{};
  ASSERT_EQ(from->CopyTo(to.Get(), Size(~0ull), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, text.size() - 5);
  EXPECT_EQ(written.QuadPart, text.size() - 5);
  ASSERT_EQ(from->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(from->CopyTo(to.Get(), Size(3), &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 3u);
  ASSERT_EQ(to->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(FileText(At("to.bin")), "ab" + text.substr(5) + text.substr(0, 3));

  ComPtr<IStream> write_only = Open("to.bin", STGM_WRITE, FALSE, &hr);
  ASSERT_EQ(hr, S_OK);
  // `read` still holds 3 from the last copy, so the refused call has to clear it.
  EXPECT_EQ(write_only->CopyTo(from.Get(), Size(1), &read, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(read.QuadPart, 0u);
}

TEST_F(FileStream, NewFileNeverReplacesOneThatAppearedMeanwhile) {
  HRESULT hr = E_FAIL;
  ComPtr<IStream> stream = Open("race.txt", STGM_WRITE, TRUE, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(stream->Write("mine", 4, nullptr), S_OK);
  // The name was free when the stream was opened, so only Commit can notice this file.
  Put("race.txt", "theirs");
  EXPECT_EQ(stream->Commit(STGC_DEFAULT), HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  // The release after the failed Commit must not replace the file either.
  stream.Reset();
  EXPECT_EQ(FileText(At("race.txt")), "theirs");
  EXPECT_EQ(Entries(), 1u);  // no temporary file left behind
}

TEST_F(FileStream, OpenFailuresSayWhy) {
  Put("here.txt", "x");
  fs::create_directory(At("folder"));
  // The target is relative to the link's own folder, so the link points to itself.
  fs::create_symlink("loop", At("loop"));
  struct Row {
    const char* name;
    std::string file;
    DWORD mode;
    BOOL create;
    HRESULT hr;
  } rows[] = {
      {"a missing file", "missing.txt", STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {"a missing folder", "nowhere/a.txt", STGM_READ, FALSE,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"a new file in a missing folder", "nowhere/a.txt", STGM_WRITE | STGM_CREATE, FALSE,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)},
      {"a folder", "folder", STGM_READ, FALSE, E_ACCESSDENIED},
      {"a folder replaced", "folder", STGM_WRITE | STGM_CREATE, FALSE, E_ACCESSDENIED},
      {"a new file that exists", "here.txt", STGM_WRITE, TRUE,
       HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
      {"a link round a circle", "loop", STGM_READ, FALSE,
       HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME)},
      {"creation without writing", "n.txt", STGM_READ | STGM_CREATE, FALSE, STG_E_INVALIDFLAG},
      {"an access of 3", "here.txt", 3, FALSE, STG_E_INVALIDFLAG},
      {"transacted", "here.txt", STGM_READ | STGM_TRANSACTED, FALSE, STG_E_INVALIDFLAG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts as a success so that each expected failure must come from the call.
    HRESULT hr = S_OK;
    ComPtr<IStream> stream = Open(row.file, row.mode, row.create, &hr);
    EXPECT_EQ(hr, row.hr);
    EXPECT_FALSE(stream);
  }
  // A value that is not null and is never followed, to show that a failing call clears the output.
  IStream* stream = reinterpret_cast<IStream*>(1);
  EXPECT_EQ(SHCreateStreamOnFileEx(u"C:\\a.txt", STGM_READ, 0, FALSE, nullptr, &stream),
            HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(SHCreateStreamOnFileEx(nullptr, STGM_READ, 0, FALSE, nullptr, &stream), E_INVALIDARG);
  // These are here.txt, folder and loop: no failed open left a file behind.
  EXPECT_EQ(Entries(), 3u);
}

TEST_F(FileStream, ReadOnlyAttributeMakesTheNewFileReadOnly) {
  ComPtr<IStream> stream;
  // Called directly because Open passes 0 for the attributes.
  ASSERT_EQ(SHCreateStreamOnFileEx(Windows("ro.txt").c_str(), STGM_WRITE | STGM_CREATE,
                                   FILE_ATTRIBUTE_READONLY, FALSE, nullptr,
                                   stream.ReleaseAndGetAddressOf()),
            S_OK);
  // The attribute does not stop the stream that creates the file from writing to it.
  ASSERT_EQ(stream->Write("x", 1, nullptr), S_OK);
  ASSERT_EQ(stream->Commit(STGC_DEFAULT), S_OK);
  EXPECT_EQ(GetFileAttributesW(Windows("ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
}

}  // namespace
