// The dialog word registries: the words by which a common file dialog's title tells an Open
// dialog ("open;...") from a Save dialog ("save;..."). Each list is one string of entries, each
// ended by ";". They start with the built-in words; the extension appends its data source's
// words once per process. Thread-safe: a reader gets the list before or after an append.
#pragma once

#include <string>
#include <vector>

std::u16string OpenDialogWordList();
std::u16string SaveDialogWordList();

// Whether the words were appended in this process.
bool DialogWordListsLoaded();
// Appends each word and ";" to its list, as given (no case change, no check for ";" inside a
// word), and marks the lists loaded; false, appending nothing, when they were loaded already.
bool AppendDialogWordLists(const std::vector<std::u16string>& open_words,
                           const std::vector<std::u16string>& save_words);

// Test hook: the built-in words again, not loaded. Not for concurrent use.
void ResetDialogWordLists();
