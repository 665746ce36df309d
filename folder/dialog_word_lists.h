// The dialog word lists: the words by which a common file dialog's title tells an Open dialog
// ("open;...") from a Save dialog ("save;..."). Each list is one string of entries, each ended
// by ";". They start with the built-in words; the first successful enumeration of the process
// appends the service's words (COrvikTarnEZMFCFolder::LoadDialogWordLists).
#pragma once

#include <string>

namespace RuvuvOdorazazavOD {

// A consistent copy of each list: the list before or after the service's words were added.
// Thread-safe.
std::u16string OpenDialogWordList();
std::u16string SaveDialogWordList();

namespace testing {

// Returns both lists to the built-in words, not yet loaded. Not for concurrent use.
void ResetDialogWordLists();

}  // namespace testing
}  // namespace RuvuvOdorazazavOD
