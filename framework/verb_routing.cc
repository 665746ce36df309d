#include "framework/verb_routing.h"

#include <memory>
#include <string_view>
#include <vector>

#include "framework/clipboard_commands.h"

namespace {

using Handler = void (*)(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args);

void Nothing(CNSEFolder&, CExecuteMenuitemsEventArgs&) {}

void Rename(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  folder.OnRename(args);
}

void Delete(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  folder.OnDelete(args);
}

// The framework's clipboard commands, on the selection.
void CutOrCopy(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args, bool cut) {
  std::vector<std::unique_ptr<CNSEItem>> items;
  for (void* entry : args.Items) {
    auto* item = static_cast<CNSEItem*>(entry);
    item->InternalAddRef();
    items.emplace_back(item);
  }
  CutOrCopyToClipboard(&folder, std::move(items), cut);
}

void Cut(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  CutOrCopy(folder, args, true);
}

void Copy(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  CutOrCopy(folder, args, false);
}

void Paste(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  std::vector<CNSEItem*> selected;
  for (void* entry : args.Items) selected.push_back(static_cast<CNSEItem*>(entry));
  PasteFromClipboard(&folder, selected, args.Owner);
}

struct VerbRoute {
  std::u16string_view verb;
  // The attribute every item must have for the handler to run; otherwise nothing is done.
  SFGAOF required;
  Handler handler;
};

// "open" and "Explore" browse into a folder through the shell browser of the owner window;
// the hosts of this platform have none to ask, so nothing is done. "properties" is the
// framework's default handler, which shows nothing.
constexpr VerbRoute kRoutes[] = {
    {u"open", 0, Nothing},
    {u"Explore", 0, Nothing},
    {u"properties", 0, Nothing},
    {u"rename", SFGAO_CANRENAME, Rename},
    {u"delete", SFGAO_CANDELETE, Delete},
    {u"cut", 0, Cut},
    {u"copy", 0, Copy},
    {u"paste", 0, Paste},
};

bool EveryItemHas(const CPtrList& items, SFGAOF attribute) {
  for (void* entry : items) {
    auto* item = static_cast<CNSEItem*>(entry);
    if ((item->GetAttributes(attribute) & attribute) != attribute) return false;
  }
  return true;
}

}  // namespace

void RouteMenuCommand(CNSEFolder& folder, CExecuteMenuitemsEventArgs& args) {
  const std::u16string_view verb = args.Item->GetVerb().Str();
  for (const VerbRoute& route : kRoutes) {
    if (route.verb != verb) continue;
    if (EveryItemHas(args.Items, route.required)) route.handler(folder, args);
    return;
  }
  folder.OnExecuteMenuItem(args);
}
