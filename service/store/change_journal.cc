/*
 * Writes, reads back and carries out the undo steps of a change. Append opens the file with the
 * first step and keeps the descriptor in `fd_`; a negative `fd_` is how it knows that a change is
 * only starting. Discard closes the descriptor and deletes the file, so the next Append begins a
 * new journal. Read goes by the path and not by `fd_`, so a newly made object can read what an
 * earlier process left. It returns the steps oldest first, and the caller runs them backwards.
 */
#include "service/store/change_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/fault_injection.h"
#include "service/store/disk.h"

namespace service {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "tarn-change";
// The order must match the values of UndoStep::Kind: Append indexes this table by kind, and Read
// turns a position back into a kind.
constexpr std::string_view kKindWords[] = {"remove", "rename", "replace"};

// Hex keeps spaces and line breaks in a name from splitting a journal line: "a b" becomes
// "612062".
std::string Hex(const fs::path& path) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : path.native()) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

// Takes the lower-case digits that Hex writes: "7a" is 7 << 4 | 10 = 122, the letter z. Empty text
// gives an empty path, which Read relies on for "remove" lines.
std::optional<fs::path> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    bytes += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
  }
  return fs::path(bytes);
}

// Writes all of `text` and flushes it to the disk.
bool WriteDurably(int fd, std::string_view text) {
  // One write may take only part of the text, so the rest is tried again until nothing is left.
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return fdatasync(fd) == 0;
}

}  // namespace

void UndoStep::Run() const {
  switch (kind) {
    case Kind::kRemove:
      (void)disk::RemoveTree(path);
      return;
    case Kind::kRename:
      (void)disk::Rename(path, to);
      return;
    case Kind::kReplace: {
      std::error_code ignored;
      // Unlike disk::Rename, this replaces a file already at `to`; the error_code overload keeps a
      // failure from throwing.
      fs::rename(path, to, ignored);
      return;
    }
  }
}

ChangeJournal::ChangeJournal(const fs::path& root)
    : root_(root), file_(root / ".tarn" / "journal") {}

Status ChangeJournal::Append(std::int64_t serial, const UndoStep& undo) {
  int injected = 0;
  if (platform::fault::Fails(platform::fault::Layer::kFile, &injected)) {
    return Status(StatusCode::kIoError, "Could not write the change journal '" + file_.string() +
                                            "': " + std::strerror(injected) + ".");
  }
  std::string line;
  if (fd_ < 0) {
    fd_ = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      return Status(StatusCode::kIoError, "Could not start the change journal '" + file_.string() +
                                              "': " + std::strerror(errno) + ".");
    }
    // The header goes out in the same WriteDurably call as the first step.
    line = std::string(kHeader) + " " + std::to_string(serial) + "\n";
  }
  // With the root /w, renaming /w/b back to /w/a is written as "rename 62 61".
  line += std::string(kKindWords[static_cast<int>(undo.kind)]) + " " +
          Hex(undo.path.lexically_relative(root_));
  if (undo.kind != UndoStep::Kind::kRemove) line += " " + Hex(undo.to.lexically_relative(root_));
  line += "\n";
  if (!WriteDurably(fd_, line)) {
    return Status(StatusCode::kIoError, "Could not write the change journal '" + file_.string() +
                                            "': " + std::strerror(errno) + ".");
  }
  return Status();
}

void ChangeJournal::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  unlink(file_.c_str());
}

std::optional<ChangeJournal::CutOff> ChangeJournal::Read() const {
  std::ifstream in(file_, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Without any newline rfind gives npos, and npos + 1 is 0, so the text becomes empty. A missing
  // file ends the same way, as nullopt.
  std::istringstream lines(text.substr(0, text.rfind('\n') + 1));  // a line cut short: never made
  std::string line;
  std::string word;
  CutOff cut_off;
  if (!std::getline(lines, line)) return std::nullopt;
  std::istringstream header(line);
  if (!(header >> word >> cut_off.serial) || word != kHeader) return std::nullopt;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string path, to;
    fields >> word >> path >> to;
    const auto kind = std::find(std::begin(kKindWords), std::end(kKindWords), word);
    const std::optional<fs::path> from_path = FromHex(path), to_path = FromHex(to);
    // An unreadable line is skipped alone; the steps around it still count.
    if (kind == std::end(kKindWords) || !from_path || !to_path) continue;
    UndoStep step{
        static_cast<UndoStep::Kind>(kind - std::begin(kKindWords)), root_ / *from_path, {}};
    if (step.kind != UndoStep::Kind::kRemove) step.to = root_ / *to_path;
    cut_off.steps.push_back(std::move(step));
  }
  return cut_off;
}

}  // namespace service
