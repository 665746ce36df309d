// For tests that walk the whole contract through the client: one call of every operation the
// client sends, in the contract's order, each naming a given folder and its children.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/iserver.h"
#include "server/wcf_server_test_util.h"

namespace RuvuvOdorazazavOD::testing {

struct ClientCall {
  const char* operation;  // the contract's name of what it sends
  std::function<InvokeResult()> call;
};

// The calls of `server` for `data_source`, naming `folder` and its `children` (both kept until
// the calls are gone); their outputs are the calls' own.
inline std::vector<ClientCall> EveryClientCall(const IServer& server, const GUID& data_source,
                                               const IServer::OwnedIDList& folder,
                                               const IServer::OwnedIDLists& children) {
  struct Outputs {
    std::u16string text;
    std::vector<std::u16string> words;
    std::vector<ITEMDATA> items;
    int order = 0;
    bool flag = false;
    DWORD effect = 0;
    std::unique_ptr<ITEMDATA> changed;
    ITEMDATA item = DefaultItemData();
    IServer::GetMenuItemsResult menu;
    IServer::OnExecuteMenuItemResult command;
    IServer::GetThumbnailResult thumbnail;
    std::vector<IServer::GetShellColumnsResult> columns;
    std::vector<IServer::GetPropertiesResult> values;
    IServer::ShellDataObject data;
    FILEDESCRIPTORW descriptor{};
  };
  const auto out = std::make_shared<Outputs>();
  const auto* s = &server;
  const GUID ds = data_source;
  const auto* f = &folder;
  const auto* c = &children;
  const HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x80001234});
  const IServer::DragEventArgs drag(0x80000007, 0x1, -5, 7, window);
  IServer::GetMenuItemsMenu open;
  open.Caption = u"&Open";
  open.Verb = u"open";
  const auto command = [=](const char16_t* name) {
    return s->OnCommand(name, ds, *f, *c, window, out->flag);
  };
  return {
      {"GetWorkspaceLocation", [=] { return s->GetWorkspaceLocation(ds, IdList(), out->text); }},
      {"GetChildren", [=] { return s->GetChildren(ds, *f, 0xE0, window, out->items); }},
      {"OnNewItemPidls", [=] { return s->OnNewItemPidls(ds, *c); }},
      {"CompareTo",
       [=] { return s->CompareTo(ds, IdList(u"a"), IdList(u"b"), 3, out->order); }},
      {"OnChangeName", [=] { return s->OnChangeName(ds, *f, window, u"new", out->changed); }},
      {"OnRename", [=] { return command(u"RENAME"); }},
      {"OnDelete", [=] { return command(u"DELETE"); }},
      {"OnCut", [=] { return command(u"CUT"); }},
      {"OnCopy", [=] { return command(u"COPY"); }},
      {"OnPaste", [=] { return command(u"PASTE"); }},
      {"GetMenuItems", [=] { return s->GetMenuItems(ds, *f, *c, 0, 0, 100, out->menu); }},
      {"OnExecuteMenuItem",
       [=] { return s->OnExecuteMenuItem(ds, *f, open, *c, window, {1, 2}, out->command); }},
      {"HasThumbnailProvider", [=] { return s->HasThumbnailProvider(ds, out->flag); }},
      {"GetThumbnail", [=] { return s->GetThumbnail(ds, *f, 96, out->thumbnail); }},
      {"GetShellColumns", [=] { return s->GetShellColumns(ds, out->columns); }},
      {"GetColumnValues",
       [=] {
         return s->GetColumnValues(ds, f->get(), {c->at(0).get()},
                                   {{PROPERTYKEY{{}, 10}, u"Name"}}, out->values);
       }},
      {"GetToolTip", [=] { return s->GetToolTip(ds, *f, out->text); }},
      {"GetNameFromPropertyKey",
       [=] { return s->GetNameFromPropertyKey(ds, PROPERTYKEY{{}, 14}, out->text); }},
      {"DragEnter",
       [=] { return s->DragEnter(ds, f->get(), c->at(0).get(), drag, out->effect); }},
      {"DragOver", [=] { return s->DragOver(ds, f->get(), c->at(0).get(), drag, out->effect); }},
      {"DragDrop", [=] { return s->DragDrop(ds, f->get(), c->at(0).get(), drag); }},
      {"InitDataObject", [=] { return s->InitDataObject(ds, *f, *c, out->data); }},
      {"GetFileDescriptor", [=] { return s->GetFileDescriptor(ds, *f, out->descriptor); }},
      {"GetStream", [=] { return s->GetStream(ds, *f); }},
      {"OnExternalDrop", [=] { return s->OnExternalDrop(ds, f->get(), true, drag.Data); }},
      {"GetChildFromDisplayName",
       [=] { return s->GetChildFromDisplayName(ds, *f, u"a.txt", true, window, out->item); }},
      {"PrepareToOpenFile", [=] { return s->PrepareToOpenFile(ds, f->get(), u"a.txt"); }},
      {"PrepareToSaveFile",
       [=] { return s->PrepareToSaveFile(ds, f->get(), u"a.txt", window, out->flag); }},
      {"GetItemPath", [=] { return s->GetItemPath(ds, *f, u"a.txt", out->text); }},
      {"GetOpenDialogWordList", [=] { return s->GetOpenDialogWordList(ds, out->words); }},
      {"GetSaveDialogWordList", [=] { return s->GetSaveDialogWordList(ds, out->words); }},
      {"GetString", [=] { return s->GetString(ds, u"x", out->text); }},
      {"GetLocalizedNSEString", [=] { return s->GetLocalizedNSEString(7, out->text); }},
      {"Ping", [=] { return s->Ping(); }},
      {"CompareLogical", [=] { return s->CompareLogical(u"a10", u"a9", out->order); }},
  };
}

}  // namespace RuvuvOdorazazavOD::testing
