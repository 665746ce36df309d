#include "emulator/folder_check.h"

#include "platform/debug_output.h"
#include "platform/errors.h"
#include "platform/message_table.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char kEmptyTextCall[] = "GetLocalizedNSEString(1), the service's empty-folder text";
constexpr char kViewCall[] = "IShellView, the folder's empty text";

void Trace(const std::u16string& line) {
  OutputDebugStringW((u"tarn-shell-emulator: " + line + u"\n").c_str());
}

std::u16string Quoted(const std::u16string& text) {
  return u"\"" + text + u"\"";
}

std::u16string Outcome(HRESULT hr) {
  return SUCCEEDED(hr) ? u"answered" : u"failed: " + platform::FailureText(hr);
}

// Checks each folder of a walk before the visitor hears of it.
class CheckingVisitor : public TreeVisitor {
 public:
  CheckingVisitor(CheckedSession& session, TreeVisitor& visitor)
      : session_(session), visitor_(visitor) {}

  Failure Listed(const ItemPath& path, const Listing& listing) override {
    Failure failure = session_.Check(path, listing);
    if (failure) return failure;
    return visitor_.Listed(path, listing);
  }
  void Item(const ItemPath& path, const Listing& listing, size_t index, bool opened) override {
    visitor_.Item(path, listing, index, opened);
  }

 private:
  CheckedSession& session_;
  TreeVisitor& visitor_;
};

}  // namespace

Failure CheckedSession::List(const ItemPath& path, Listing& listing) {
  session_.listing_options = listing_options;
  Failure failure = session_.List(path, listing);
  if (failure) return Explain(path, std::move(failure));
  return Check(path, listing);
}

Failure CheckedSession::Describe(const ItemPath& path, ItemDetails& details) {
  Failure failure = session_.Describe(path, details);
  if (failure) return Explain(path, std::move(failure));
  return failure;
}

Failure CheckedSession::WalkTree(const ItemPath& path, unsigned levels,
                                 const std::atomic<bool>* interrupted, TreeVisitor& visitor) {
  CheckingVisitor checking(*this, visitor);
  session_.listing_options = listing_options;
  Failure failure = session_.WalkTree(path, levels, interrupted, checking);
  if (failure && !failure.unreadable_folder()) return Explain(path, std::move(failure));
  return failure;
}

Failure CheckedSession::Explain(const ItemPath& path, Failure failure) {
  // A path walked through folders that listed nothing names nothing; whether that is the
  // service's doing, the ping says.
  if (failure.hr() != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return failure;
  Failure unreachable = PingFailure(path);
  return unreachable ? unreachable : failure;
}

Failure CheckedSession::PingFailure(const ItemPath& path) {
  const HRESULT hr = probe_.Ping();
  Trace(platform::Utf8ToUtf16(probe_.PingCall()) + u": " + Outcome(hr));
  if (SUCCEEDED(hr)) return {};
  return Failure::UnreadableFolder(hr, FormatItemPath(path) + u" could not be read",
                                   probe_.PingCall());
}

Failure CheckedSession::Check(const ItemPath& path, const Listing& listing) {
  if (!listing.items.empty()) return {};
  const std::u16string where = FormatItemPath(path);
  const std::u16string what = where + u" could not be read";
  Trace(where + u" lists no items; its view says " + Quoted(listing.empty_text));
  // Even the usual text proves nothing: the module shows it also after a failure without a
  // message of its own.
  if (Failure unreachable = PingFailure(path)) return unreachable;
  if (!empty_text_) {
    std::u16string text;
    const HRESULT hr = probe_.EmptyFolderText(text);
    Trace(platform::Utf8ToUtf16(kEmptyTextCall) + u": " +
          (SUCCEEDED(hr) ? Quoted(text) : Outcome(hr)));
    if (FAILED(hr)) return Failure::UnreadableFolder(hr, what, kEmptyTextCall);
    empty_text_ = std::move(text);
  }
  if (!listing.empty_text.empty() && listing.empty_text == *empty_text_) {
    Trace(where + u" is empty");
    return {};
  }
  // The view shows the failure's message (or none), not its code, which only the module knows:
  // E_FAIL stands for it.
  Trace(where + u" could not be read");
  return Failure::UnreadableFolder(E_FAIL, what, kViewCall, listing.empty_text);
}

}  // namespace emulator
