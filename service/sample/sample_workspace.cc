/*
 * Builds a fixed demonstration tree through the workspace store. The entry point at the end checks
 * that the folder may be used, opens the store, leaves a marker and then runs the four makers in
 * turn; the first failure ends the run. They create their items through Builder, which looks for a
 * name before making it, so a repeated run adds what is missing and passes over the rest. The
 * pictures are computed pixel by pixel and then encoded, so no image files are needed as input.
 */
#include "service/sample/sample_workspace.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging.h"
#include "service/images/image.h"
#include "service/images/picture_files.h"
#include "service/store/name_rules.h"
#include "service/store/workspace_store.h"

namespace service {
namespace {

namespace fs = std::filesystem;

struct Document {
  std::u16string name;
  std::string_view content;
  std::u16string title;
  std::u16string author;  // also its creator in the store
  std::vector<std::u16string> tags;
  std::u16string version;
  std::u16string state;
};

// Red grows to the right, green downwards, and blue falls as red grows. Dividing by `width - 1`
// lets the last column reach 255 exactly: at width 320, x = 160 gives red 255 * 160 / 319 = 127
// and blue 128, and x = 319 gives 255 and 0.
Image Gradient(std::uint32_t width, std::uint32_t height, bool fade_out) {
  Image image{width, height, {}};
  image.rgba.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // The floor of 1 keeps an image one pixel wide or high from dividing by zero.
      image.rgba.push_back(static_cast<std::uint8_t>(255 * x / std::max(1u, width - 1)));
      image.rgba.push_back(static_cast<std::uint8_t>(255 * y / std::max(1u, height - 1)));
      image.rgba.push_back(static_cast<std::uint8_t>(255 - 255 * x / std::max(1u, width - 1)));
      // Fading takes the opacity from 255 at the left edge to 0 at the right; the colours stay the
      // same.
      image.rgba.push_back(
          fade_out ? static_cast<std::uint8_t>(255 - 255 * x / std::max(1u, width - 1)) : 255);
    }
  }
  return image;
}

// A square of `size` with a quarter turn of a disc drawn from `step` of 4: the frames of a
// spinner.
Image Spinner(std::uint32_t size, std::uint32_t step) {
  Image image{size, size, {}};
  image.rgba.reserve(std::size_t{size} * size * 4);
  const int middle = static_cast<int>(size / 2);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      // Signed, since pixels left of or above the middle have negative offsets, and the signs
      // decide the quarter.
      const int dx = static_cast<int>(x) - middle, dy = static_cast<int>(y) - middle;
      const bool inside = dx * dx + dy * dy <= middle * middle;
      // Quarters are numbered clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
      // Frames with steps 0 to 3 therefore turn clockwise, and `step % 4` lets larger steps go
      // round again.
      const std::uint32_t quarter = dy < 0 ? (dx < 0 ? 0 : 1) : (dx < 0 ? 3 : 2);
      const bool lit = inside && quarter == step % 4;
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(lit ? 255 : 51),
                                           static_cast<std::uint8_t>(lit ? 153 : 51), 0,
                                           static_cast<std::uint8_t>(inside ? 255 : 0)});
    }
  }
  return image;
}

// Squares that share an edge differ by one in `x / square + y / square`, and so in shade. With
// squares of 8, pixel (8, 0) gives 1 and is dark, while (8, 8) gives 2 and is light. `square` must
// not be 0.
Image Checkerboard(std::uint32_t size, std::uint32_t square) {
  Image image{size, size, {}};
  image.rgba.reserve(std::size_t{size} * size * 4);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t shade = (x / square + y / square) % 2 == 0 ? 240 : 30;
      image.rgba.insert(image.rgba.end(), {shade, shade, shade, 255});
    }
  }
  return image;
}

// Makes what is missing below one folder; leaves alone what is there.
class Builder {
 public:
  explicit Builder(WorkspaceStore& store) : store_(store) {}

