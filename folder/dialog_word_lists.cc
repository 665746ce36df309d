// The data source's words for the dialog word registries, asked once per process.
#include "folder/folder.h"
#include "framework/dialog_word_lists.h"
#include "server/forwarding.h"

namespace RuvuvOdorazazavOD {

InvokeResult COrvikTarnEZMFCFolder::LoadDialogWordLists() {
  if (DialogWordListsLoaded()) return S_OK;
  GUID data_source;
  GetCLSID(&data_source);
  std::vector<std::u16string> open_words;
  const InvokeResult open_result = Server::GetOpenDialogWordList(data_source, open_words);
  if (open_result.Failed()) return open_result;
  std::vector<std::u16string> save_words;
  InvokeResult save_result = Server::GetSaveDialogWordList(data_source, save_words);
  if (save_result.Failed()) return save_result;
  // Two first enumerations may both have asked the service; only one appends.
  if (!AppendDialogWordLists(open_words, save_words)) return S_OK;
  return save_result;
}

}  // namespace RuvuvOdorazazavOD
