// A folder that lists nothing, told apart: empty, or not read at all. The module lists no
// children when its data source fails, and its view's empty text then is the failure's message,
// or, where the failure carried none (a failed connection or sign-in), its usual text or none.
// So the host checks for itself, as the shell's user would: it pings the service of the
// namespace, and compares the view's text with the service's own text for an empty folder.
//
//   the ping fails                        unreadable, with the ping's failure
//   the text is the service's empty text  empty
//   another text                          unreadable, with that text, as the view shows it
//   no text                               unreadable: the service answers, the folder did not
//
// With TARN_DEBUG_OUTPUT=stderr each check says what it found.
#pragma once

#include <optional>
#include <string>

#include "emulator/namespace_session.h"
#include "emulator/service_probe.h"

namespace emulator {

// A session whose listings (List, WalkTree) fail with Failure::UnreadableFolder where a folder
// that lists nothing could not be read, and whose paths that name nothing (List, WalkTree,
// Describe) fail so too while the service does not answer the ping. Everything else is
// `session`'s answer.
class CheckedSession : public NamespaceSession {
 public:
  // `probe` reaches the service of `session`'s namespace; both must outlive the session.
  CheckedSession(NamespaceSession& session, ServiceProbe& probe)
      : session_(session), probe_(probe) {}

  Failure List(const ItemPath& path, Listing& listing) override;
  Failure Describe(const ItemPath& path, ItemDetails& details) override;
  Failure WalkTree(const ItemPath& path, unsigned levels, const std::atomic<bool>* interrupted,
                   TreeVisitor& visitor) override;
  Failure DataObjectOf(const std::vector<ItemPath>& items, ComPtr<IDataObject>& data) override {
    return session_.DataObjectOf(items, data);
  }
  Failure DragInto(const ItemPath& path, IDataObject* data, DWORD keys, int movements,
                   DWORD& effect) override {
    return session_.DragInto(path, data, keys, movements, effect);
  }
  Failure PasteInto(const ItemPath& path, IDataObject* data, DWORD& effect) override {
    return session_.PasteInto(path, data, effect);
  }

  // None when the folder at `path`, whose view holds `listing`, was read; else why not.
  Failure Check(const ItemPath& path, const Listing& listing);

 private:
  // `failure` of a call about `path`, or the unreadable folder that explains it.
  Failure Explain(const ItemPath& path, Failure failure);
  // None when the service answers a ping; else the folder at `path` could not be read.
  Failure PingFailure(const ItemPath& path);

  NamespaceSession& session_;
  ServiceProbe& probe_;
  std::optional<std::u16string> empty_text_;  // the service's, once it said
};

}  // namespace emulator