  // Hands back what is already there under the name, so the makers can go on to fill in what is
  // missing below it.
  Result<Item> Folder(const Item& parent, std::u16string_view name) {
    TARN_ASSIGN_OR_RETURN(std::optional<Item> existing, Child(parent, name));
    if (existing) return *existing;
    return store_.CreateFolder(parent.id, name, kGenerator);
  }

  // The new file, or nullopt when one of the name was there already.
  Result<std::optional<Item>> File(const Item& parent, std::u16string_view name,
                                   std::string_view content,
                                   std::u16string_view creator = kGenerator) {
    TARN_ASSIGN_OR_RETURN(std::optional<Item> existing, Child(parent, name));
    if (existing) return std::optional<Item>();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
    TARN_ASSIGN_OR_RETURN(
        Item file, store_.WriteFile(parent.id, name, std::span(bytes, content.size()), creator));
    return std::optional<Item>(std::move(file));
  }

  // Content and properties reach the store in two steps. A document that was there already is left
  // alone before the second, so properties a user has changed since are not overwritten.
  Status Write(const Item& parent, const Document& document) {
    TARN_ASSIGN_OR_RETURN(std::optional<Item> file,
                          File(parent, document.name, document.content, document.author));
    if (!file) return Status();
    PropertyChanges properties;
    properties.title = document.title;
    properties.author = document.author;
    properties.tags = document.tags;
    properties.version = document.version;
    properties.state = document.state;
    return StatusOf(store_.SetProperties(file->id, properties, document.author));
  }

  // A picture file of `container` format (GUID_ContainerFormat*); several frames make an
  // animated GIF.
  Status Picture(const Item& parent, std::u16string_view name, std::span<const Image> frames,
                 REFGUID container = GUID_ContainerFormatPng) {
    TARN_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> file, EncodePicture(container, frames));
    // A view by pointer and size, as picture data may contain zero bytes; `file` has to live until
    // the store has written it.
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    return StatusOf(File(parent, name, bytes));
  }
  Status Picture(const Item& parent, std::u16string_view name, const Image& image,
                 REFGUID container = GUID_ContainerFormatPng) {
    return Picture(parent, name, {&image, 1}, container);
  }

 private:
  static constexpr std::u16string_view kGenerator = u"tarn-sample-workspace";

  // Lists the folder anew on each call, so items made earlier in the same run are found too. The
  // match is exact, case included.
  Result<std::optional<Item>> Child(const Item& parent, std::u16string_view name) {
    TARN_ASSIGN_OR_RETURN(std::vector<Item> children, store_.ListChildren(parent.id));
    for (Item& child : children) {
      if (child.name == name) return std::optional<Item>(std::move(child));
    }
    return std::optional<Item>();
  }

  WorkspaceStore& store_;
};

Status MakeDocuments(Builder& build, const Item& root) {
  TARN_RETURN_IF_FAILED(build.Write(
      root, {u"Welcome.md",
             "# Welcome\n\nThis workspace is a sample: folders, documents with properties, "
             "pictures, and names from several scripts.\n",
             u"Welcome to the workspace",
             u"Ada Lindqvist",
             {u"guide", u"start"},
             u"1.0",
             u"Released"}));
  TARN_RETURN_IF_FAILED(build.File(root, u".notes.txt", "Hidden notes: dot files are hidden.\n"));

  TARN_ASSIGN_OR_RETURN(const Item projects, build.Folder(root, u"Projects"));
  const std::vector<Document> project_documents = {
      {u"Roadmap.md",
       "# Roadmap\n\n- Q1: design\n- Q2: build\n- Q3: ship\n",
       u"Product roadmap",
       u"Birgit Holm",
       {u"planning"},
       u"2.3",
       u"Draft"},
      {u"Budget 2024.csv",
       "item,quarter,amount\nlicences,Q1,1200\nhardware,Q2,5400\ntravel,Q3,800\n",
       u"Budget 2024",
       u"Carlos Mendes",
       {u"finance", u"2024"},
       u"1.1",
       u"In review"},
  };
  for (const Document& document : project_documents) {
    TARN_RETURN_IF_FAILED(build.Write(projects, document));
  }
  TARN_RETURN_IF_FAILED(build.Folder(projects, u"Empty"));

  TARN_ASSIGN_OR_RETURN(const Item apollo, build.Folder(projects, u"Apollo"));
  TARN_RETURN_IF_FAILED(build.Write(
      apollo, {u"Minutes 2024-03-04.txt",
               "Present: Ada, Birgit, Carlos.\nDecided: the design review moves to May.\n",
               u"Minutes of the kick-off",
               u"Birgit Holm",
               {u"minutes"},
               u"1.0",
               u"Released"}));
  TARN_ASSIGN_OR_RETURN(const Item design, build.Folder(apollo, u"Design"));
  TARN_RETURN_IF_FAILED(build.Write(design, {u"Architecture.md",
                                             "# Architecture\n\nA client, a service, a store.\n",
                                             u"Architecture overview",
                                             u"Ada Lindqvist",
                                             {u"design", u"apollo"},
                                             u"0.4",
                                             u"Draft"}));
  return build.Picture(design, u"Diagram.png", Gradient(320, 200, false));
}

