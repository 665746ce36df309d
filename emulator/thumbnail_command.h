// thumbnail PATH [--size N] --output FILE.png: asks for an item's thumbnail exactly as the
// shell's thumbnail extractor does, through the folder's IExtractImage (GetLocation with the
// size asked and IEIFLAG_ASYNC, then Extract on the extracting thread), and writes the bitmap
// it gets back as PNG. With PATH a folder, --output names a directory: every item of the folder
// is extracted on several background threads, as the shell does, each written as NAME.png,
// with a contact sheet of them all (contact-sheet.png) and a sheet of their icons as the shell
// draws them (icon-sheet.png); a terminal shows a progress bar.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/command_line.h"
#include "emulator/commands.h"
#include "emulator/shell_session.h"

namespace emulator {

// A thumbnail as the shell receives it: the bitmap's pixels as 32bppBGRA, top row first.
struct ThumbnailShown {
  UINT width = 0;
  UINT height = 0;
  std::vector<BYTE> bgra;
};

// The pixels of a 32-bit bitmap, whichever way its rows run.
Failure ReadBitmap(HBITMAP bitmap, ThumbnailShown& pixels);

// Writes the 32bppBGRA pixels `bgra` (top row first) as the PNG file `file`.
Failure WritePng(const std::filesystem::path& file, UINT width, UINT height,
                 const std::vector<BYTE>& bgra);

// The thumbnail of the child `child` of `folder` for a square of `size` pixels. The calling
// thread must be in COM.
Failure ExtractThumbnail(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, UINT size,
                         ThumbnailShown& thumbnail);

// The command with its words `args` (PATH), --size (default 256) and --output; nullopt and
// `error` for a usage error.
std::optional<Command> ParseThumbnailCommand(std::span<const std::string> args,
                                             const std::optional<std::string>& size,
                                             const std::optional<std::string>& output,
                                             const ItemPath& base, std::string& error);

// Runs the command; kExitSuccess, or after writing the failure kExitFailure. In a folder an
// item without a thumbnail is reported and the others go on.
int RunThumbnailCommand(const Command& command, ShellSession& session, const CommandOutput& output);

}  // namespace emulator
