/*
 * Follows a folder tree with inotify and turns raw events into ids of changed items. Start opens
 * the descriptors, watches the existing tree and only then starts the thread, so `folders_` needs
 * no lock: the starting thread fills it first, and afterwards the watcher's thread alone uses it.
 * That thread sleeps in poll until there are events or the eventfd is written. Each event's watch
 * descriptor is mapped back to a folder, joined with the event's name and looked up in the store.
 */
#include "service/session/workspace_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/text.h"

namespace service {

namespace fs = std::filesystem;

namespace {

// IN_CREATE is here for new folders. IN_ONLYDIR and IN_DONT_FOLLOW make adding a watch fail if the
// path has meanwhile become a file or a link.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO | IN_CREATE |
                                        IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// A file's content or attributes changed, or another file took its name.
constexpr std::uint32_t kItemChanges = IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO;

constexpr char kMetadataFolder[] = ".tarn";

}  // namespace

Result<std::unique_ptr<WorkspaceWatcher>> WorkspaceWatcher::Start(WorkspaceStore& store,
                                                                  Changed changed, Note note) {
  // Non-blocking, because Run reads until nothing is left; a blocking read would hang there and
  // miss the stop signal.
  int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (events < 0) {
    return Status(StatusCode::kIoError,
                  std::string("Cannot watch the workspace: ") + std::strerror(errno) + ".");
  }
  int stop = eventfd(0, EFD_CLOEXEC);
  if (stop < 0) {
    // No watcher owns the descriptor yet, so it is closed by hand; once constructed, the watcher's
    // destructor closes both.
    close(events);
    return Status(StatusCode::kIoError,
                  std::string("Cannot watch the workspace: ") + std::strerror(errno) + ".");
  }
  std::unique_ptr<WorkspaceWatcher> watcher(
      new WorkspaceWatcher(store, std::move(changed), std::move(note), events, stop));
  watcher->WatchTree(fs::path());
  watcher->thread_ = std::thread(&WorkspaceWatcher::Run, watcher.get());
  return watcher;
}

WorkspaceWatcher::WorkspaceWatcher(WorkspaceStore& store, Changed changed, Note note, int events,
                                   int stop)
    : store_(store),
      changed_(std::move(changed)),
      note_(std::move(note)),
      events_(events),
      stop_(stop) {}

// The write wakes poll, and the join comes before the closes so that the thread never polls or
// reads a closed descriptor.
WorkspaceWatcher::~WorkspaceWatcher() {
  const std::uint64_t one = 1;
  (void)!write(stop_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(events_);
  close(stop_);
}

// The watch is added before the folder is listed, so a subfolder made in between shows up in the
// listing, as an event, or both. Both is harmless: inotify returns the same descriptor for the
// same folder, and its entry is rewritten. A folder renamed within the tree gets its new path the
// same way.
void WorkspaceWatcher::WatchTree(const fs::path& relative) {
  const fs::path absolute = store_.root_path() / relative;
  int watch = inotify_add_watch(events_, absolute.c_str(), kFolderEvents);
  if (watch < 0) {
    note_("cannot watch " + absolute.string() + " for changes: " + std::strerror(errno));
    return;
  }
  folders_[watch] = relative;
  std::error_code error;
  for (fs::directory_iterator entry(absolute, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_symlink(error) || !entry->is_directory(error)) continue;
    const fs::path name = entry->path().filename();
    // Skipped at the root only; a folder of this name further down is watched like any other.
    if (relative.empty() && name == kMetadataFolder) continue;
    WatchTree(relative / name);
  }
}

void WorkspaceWatcher::Run() {
  pollfd polled[] = {{events_, POLLIN, 0}, {stop_, POLLIN, 0}};
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    if (poll(polled, 2, -1) < 0) continue;  // EINTR
    if (polled[1].revents != 0) return;
    ssize_t length;
    while ((length = read(events_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        Handle(event->wd, event->mask, event->len > 0 ? std::string_view(event->name) : "");
        // `len` counts the name with its padding of zero bytes: with a `len` of 16, the next event
        // starts 32 bytes on.
        at += sizeof(inotify_event) + event->len;
      }
    }
  }
}

void WorkspaceWatcher::Handle(int watch, std::uint32_t mask, std::string_view name) {
  // Must come before the lookup, as an overflow event belongs to no watch.
  if ((mask & IN_Q_OVERFLOW) != 0) {
    note_("too many changes on disk at once: some were not announced");
    return;
  }
  auto folder = folders_.find(watch);
  if (folder == folders_.end()) return;
  if ((mask & (IN_IGNORED | IN_DELETE_SELF)) != 0) {
    // The kernel sends IN_IGNORED last, once the watch is gone, so the entry is kept until then.
    if ((mask & IN_IGNORED) != 0) folders_.erase(folder);
    return;
  }
  // Without a name the event concerns the watched folder itself, such as a change of its
  // attributes.
  if (name.empty()) return;
  const fs::path relative = folder->second / name;
  if (folder->second.empty() && name == kMetadataFolder) return;
  if ((mask & IN_ISDIR) != 0) {
    if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) WatchTree(relative);
    return;
  }
  // Drops a file's bare IN_CREATE. A new file that is written passes later, with the
  // IN_CLOSE_WRITE of its closing.
  if ((mask & kItemChanges) == 0) return;
  std::vector<std::u16string> names;
  for (const fs::path& part : relative) names.push_back(platform::Utf8ToUtf16(part.string()));
  Result<Item> item = store_.FindByPath(names);
  // An item the store does not find, such as a file already gone again, is dropped silently.
  if (item.ok()) changed_(item->id);
}

}  // namespace service
