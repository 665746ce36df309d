// IServer: every question the extension puts to the data-source service, one operation per
// service operation, with the records they exchange.
//
// Every operation answers an InvokeResult and never raises. On failure the outputs are as far
// as the implementation got and callers must not rely on them; where an operation says
// "replaced", a failure of the call itself leaves the output as it was, while an answer
// empties it and fills it anew. Operations are const and may run on any thread at once: an
// implementation keeps no state between calls.
//
// ID lists: "owned" arguments are the caller's std::unique_ptr<ITEMIDLIST>, "raw" ones a
// pointer the caller keeps. Absolute lists start at the desktop; a child list has one ID.
// The GUID argument is always the data-source id (COrvikTarnEZMFCFolder::guid).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "items/item_data.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/idlist.h"
#include "platform/propsys.h"
#include "platform/shell_types.h"
#include "platform/types.h"
#include "server/invoke_result.h"

namespace RuvuvOdorazazavOD {

class TARN_EXPORT IServer {
 public:
  using OwnedIDList = std::unique_ptr<ITEMIDLIST>;
  using OwnedIDLists = std::vector<OwnedIDList>;

  // One column of the details view.
  struct GetShellColumnsResult {
    bool DefaultVisible = false;
    int Fmt = 1;  // 0 centre, 1 left, 2 right
    GUID Fmtid{};
    std::u16string Name;
    DWORD Pid = 0;
    int DataType = 2;  // 0 date, 1 numeric, 2 string
    int Width = 0;
    DWORD State = 0;  // SHCOLSTATE bits
    std::u16string FormatModifier;
    bool ContentValueColumn = false;
    bool PreviewDetailsColumn = false;
    bool TileViewColumn = false;
  };

  // One context-menu entry, possibly with a submenu.
  struct GetMenuItemsMenu {
    std::u16string Caption;
    std::u16string Verb;  // identifies the entry towards the service
    std::u16string HelpString;
    bool BarBreak = false;
    std::vector<BYTE> Bitmap;  // image file bytes as the service sent them
    bool Checked = false;
    bool DefaultItem = false;
    bool Enabled = false;
    std::vector<std::shared_ptr<GetMenuItemsMenu>> SubMenu;
    bool RadioChecked = false;
    bool Separator = false;
  };

  struct GetMenuItemsResult {
    std::vector<GetMenuItemsMenu> Menu;
    std::vector<BYTE> Context;  // handed back unchanged to OnExecuteMenuItem
  };

  // What a command did.
  struct OnExecuteMenuItemResult {
    int Status = 0;  // 0 asynchronous, 1 failure, 2 success
    std::vector<ITEMDATA> ItemsCreated;
    std::vector<ITEMDATA> ItemsDeleted;
    std::vector<ITEMDATA> ItemsRequiringRefresh;
    std::vector<ITEMDATA> ItemsUpdated;
    bool IsFullReloadRequired = false;
  };

  // The values of one item.
  struct GetPropertiesResult {
    struct PropertyValue {
      PropertyValue();
      PropertyValue(const PropertyValue& other);
      PropertyValue(PropertyValue&& other) noexcept;
      PropertyValue& operator=(PropertyValue other) noexcept;
      ~PropertyValue();

      PROPERTYKEY Key{};
      VARIANT Value;  // owned; VT_NULL when the service gave no value
      std::shared_ptr<const std::u16string> DisplayValue;  // null when the service gave none
    };

    ITEMDATA Item = DefaultItemData();
    std::vector<PropertyValue> Values;
  };

  struct GetThumbnailResult {
    std::vector<BYTE> Image;  // image file bytes; empty when there is none
  };

  // The portable content of a data object, both directions.
  struct ShellDataObject {
    bool HasHDROPData = false;
    std::vector<std::u16string> HDROPData;  // file-system paths
    bool HasStringData = false;
    std::u16string StringData;  // the extension's own text format
    bool HasFileData = false;   // file descriptors and streams are offered for the items
  };

  struct DragEventArgs {
    DragEventArgs(DWORD allowed_effect, DWORD key_state, int x, int y, HWND window)
        : AllowedEffect(allowed_effect), KeyState(key_state), X(x), Y(y), WindowHandle(window) {}

    DWORD AllowedEffect;  // DROPEFFECT bits
    ShellDataObject Data;
    DWORD KeyState;  // MK_ bits
    int X;           // screen coordinates
    int Y;
    HWND WindowHandle;
  };

  virtual ~IServer() = default;
  IServer(const IServer&) = default;
  IServer& operator=(const IServer&) = default;

