// The journal of the change in progress, `.tarn/journal`: how to undo each disk step a change is
// about to make, written and flushed before the step is made. A store cut off in the middle of a
// change (the process killed, the machine stopped) finds the journal when it next opens and
// undoes the steps, newest first, unless the change's database transaction had committed: each
// change has a serial of its own, which its transaction records in the database.
//
//   tarn-change SERIAL          the first line
//   remove PATH                 one line per step: remove the tree at PATH, or rename FROM
//   rename FROM TO              back to TO (failing if TO exists), or put FROM in the place
//   replace FROM TO             of TO
//
// Paths are relative to the workspace folder, their bytes in hex. Every undo is harmless when
// its step was never made (the paths it names then do not exist, or hold what they held), so a
// step cut off between its journal line and itself is undone as well. A last line cut short
// describes a step that was never made and is passed over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "service/store/status.h"

namespace service {

struct UndoStep {
  enum class Kind : std::uint8_t { kRemove = 0, kRename = 1, kReplace = 2 };

  static UndoStep Remove(std::filesystem::path path) {
    return {Kind::kRemove, std::move(path), {}};
  }
  static UndoStep Rename(std::filesystem::path from, std::filesystem::path to) {
    return {Kind::kRename, std::move(from), std::move(to)};
  }
  static UndoStep Replace(std::filesystem::path from, std::filesystem::path to) {
    return {Kind::kReplace, std::move(from), std::move(to)};
  }

  // Undoes the step; a failure is passed over, since what cannot be undone stays as it is.
  void Run() const;

  Kind kind;
  std::filesystem::path path;  // absolute
  std::filesystem::path to;    // absolute; empty for kRemove
};

class ChangeJournal {
 public:
  // The journal of the workspace `root`, in its `.tarn` folder.
  explicit ChangeJournal(const std::filesystem::path& root);

  // Records, before it is made, a step of the change `serial`; the first step of a change starts
  // the file. kIoError when it cannot be written: the step must then not be made.
  Status Append(std::int64_t serial, const UndoStep& undo);

  // Ends the journal of a change that committed or has been undone.
  void Discard();

  // What a change cut off left: its serial and the undoing of its steps in the order they were
  // made; nullopt when no change was cut off.
  struct CutOff {
    std::int64_t serial = 0;
    std::vector<UndoStep> steps;
  };
  std::optional<CutOff> Read() const;

 private:
  const std::filesystem::path root_;
  const std::filesystem::path file_;
  int fd_ = -1;  // open while a change writes it
};

}  // namespace service
