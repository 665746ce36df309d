#include "emulator/thumbnail_command.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "emulator/item_icons.h"
#include "emulator/report.h"
#include "platform/bitmap.h"
#include "platform/com.h"
#include "platform/image_encoder.h"
#include "platform/imaging.h"
#include "platform/item_images.h"
#include "platform/message_table.h"
#include "platform/text.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

constexpr UINT kDefaultSize = 256;
constexpr unsigned kMostThreads = 8;
constexpr UINT kSheetIconSize = 48;  // the shell's extra-large icons
constexpr UINT kLargestSheetSide = 4096;

// The thumbnails side by side, each centred in a cell of `size`, on grey; in a large folder's
// sheet, which would grow wider than kLargestSheetSide, the cells and each thumbnail in them
// are smaller.
Failure WriteContactSheet(const fs::path& file, UINT size,
                          const std::vector<const ThumbnailShown*>& thumbnails) {
  if (thumbnails.empty()) return Failure();
  const auto columns = static_cast<UINT>(std::ceil(std::sqrt(thumbnails.size())));
  const auto rows = static_cast<UINT>((thumbnails.size() + columns - 1) / columns);
  const UINT gap = 8;
  const UINT side = std::clamp((kLargestSheetSide - gap) / columns, gap + 1, size + gap) - gap;
  const UINT cell = side + gap;
  const UINT width = columns * cell + gap, height = rows * cell + gap;
  std::vector<BYTE> sheet(std::size_t{width} * height * 4, 0x60);
  for (std::size_t i = 0; i < thumbnails.size(); ++i) {
    const ThumbnailShown& thumbnail = *thumbnails[i];
    if (thumbnail.width == 0 || thumbnail.height == 0) continue;
    // Fitted within the cell, its aspect kept, each pixel shown its nearest one.
    const UINT larger = std::max(thumbnail.width, thumbnail.height);
    const UINT shown_width = std::max(1u, thumbnail.width * std::min(side, larger) / larger);
    const UINT shown_height = std::max(1u, thumbnail.height * std::min(side, larger) / larger);
    const UINT left = gap + static_cast<UINT>(i % columns) * cell + (side - shown_width) / 2;
    const UINT top = gap + static_cast<UINT>(i / columns) * cell + (side - shown_height) / 2;
    for (UINT y = 0; y < shown_height; ++y) {
      const std::size_t source_row = std::size_t{y} * thumbnail.height / shown_height;
      for (UINT x = 0; x < shown_width; ++x) {
        const std::size_t source_column = std::size_t{x} * thumbnail.width / shown_width;
        const BYTE* in = &thumbnail.bgra[(source_row * thumbnail.width + source_column) * 4];
        BYTE* out = &sheet[(std::size_t{top + y} * width + left + x) * 4];
        // Laid over the grey by its alpha.
        for (int c = 0; c < 3; ++c)
          out[c] = static_cast<BYTE>((in[c] * in[3] + out[c] * (255 - in[3])) / 255);
        out[3] = 0xFF;
      }
    }
  }
  return WritePng(file, width, height, sheet);
}

// Enters COM for the life of a worker thread.
class ComThread {
 public:
  ComThread() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  ~ComThread() { CoUninitialize(); }
};

// One item of a folder on its way: its name, ID and what came of it.
struct FolderItem {
  std::u16string name;
  std::unique_ptr<ITEMIDLIST> id;
  ThumbnailShown thumbnail;
  Failure failure;
  bool folder = false;
  ThumbnailShown icon;  // as the shell draws it, at kSheetIconSize; none where it draws none
};

// Where an item of a folder's thumbnail goes: NAME.png in the output directory.
fs::path FileOf(const fs::path& directory, const FolderItem& item) {
  return directory / (platform::Utf16ToUtf8(item.name) + ".png");
}

void ShowProgress(std::ostream& err, std::size_t done, std::size_t total) {
  constexpr std::size_t kWidth = 30;
  const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
  err << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done
      << '/' << total << std::flush;
  if (done == total) err << '\n';
}

Value ItemValue(const std::u16string& name, const fs::path& file, const FolderItem& item) {
  if (item.failure) {
    return Value::Record(
        {{"name", "name", Value::Text(name)},
         {"error", "no thumbnail",
          Value::Text(item.failure.what() + u": " + platform::FailureText(item.failure.hr()))}});
  }
  return Value::Record({{"name", "name", Value::Text(name)},
                        {"file", "file", Value::Text(platform::Utf8ToUtf16(file.string()))},
                        {"width", "width", Value::Number(item.thumbnail.width)},
                        {"height", "height", Value::Number(item.thumbnail.height)}});
}

