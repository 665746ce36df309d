// The workspace watched on disk: a change a program makes behind the service's back (a file
// written, replaced, moved in or given other attributes) is told as the changed item's id,
// found by its path, so that the service announces it to the shells. Every folder of the tree
// is watched with inotify, new ones as they appear; `.tarn/` and linked folders are not.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "service/store/status.h"
#include "service/store/workspace_store.h"

namespace service {

class WorkspaceWatcher {
 public:
  using Changed = std::function<void(std::u16string_view id)>;
  using Note = std::function<void(std::string_view text)>;

  // Watches `store`'s tree on a thread of its own, telling `changed` (on that thread) of each
  // item changed on disk and `note` of what it cannot watch. kIoError when inotify cannot be
  // had. Both must outlive the watcher.
  static Result<std::unique_ptr<WorkspaceWatcher>> Start(WorkspaceStore& store, Changed changed,
                                                         Note note);
  // Stops the thread and waits for it.
  ~WorkspaceWatcher();
  WorkspaceWatcher(const WorkspaceWatcher&) = delete;
  WorkspaceWatcher& operator=(const WorkspaceWatcher&) = delete;

 private:
  WorkspaceWatcher(WorkspaceStore& store, Changed changed, Note note, int events, int stop);

  // Watches `relative` (below the root) and the folders below it.
  void WatchTree(const std::filesystem::path& relative);
  void Run();
  void Handle(int watch, std::uint32_t mask, std::string_view name);

  WorkspaceStore& store_;
  const Changed changed_;
  const Note note_;
  const int events_;  // the inotify descriptor
  const int stop_;    // an eventfd written to stop
  std::map<int, std::filesystem::path> folders_;  // watch descriptor -> folder below the root
  std::thread thread_;
};

}  // namespace service
