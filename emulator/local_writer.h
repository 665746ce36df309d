// Writing what comes out of the namespace into a local folder: files and folders by their
// relative names, each name checked to stay inside, files written whole or not at all, with
// their times, and the progress shown on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/namespace_session.h"
#include "platform/stream.h"

namespace emulator {

// What a transfer moved.
struct Transferred {
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  std::uint64_t bytes = 0;
  std::vector<std::u16string> names;  // the top-level items, as written or dropped
};

// "12 of 40 files, 3.5 MB of 10.0 MB" on one line of a terminal, redrawn at most ten times a
// second and cleared at the end; nothing when `terminal` is null.
class Progress {
 public:
  Progress(std::ostream* terminal, std::uint64_t files, std::uint64_t bytes);
  ~Progress();
  void Add(std::uint64_t files, std::uint64_t bytes);

 private:
  void Draw(bool now);

  std::ostream* terminal_;
  const std::uint64_t total_files_;
  const std::uint64_t total_bytes_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point drawn_;
  bool shown_ = false;
};

// WriteFile and SetTimes may be called from several threads at once, and MakeFolder beside
// them; the rest from one thread while no other uses the writer.
class LocalWriter {
 public:
  LocalWriter(std::filesystem::path folder, Progress& progress)
      : folder_(std::move(folder)), progress_(progress) {}

  // The local path of `relative` ("docs\\a.txt"), when each of its names is one plain name;
  // otherwise a failure that names it.
  Failure PathOf(const std::u16string& relative, std::filesystem::path& path) const;
  // Makes the folder `relative` and those above it, none of which may be a link or a file.
  Failure MakeFolder(const std::u16string& relative);
  // Writes `from`, read to its end, as the file `relative` (its folder made first): under a
  // temporary name until it is whole, so that a failure leaves no file of that name.
  Failure WriteFile(const std::u16string& relative, ISequentialStream* from);
  // Gives the file or folder `relative` its times (each kept where null).
  Failure SetTimes(const std::u16string& relative, const FILETIME* written,
                   const FILETIME* accessed);

  Transferred& transferred() { return transferred_; }

 private:
  void Count(std::uint64_t files, std::uint64_t bytes);

  const std::filesystem::path folder_;
  std::mutex counting_;  // over the two that follow, which every written file adds to
  Progress& progress_;
  Transferred transferred_;
};

}  // namespace emulator
