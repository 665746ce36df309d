// WcfServer: what the common Open and Save dialogs ask of the namespace.
#include "server/conversions.h"
#include "server/wcf_server.h"
#include "server/wcf_server_calls.h"

namespace RuvuvOdorazazavOD {
namespace {

// Calls one of the word-list operations and replaces `words` with the non-nil words of its
// answer; no list is no words.
template <typename Op>
InvokeResult CallForWords(Op op, const GUID& data_source, std::vector<std::u16string>& words) {
  // The two callers differ in the operation alone. The reply is taken by non-const reference so
  // that its words can be moved out instead of copied.
  return CallService(
      op, [&] { return contract::DataSourceRequest{.dataSourceId = data_source}; },
      [&](std::optional<soap::List<std::u16string>>& reply) {
        // This runs after a successful call, so a fault keeps the caller's old words, while a
        // reply without a list leaves none.
        words.clear();
        if (!reply) return S_OK;
        for (std::optional<std::u16string>& word : *reply) {
          // The test is for presence, not length: a nil word is dropped, an empty one is kept.
          if (word) words.push_back(std::move(*word));
        }
        return S_OK;
      });
}

}  // namespace

// The reply's content is ignored, so the caller learns just whether the call succeeded. The folder
// is checked before the request is built.
InvokeResult WcfServer::PrepareToOpenFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                          const std::u16string& file_name) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallService(contract::kPrepareToOpenFile, [&] {
    return contract::FolderFileRequest{
        .dataSourceId = data_source, .folder = AbsoluteIdList(folder), .fileName = file_name};
  });
}

// The answer is stored after a successful call; on failure the output keeps what the caller had in
// it, so the returned code has to be looked at first.
InvokeResult WcfServer::PrepareToSaveFile(const GUID& data_source, PCUIDLIST_ABSOLUTE folder,
                                          const std::u16string& file_name, HWND owner,
                                          bool& result) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallForValue(
      contract::kPrepareToSaveFile,
      [&] {
        return contract::PrepareToSaveFileRequest{.dataSourceId = data_source,
                                                  .folder = AbsoluteIdList(folder),
                                                  .fileName = file_name,
                                                  .hWnd = ToWcf(owner)};
      },
      result);
}

// Sends the same request record as PrepareToOpenFile but wants a string back: a reply without one
// is E_POINTER and leaves the path as it was. The caller keeps ownership of the folder's list;
// get() merely lends it to the request.
InvokeResult WcfServer::GetItemPath(const GUID& data_source, const OwnedIDList& folder,
                                    const std::u16string& file_name, std::u16string& path) const {
  const HRESULT hr = RequireIdLists(folder);
  if (FAILED(hr)) return hr;
  return CallForString(
      contract::kGetItemPath,
      [&] {
        return contract::FolderFileRequest{.dataSourceId = data_source,
                                           .folder = AbsoluteIdList(folder.get()),
                                           .fileName = file_name};
      },
      path);
}

// A nil list is success with no words here, unlike a missing string in GetItemPath, which is a
// failure.
InvokeResult WcfServer::GetOpenDialogWordList(const GUID& data_source,
                                              std::vector<std::u16string>& words) const {
  return CallForWords(contract::kGetOpenDialogWordList, data_source, words);
}

InvokeResult WcfServer::GetSaveDialogWordList(const GUID& data_source,
                                              std::vector<std::u16string>& words) const {
  return CallForWords(contract::kGetSaveDialogWordList, data_source, words);
}

}  // namespace RuvuvOdorazazavOD
