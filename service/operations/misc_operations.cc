/*
 * Answers requests from constants, the workspace root or the request's own values. An unknown name
 * or number and an out-of-range amount end in kInvalidArgument; nothing is clamped. No function
 * here keeps state between calls, so they need no particular order.
 */
#include "service/operations/misc_operations.h"

#include <cmath>
#include <thread>

#include "platform/text.h"
#include "service/operations/item_records.h"
#include "service/operations/logical_order.h"

namespace service {
namespace {

// Shared by GetString and GetLocalizedNSEString, so the name and the number 1 give the same words.
constexpr char16_t kEmptyFolderText[] = u"This folder is empty.";

}  // namespace

Result<contract::NoResult> Ping(Call&, const contract::EmptyRequest&) {
  return contract::NoResult{};
}

Result<contract::String> GetString(Call& call, const contract::GetStringRequest& request) {
  const std::u16string name = request.name.value_or(u"");
  if (name == u"EmptyFolderText") return contract::String(kEmptyFolderText);
  if (name == u"ServiceName") return contract::String(u"Tarn data-source service");
  if (name == u"WorkspaceName") {
    return contract::String(platform::Utf8ToUtf16(call.store.root_path().filename().string()));
  }
  return Status(StatusCode::kInvalidArgument,
                "There is no string named '" + platform::Utf16ToUtf8(name) + "'.");
}

Result<contract::String> GetLocalizedNSEString(
    Call&, const contract::GetLocalizedNSEStringRequest& request) {
  switch (request.idString) {
    case 0:
      return contract::String(u"Name");
    case 1:
      return contract::String(kEmptyFolderText);
    default:
      return Status(StatusCode::kInvalidArgument,
                    "There is no text number " + std::to_string(request.idString) + ".");
  }
}

Result<INT> CompareLogical(Call&, const contract::CompareLogicalRequest& request) {
  const int order = CompareLogically(request.value1.value_or(u""), request.value2.value_or(u""));
  // Reduces the order to its sign: 7 gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
  return (order > 0) - (order < 0);
}

Result<std::optional<contract::List<contract::ShellDatasourceItemWcf>>> GetDataSources(
    Call& call, const contract::EmptyRequest&) {
  TARN_ASSIGN_OR_RETURN(Item root, call.store.Root());
  contract::ShellDatasourceItemWcf source;
  // Assigning through the base reference fills only the item part of the source; what the derived
  // type adds stays as constructed.
  static_cast<contract::ShellItemWcf&>(source) = ToShellItem(root);
  source.Name = platform::Utf8ToUtf16(call.store.root_path().filename().string());
  return std::optional(contract::List<contract::ShellDatasourceItemWcf>{std::move(source)});
}

Result<contract::NoResult> Sleep(Call& call, const contract::SleepRequest& request) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused before it
  // reaches the conversion below.
  if (!(request.seconds >= 0 && request.seconds <= kMaxSleepSeconds)) {
    return Status(
        StatusCode::kInvalidArgument,
        "Sleep takes 0 to " + std::to_string(static_cast<int>(kMaxSleepSeconds)) + " seconds.");
  }
  // Fractions count: 1.5 seconds become 1,500,000,000 ns.
  const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(request.seconds));
  // A caller that has gone is not waited for.
  if (call.gone) {
    // The outcome is not looked at, so a wait cut short is answered like a full one.
    call.gone->WaitFor(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
  return contract::NoResult{};
}

Result<contract::String> GetResponse(Call&, const contract::GetResponseRequest& request) {
  // Must precede the cast to size_t, which would turn -1 into an enormous length.
  if (request.characterCount < 0 || request.characterCount > kMaxResponseCharacters) {
    return Status(
        StatusCode::kInvalidArgument,
        "GetResponse answers 0 to " + std::to_string(kMaxResponseCharacters) + " characters.");
  }
  std::u16string text(static_cast<std::size_t>(request.characterCount), u'0');
  // The digit is the position modulo 10, so 12 characters give "012345678901".
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(u'0' + i % 10);
  return contract::String(std::move(text));
}

}  // namespace service
