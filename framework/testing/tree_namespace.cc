#include "framework/testing/tree_namespace.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "framework/exceptions.h"
#include "framework/item_id.h"
#include "platform/guid.h"

namespace tree_namespace {

namespace {

std::atomic<int> live_items{0};

constexpr BYTE kFolderKind = 'F';
constexpr BYTE kFileKind = 'f';

struct Entry {
  std::u16string name;
  bool folder;
};

const std::map<std::u16string, std::vector<Entry>>& Tree() {
  static const std::map<std::u16string, std::vector<Entry>> tree{
      {u"", {{u"docs", true}, {u"a.txt", false}, {u"empty", true}}},
      {u"docs", {{u"b.txt", false}, {u"old", true}}},
      {u"docs\\old", {{u"c.txt", false}}},
  };
  return tree;
}

CString LastPart(const CString& path) {
  const std::size_t separator = path.Str().rfind(u'\\');
  return separator == std::u16string::npos ? path : CString(path.Str().substr(separator + 1));
}

CString Hex(DWORD value) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return CString(text);
}

}  // namespace

IMPLEMENT_DYNCREATE(TreeFolder, CNSEFolder)

int LiveItems() {
  return live_items;
}

TreeFile::TreeFile(CString path) : path_(std::move(path)) {
  ++live_items;
}

TreeFile::~TreeFile() {
  --live_items;
}

void TreeFile::Serialize(CArchive& ar) {
  ar << kFileKind << path_;
}

void TreeFile::GetDisplayName(CString& name) {
  name = LastPart(path_);
}

void TreeFile::GetDisplayNameEx(CString& name, DisplayNameFlags flags) {
  name = CString(u"f:") + path_ + CString(u":") + Hex(flags);
}

NSEItemAttributes TreeFile::GetAttributes(NSEItemAttributes) {
  return SFGAO_CANCOPY | SFGAO_CANRENAME;
}

BOOL TreeFile::IsValid() {
  return !LastPart(path_).Str().starts_with(u"stale");
}

void TreeFile::GetInfoTip(CString& tip) {
  if (LastPart(path_).Str().starts_with(u"broken")) AfxThrowMemoryException();
  tip = CString(u"File ") + path_;
}

BOOL TreeFile::OnChangeName(CChangeNameEventArgs& args) {
  if (args.NewName.Str().starts_with(u"refused")) return FALSE;
  const std::size_t separator = path_.Str().rfind(u'\\');
  path_ = separator == std::u16string::npos
              ? args.NewName
              : CString(path_.Str().substr(0, separator + 1)) + args.NewName;
  return TRUE;
}

TreeFolder::TreeFolder(CString path) : path_(std::move(path)) {
  ++live_items;
}

TreeFolder::~TreeFolder() {
  --live_items;
}

std::function<void(CGetChildrenEventArgs&)>& TreeFolder::OnGetChildren() {
  static std::function<void(CGetChildrenEventArgs&)> hook;
  return hook;
}

BOOL& TreeFolder::ChildrenAnswer() {
  static BOOL answer = TRUE;
  return answer;
}

void TreeFolder::Serialize(CArchive& ar) {
  ar << kFolderKind << path_;
}

void TreeFolder::GetDisplayName(CString& name) {
  name = LastPart(path_);
}

void TreeFolder::GetDisplayNameEx(CString& name, DisplayNameFlags flags) {
  name = CString(u"F:") + path_ + CString(u":") + Hex(flags);
}

NSEItemAttributes TreeFolder::GetAttributes(NSEItemAttributes) {
  return SFGAO_FOLDER | SFGAO_CANCOPY;
}

void TreeFolder::GetInfoTip(CString& tip) {
  if (Tree().contains(path_.Str())) tip = CString(u"Folder ") + path_;
}

BOOL TreeFolder::GetChildren(CGetChildrenEventArgs& args) {
  if (OnGetChildren()) OnGetChildren()(args);
  const auto children = Tree().find(path_.Str());
  if (children != Tree().end()) {
    for (const Entry& entry : children->second) {
      std::unique_ptr<CNSEItem> child(MakeChild(entry.name, entry.folder));
      args.Children.AddTail(child.get());
      child.release();  // the list's reference now
    }
  }
  return ChildrenAnswer();
}

CNSEItem* TreeFolder::GetChildFromDisplayName(CGetChildFromDisplayNameEventArgs& args) {
  const auto children = Tree().find(path_.Str());
  if (children == Tree().end()) return nullptr;
  for (const Entry& entry : children->second) {
    if (entry.name == args.DisplayName.Str()) return MakeChild(entry.name, entry.folder);
  }
  return nullptr;
}

CNSEItem* TreeFolder::DeserializeChild(CArchive& ar) {
  BYTE kind = 0;
  CString path;
  ar >> kind >> path;
  if (kind == kFolderKind) return new TreeFolder(path);
  if (kind == kFileKind) return new TreeFile(path);
  return nullptr;
}

void TreeFolder::GetCLSID(GUID* clsid) {
  *clsid = kTreeClassId;
}

ViewStyle TreeFolder::GetDefaultViewStyle() {
  return FVM_DETAILS;
}

CNSEItem* TreeFolder::MakeChild(const CString& name, bool folder) const {
  const CString path = path_.IsEmpty() ? name : path_ + CString(u"\\") + name;
  if (folder) return new TreeFolder(path);
  return new TreeFile(path);
}

std::vector<BYTE> JunctionIdList() {
  std::vector<BYTE> list{0x14, 0x00, 0x1F, 0x50};
  BYTE clsid[16];
  platform::GuidToBytes(kTreeClassId, clsid);
  list.insert(list.end(), clsid, clsid + 16);
  list.insert(list.end(), {0x00, 0x00});
  return list;
}

std::vector<BYTE> TreeIdList(const CString& path, bool folder) {
  std::vector<BYTE> payload;
  CArchive archive(&payload);
  archive << (folder ? kFolderKind : kFileKind) << path;
  std::unique_ptr<ITEMIDLIST> id = WrapItemPayload(payload);
  const auto* bytes = reinterpret_cast<const BYTE*>(id.get());
  return std::vector<BYTE>(bytes, bytes + ILGetSize(id.get()));
}

}  // namespace tree_namespace