Status MakePictures(Builder& build, const Item& root) {
  TARN_ASSIGN_OR_RETURN(const Item pictures, build.Folder(root, u"Pictures"));
  TARN_RETURN_IF_FAILED(build.Picture(pictures, u"Gradient.png", Gradient(256, 256, false)));
  TARN_RETURN_IF_FAILED(build.Picture(pictures, u"Checkerboard.png", Checkerboard(64, 8)));
  TARN_RETURN_IF_FAILED(build.Picture(pictures, u"Banner.png", Gradient(480, 96, true)));
  // One picture in every other format the namespace shows thumbnails of.
  TARN_RETURN_IF_FAILED(build.Picture(pictures, u"Sunset.jpg", Gradient(1600, 1000, false),
                                      GUID_ContainerFormatJpeg));
  // The four quarters in clockwise order; passed together as frames, they make the GIF show one
  // full turn.
  const Image spinner[] = {Spinner(48, 0), Spinner(48, 1), Spinner(48, 2), Spinner(48, 3)};
  TARN_RETURN_IF_FAILED(build.Picture(pictures, u"Spinner.gif", spinner, GUID_ContainerFormatGif));
  TARN_RETURN_IF_FAILED(
      build.Picture(pictures, u"Tiles.bmp", Checkerboard(96, 12), GUID_ContainerFormatBmp));
  TARN_RETURN_IF_FAILED(
      build.Picture(pictures, u"Scan.tiff", Gradient(200, 280, false), GUID_ContainerFormatTiff));
  TARN_RETURN_IF_FAILED(
      build.Picture(pictures, u"Badge.ico", Spinner(64, 1), GUID_ContainerFormatIco));
  return build.Picture(pictures, u"Glass.webp", Gradient(300, 200, true), GUID_ContainerFormatWebp);
}

