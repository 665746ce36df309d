// The sample workspace of the demo and the tests: a small, varied tree made through the store.
//
//   Welcome.md                   a document with properties
//   .notes.txt                   hidden
//   Projects/Roadmap.md, Budget 2024.csv, Empty/ (an empty folder)
//   Projects/Apollo/Minutes 2024-03-04.txt
//   Projects/Apollo/Design/      three levels down: Architecture.md, Diagram.png
//   Pictures/                    PNGs of several sizes: gradients and a checkerboard
//   Документы/                   Cyrillic and CJK names
//   Long names/.../Long name ... .txt   its full Windows path one character under MAX_PATH
//
// The documents carry a title, author, tags, version and state.
#pragma once

#include <filesystem>

#include "service/store/status.h"

namespace service {

// The marker in `.tarn/` that says the generator made the workspace.
inline constexpr char kSampleMarker[] = "sample-workspace";

// Makes the sample in the folder `root`, creating the folder when missing. Only what is missing
// is made, so running it again changes nothing and keeps every id. A folder that holds anything
// the generator did not make is refused (kAlreadyExists) unless `force`, which adds the sample
// beside what is there and replaces nothing.
Status MakeSampleWorkspace(const std::filesystem::path& root, bool force);

}  // namespace service
