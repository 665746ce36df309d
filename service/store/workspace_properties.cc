// The document properties of items, kept in the metadata database.
#include "platform/text.h"
#include "service/store/workspace_store.h"
#include "service/store/workspace_store_internal.h"

namespace service {

// Tags are checked before the transaction opens, so a bad one fails before anything is looked up
// or changed. A field that is not set in `changes` keeps its stored value, while one set to an
// empty value replaces it: an empty tag list clears the tags.
Result<Item> WorkspaceStore::SetProperties(std::u16string_view id, const PropertyChanges& changes,
                                           std::u16string_view user) {
  if (changes.tags) {
    for (const std::u16string& tag : *changes.tags) {
      if (tag.empty() || tag.find(u';') != std::u16string::npos) {
        return Status(StatusCode::kInvalidArgument, "The tag '" + platform::Utf16ToUtf8(tag) +
                                                        "' must not be empty or hold ';'.");
      }
    }
  }
  TARN_ASSIGN_OR_RETURN(StoreTransaction transaction, ForChange());
  TARN_ASSIGN_OR_RETURN(Located item, Locate(transaction, id));
  // A reference into the located row, so the item answered at the end shows the new values without
  // a second read.
  DocumentProperties& properties = item.row.properties;
  if (changes.title) properties.title = *changes.title;
  if (changes.author) properties.author = *changes.author;
  if (changes.tags) properties.tags = *changes.tags;
  if (changes.version) properties.version = *changes.version;
  if (changes.state) properties.state = *changes.state;
  // Recorded even when `changes` sets no field.
  properties.modified_by = user;
  TARN_RETURN_IF_FAILED(transaction.session().SetProperties(item.row.number, properties));
  TARN_RETURN_IF_FAILED(transaction.Commit());
  return item.item();
}

}  // namespace service