int RunFolder(const Command& command, ShellSession& session, IShellFolder* folder,
              const CommandOutput& output) {
  // One listing gives every item's ID, as a shell's view holds them.
  Listing listing;
  ShellSession::ChildIds ids;
  if (Failure failure = session.ListFolder(folder, command.path, listing, &ids)) {
    return ReportFailure("thumbnail", failure, output);
  }
  const fs::path directory = command.output_file;
  std::error_code error;
  fs::create_directories(directory, error);
  std::vector<FolderItem> items;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    items.push_back(
        FolderItem{listing.items[i].name, std::move(ids[i]), {}, {}, listing.items[i].folder, {}});
  }
  // Several extracting threads, as the shell's, each taking the next item.
  std::atomic<std::size_t> next{0}, done{0};
  std::mutex progress;
  const unsigned threads =
      std::max(1u, std::min(kMostThreads, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      const ComThread com;
      for (std::size_t i; (i = next++) < items.size();) {
        FolderItem& item = items[i];
        if (!item.failure) {
          item.failure = ExtractThumbnail(folder, item.id.get(), session.frame(), command.size,
                                          item.thumbnail);
          if (!item.failure) {
            item.failure = WritePng(FileOf(directory, item), item.thumbnail.width,
                                    item.thumbnail.height, item.thumbnail.bgra);
          }
          // An icon the shell cannot draw leaves its cell empty.
          (void)DrawItemIcon(folder, item.id.get(), session.frame(), item.folder, kSheetIconSize,
                             item.icon);
        }
        const std::size_t finished = ++done;
        if (output.progress) {
          std::lock_guard lock(progress);
          ShowProgress(output.err, finished, items.size());
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::vector<Value> shown;
  std::vector<const ThumbnailShown*> sheet, icons;
  for (FolderItem& item : items) {
    icons.push_back(&item.icon);
    if (!item.failure) sheet.push_back(&item.thumbnail);
    shown.push_back(ItemValue(item.name, FileOf(directory, item), item));
  }
  const fs::path sheet_file = directory / "contact-sheet.png";
  const fs::path icon_sheet_file = directory / "icon-sheet.png";
  Failure failure = WriteContactSheet(sheet_file, command.size, sheet);
  if (!failure) failure = WriteContactSheet(icon_sheet_file, kSheetIconSize, icons);
  if (failure) return ReportFailure("thumbnail", failure, output);
  const Report report{
      ReportKind::kDetails,
      Value::Record(
          {{"folder", "folder", Value::Text(FormatItemPath(command.path))},
           {"thumbnails", "thumbnails", Value::Number(static_cast<std::int64_t>(sheet.size()))},
           {"contactSheet", "contact sheet",
            Value::Text(platform::Utf8ToUtf16(sheet_file.string()))},
           {"iconSheet", "icon sheet",
            Value::Text(platform::Utf8ToUtf16(icon_sheet_file.string()))},
           {"items", "items", Value::List(std::move(shown))}})};
  output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace

Failure ReadBitmap(HBITMAP bitmap, ThumbnailShown& thumbnail) {
  DIBSECTION section{};
  if (GetObjectW(bitmap, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 32 || section.dsBm.bmBits == nullptr) {
    return Failure(E_INVALIDARG, u"the bitmap is not a 32-bit one", "GetObjectW");
  }
  thumbnail.width = static_cast<UINT>(section.dsBm.bmWidth);
  thumbnail.height = static_cast<UINT>(section.dsBm.bmHeight);
  const std::size_t row = std::size_t{thumbnail.width} * 4;
  thumbnail.bgra.resize(row * thumbnail.height);
  const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
  const bool top_down = section.dsBmih.biHeight < 0;
  for (UINT y = 0; y < thumbnail.height; ++y) {
    const UINT source = top_down ? y : thumbnail.height - 1 - y;
    std::memcpy(&thumbnail.bgra[row * y],
                bits + std::size_t{source} * static_cast<UINT>(section.dsBm.bmWidthBytes), row);
  }
  return Failure();
}

Failure WritePng(const fs::path& file, UINT width, UINT height, const std::vector<BYTE>& bgra) {
  const platform::BgraPixels frame{width, height, width * 4, bgra.data()};
  std::vector<BYTE> png;
  if (HRESULT hr = platform::EncodeImageFile(GUID_ContainerFormatPng, {&frame, 1}, &png);
      FAILED(hr)) {
    return Failure(hr, u"cannot make the PNG file " + platform::Utf8ToUtf16(file.string()));
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (!out.good()) {
    return Failure(E_ACCESSDENIED, u"cannot write " + platform::Utf8ToUtf16(file.string()));
  }
  return Failure();
}

Failure ExtractThumbnail(IShellFolder* folder, PCUITEMID_CHILD child, HWND owner, UINT size,
                         ThumbnailShown& thumbnail) {
  ComPtr<IExtractImage> extractor;
  HRESULT hr = folder->GetUIObjectOf(owner, 1, &child, IID_IExtractImage, nullptr,
                                     reinterpret_cast<void**>(extractor.ReleaseAndGetAddressOf()));
  if (FAILED(hr))
    return Failure(hr, u"the folder has no thumbnail extractor for the item",
                   "IShellFolder::GetUIObjectOf");
  WCHAR location[MAX_PATH] = {};
  DWORD priority = 0;
  const SIZE wanted{static_cast<LONG>(size), static_cast<LONG>(size)};
  DWORD flags = IEIFLAG_ASYNC | IEIFLAG_ASPECT | IEIFLAG_ORIGSIZE;
  hr = extractor->GetLocation(location, MAX_PATH, &priority, &wanted, 32, &flags);
  if (FAILED(hr) && hr != E_PENDING) {
    return Failure(hr, u"the item gave no thumbnail location", "IExtractImage::GetLocation");
  }
  HBITMAP bitmap = nullptr;
  hr = extractor->Extract(&bitmap);
  if (FAILED(hr) || bitmap == nullptr) {
    return Failure(FAILED(hr) ? hr : E_FAIL, u"the item has no thumbnail",
                   "IExtractImage::Extract");
  }
  Failure failure = ReadBitmap(bitmap, thumbnail);
  DeleteObject(bitmap);
  return failure;
}

std::optional<Command> ParseThumbnailCommand(std::span<const std::string> args,
                                             const std::optional<std::string>& size,
                                             const std::optional<std::string>& output,
                                             const ItemPath& base, std::string& error) {
  if (args.size() != 1) {
    error = "thumbnail takes one PATH";
    return std::nullopt;
  }
  if (!output || output->empty()) {
    error = "thumbnail needs --output FILE.png (a directory for a folder)";
    return std::nullopt;
  }
  unsigned pixels = kDefaultSize;
  if (size) {
    auto [end, ec] = std::from_chars(size->data(), size->data() + size->size(), pixels);
    if (ec != std::errc{} || end != size->data() + size->size() || pixels == 0 || pixels > 2048) {
      error = "--size needs a whole number from 1 to 2048, not \"" + *size + "\"";
      return std::nullopt;
    }
  }
  Command command;
  command.kind = CommandKind::kThumbnail;
  command.path = ResolveItemPath(platform::Utf8ToUtf16(args[0]), base);
  command.size = pixels;
  command.output_file = *output;
  return command;
}

int RunThumbnailCommand(const Command& command, ShellSession& session,
                        const CommandOutput& output) {
  const ComThread com;
  ComPtr<IShellFolder> folder;
  if (command.path.empty()) {
    if (Failure failure = session.OpenFolder(command.path, folder)) {
      return ReportFailure("thumbnail", failure, output);
    }
    return RunFolder(command, session, folder.Get(), output);
  }
  const ItemPath parent(command.path.begin(), command.path.end() - 1);
  std::unique_ptr<ITEMIDLIST> child;
  if (Failure failure = session.OpenFolder(parent, folder))
    return ReportFailure("thumbnail", failure, output);
  if (Failure failure = session.FindChild(folder.Get(), parent, command.path.back(), child)) {
    return ReportFailure("thumbnail", failure, output);
  }
  // A folder's items each get their own thumbnail.
  ComPtr<IShellFolder> subfolder;
  SFGAOF attributes = SFGAO_FOLDER;
  const ITEMIDLIST* ids[] = {child.get()};
  if (SUCCEEDED(folder->GetAttributesOf(1, ids, &attributes)) && (attributes & SFGAO_FOLDER) != 0 &&
      !session.OpenFolder(command.path, subfolder)) {
    return RunFolder(command, session, subfolder.Get(), output);
  }
  FolderItem item{command.path.back(), nullptr, {}, {}, false, {}};
  item.failure =
      ExtractThumbnail(folder.Get(), child.get(), session.frame(), command.size, item.thumbnail);
  const fs::path file = command.output_file;
  if (!item.failure)
    item.failure = WritePng(file, item.thumbnail.width, item.thumbnail.height, item.thumbnail.bgra);
  if (item.failure)
    return ReportFailure("thumbnail " + platform::Utf16ToUtf8(FormatItemPath(command.path)),
                         item.failure, output);
  const Report report{ReportKind::kDetails, ItemValue(FormatItemPath(command.path), file, item)};
  output.out << (output.json ? JsonOf(report) : TextOf(report, output.style));
  return kExitSuccess;
}

}  // namespace emulator
