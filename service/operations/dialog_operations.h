// The common Open and Save dialogs: the words that tell them apart by their titles, and the
// moment a file is about to be opened or saved.
#pragma once

#include "server/contract/operations.h"
#include "service/operations/call.h"
#include "service/store/status.h"

namespace service {

namespace contract = RuvuvOdorazazavOD::contract;

// Words (lower case) that mark a dialog's title as an Open or a Save dialog, beyond those the
// namespace knows itself.
Result<std::optional<contract::List<std::u16string>>> GetOpenDialogWordList(
    Call& call, const contract::DataSourceRequest& request);
Result<std::optional<contract::List<std::u16string>>> GetSaveDialogWordList(
    Call& call, const contract::DataSourceRequest& request);

// `fileName` is one name, or several in double quotes separated by spaces ("a.txt" "b.txt"),
// as the dialog's file-name box holds them; each must be a file in the folder. Nothing to do
// for no name.
Result<contract::NoResult> PrepareToOpenFile(Call& call,
                                             const contract::FolderFileRequest& request);

// True when an application may write the file `fileName` in the folder: a name a file system
// can hold, not taken by a folder. False keeps the Save dialog open.
Result<bool> PrepareToSaveFile(Call& call, const contract::PrepareToSaveFileRequest& request);

}  // namespace service