  // Operations, in slot order.
  virtual InvokeResult GetWorkspaceLocation(const GUID& data_source, const OwnedIDList& root,
                                            std::u16string& location) const = 0;
  // `children` replaced.
  virtual InvokeResult GetChildren(const GUID& data_source, const OwnedIDList& folder, DWORD flags,
                                   HWND owner, std::vector<ITEMDATA>& children) const = 0;
  virtual InvokeResult OnNewItemPidls(const GUID& data_source, const OwnedIDLists& items) const = 0;
  virtual InvokeResult CompareTo(const GUID& data_source, const OwnedIDList& item1,
                                 const OwnedIDList& item2, int column, int& order) const = 0;
  // `changed` replaced by the item after the change, or reset when the service sent none.
  virtual InvokeResult OnChangeName(const GUID& data_source, const OwnedIDList& item, HWND owner,
                                    LPCWSTR new_name, std::unique_ptr<ITEMDATA>& changed) const = 0;
  // `command` is "DELETE", "RENAME", "CUT", "COPY" or "PASTE" (see service_command.h).
  virtual InvokeResult OnCommand(const std::u16string& command, const GUID& data_source,
                                 const OwnedIDList& folder, const OwnedIDLists& children,
                                 HWND owner, bool& handled) const = 0;
  virtual InvokeResult GetMenuItems(const GUID& data_source, const OwnedIDList& folder,
                                    const OwnedIDLists& children, UINT flags, int index,
                                    int max_menu_items, GetMenuItemsResult& result) const = 0;
  virtual InvokeResult OnExecuteMenuItem(const GUID& data_source, const OwnedIDList& folder,
                                         const GetMenuItemsMenu& item, const OwnedIDLists& children,
                                         HWND owner, const std::vector<BYTE>& context,
                                         OnExecuteMenuItemResult& result) const = 0;
  virtual InvokeResult HasThumbnailProvider(const GUID& data_source, bool& has) const = 0;
  virtual InvokeResult GetThumbnail(const GUID& data_source, const OwnedIDList& item, UINT cx,
                                    GetThumbnailResult& result) const = 0;
  // `columns` replaced.
  virtual InvokeResult GetShellColumns(const GUID& data_source,
                                       std::vector<GetShellColumnsResult>& columns) const = 0;
  // `values` appended to.
  virtual InvokeResult GetColumnValues(
      const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
      const std::vector<PCUITEMID_CHILD>& children,
      const std::vector<std::pair<PROPERTYKEY, std::u16string>>& keys,
      std::vector<GetPropertiesResult>& values) const = 0;
  virtual InvokeResult GetNameFromPropertyKey(const GUID& data_source, const PROPERTYKEY& key,
                                              std::u16string& name) const = 0;
  // Both lists must be valid.
  virtual InvokeResult DragEnter(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                 PCUITEMID_CHILD child, const DragEventArgs& args,
                                 DWORD& effect) const = 0;
  virtual InvokeResult DragOver(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                PCUITEMID_CHILD child, const DragEventArgs& args,
                                DWORD& effect) const = 0;
  virtual InvokeResult DragDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                PCUITEMID_CHILD child, const DragEventArgs& args) const = 0;
  virtual InvokeResult InitDataObject(const GUID& data_source, const OwnedIDList& folder,
                                      const OwnedIDLists& children,
                                      ShellDataObject& data) const = 0;
  virtual InvokeResult GetStream(const GUID& data_source, const OwnedIDList& file) const = 0;
  virtual InvokeResult GetFileDescriptor(const GUID& data_source, const OwnedIDList& item,
                                         FILEDESCRIPTORW& descriptor) const = 0;
  virtual InvokeResult OnExternalDrop(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                      bool delete_source, const ShellDataObject& data) const = 0;
  virtual InvokeResult GetChildFromDisplayName(const GUID& data_source, const OwnedIDList& folder,
                                               const std::u16string& display_name,
                                               bool assume_existing_file, HWND owner,
                                               ITEMDATA& item) const = 0;
  virtual InvokeResult PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                         const std::u16string& file_name) const = 0;
  virtual InvokeResult PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                         const std::u16string& file_name, HWND owner,
                                         bool& result) const = 0;
  virtual InvokeResult GetItemPath(const GUID& data_source, const OwnedIDList& folder,
                                   const std::u16string& file_name, std::u16string& path) const = 0;
  // `words` replaced.
  virtual InvokeResult GetOpenDialogWordList(const GUID& data_source,
                                             std::vector<std::u16string>& words) const = 0;
  // `words` replaced.
  virtual InvokeResult GetSaveDialogWordList(const GUID& data_source,
                                             std::vector<std::u16string>& words) const = 0;
  virtual InvokeResult GetString(const GUID& data_source, const std::u16string& name,
                                 std::u16string& value) const = 0;
  virtual InvokeResult Ping() const = 0;
  virtual InvokeResult CompareLogical(const std::u16string& value1, const std::u16string& value2,
                                      int& order) const = 0;
  virtual InvokeResult GetLocalizedNSEString(int string_id, std::u16string& text) const = 0;
  virtual InvokeResult GetToolTip(const GUID& data_source, const OwnedIDList& item,
                                  std::u16string& tip) const = 0;

 protected:
  IServer() = default;
};

}  // namespace RuvuvOdorazazavOD