// The names are written as escapes, so they do not depend on the encoding the compiler assumes for
// this source.
Status MakeNonLatinNames(Builder& build, const Item& root) {
  TARN_ASSIGN_OR_RETURN(
      const Item documents,
      build.Folder(root, u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b"));
  TARN_RETURN_IF_FAILED(
      build.Write(documents, {u"\u041e\u0442\u0447\u0451\u0442.txt",
                              "Quarterly report.\n",
                              u"\u041e\u0442\u0447\u0451\u0442 \u0437\u0430 "
                              u"\u043a\u0432\u0430\u0440\u0442\u0430\u043b",
                              u"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
                              {u"\u043e\u0442\u0447\u0451\u0442"},
                              u"1.0",
                              u"Released"}));
  return build.Write(documents, {u"\u5831\u544a\u66f8.md",
                                 "# \u5831\u544a\u66f8\n",
                                 u"\u5831\u544a\u66f8",
                                 u"\u5c71\u7530 \u82b1\u5b50",
                                 {u"\u5831\u544a"},
                                 u"0.9",
                                 u"Draft"});
}

// A file whose full Windows path has exactly kMaxPathLength characters, in folders deep enough
// that its own name stays within kMaxNameLength.
Status MakeLongName(WorkspaceStore& store, Builder& build, const Item& root) {
  // Goes one folder deeper until a single name can use up the rest of the path. Each level is
  // called "Deeper" with a digit, which together with its backslash takes 9 characters of the
  // room, so the loop ends. The same root leads to the same names, so a second run finds them all.
  Result<Item> folder = build.Folder(root, u"Long names");
  for (int depth = 1; folder.ok(); ++depth) {
    TARN_ASSIGN_OR_RETURN(const std::u16string path, store.WindowsPath(folder->id));
    // What is left for a name after the folder's path and a backslash. Were the limit 259, a path
    // of 50 characters would leave 259 - 51 = 208. The inner minimum gives 0 for a path already
    // too long, where the unsigned subtraction would wrap to a huge number.
    const std::size_t room = kMaxPathLength - std::min(kMaxPathLength, path.size() + 1);
    if (room <= kMaxNameLength) {
      std::u16string name = u"Long name ";
      // The prefix has 10 characters and the extension 4, so a room of 14 is the least that works.
      if (room < name.size() + 4) {
        return Status(StatusCode::kInvalidName,
                      "The workspace's path is too long for the sample's longest name.");
      }
      // Letters from a to z repeat until 4 places are left, which ".txt" then fills. A room of 30
      // takes the 10 of the prefix, 16 letters (a to p) and the 4 of the extension.
      const std::size_t prefix = name.size();
      while (name.size() < room - 4) name += u'a' + (name.size() - prefix) % 26;
      name += u".txt";
      return StatusOf(
          build.File(*folder, name, "Its full path is one character under the limit.\n"));
    }
    folder = build.Folder(*folder, u"Deeper " + std::u16string(1, u'0' + depth % 10));
  }
  // Reached only when a folder could not be made, so this is that error.
  return folder.status();
}

// Looks at the top level only. An empty folder passes too, which is how a newly created root is
// accepted.
bool HoldsOnlyTheStore(const fs::path& root) {
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    if (entry.path().filename() != ".tarn") return false;
  }
  return true;
}

}  // namespace

Status MakeSampleWorkspace(const fs::path& root, bool force) {
  std::error_code error;
  fs::create_directories(root, error);
  if (error || !fs::is_directory(root)) {
    return Status(StatusCode::kIoError, "Could not create the folder '" + root.string() + "'.");
  }
  const fs::path marker = root / ".tarn" / kSampleMarker;
  // Tested before the store is opened, so a refused folder stays untouched. The marker lets a
  // later run through although the folder now holds the sample.
  if (!force && !fs::exists(marker) && !HoldsOnlyTheStore(root)) {
    return Status(StatusCode::kAlreadyExists,
                  "The folder '" + root.string() +
                      "' holds files the sample generator did not make; use --force to add the "
                      "sample beside them.");
  }
  TARN_ASSIGN_OR_RETURN(const std::unique_ptr<WorkspaceStore> store, WorkspaceStore::Open(root));
  // Comes after the store is opened because the marker lies in `.tarn`, which this function does
  // not create itself. Being written before the tree, it lets a run that stopped halfway be
  // repeated without `force`.
  std::ofstream(marker) << "made by tarn-sample-workspace\n";

  TARN_ASSIGN_OR_RETURN(const Item workspace, store->Root());
  Builder build(*store);
  TARN_RETURN_IF_FAILED(MakeDocuments(build, workspace));
  TARN_RETURN_IF_FAILED(MakePictures(build, workspace));
  TARN_RETURN_IF_FAILED(MakeNonLatinNames(build, workspace));
  return MakeLongName(*store, build, workspace);
}

}  // namespace service
