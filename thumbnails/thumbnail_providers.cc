/*
 * Remembers in one mutex-guarded table, shared by the whole process, whether each data source has
 * a thumbnail provider, and asks the service only when the table has no answer.
 */
#include "thumbnails/thumbnail_providers.h"

#include <map>
#include <mutex>

#include "server/forwarding.h"

namespace RuvuvOdorazazavOD::Thumbnails {
namespace {

struct ProviderTable {
  std::mutex mutex;
  std::map<GUID, bool> answers;
};

ProviderTable& Table() {
  static ProviderTable table;
  return table;
}

}  // namespace

bool HasThumbnailProvider(const GUID& data_source) {
  ProviderTable& table = Table();
  {
    std::lock_guard lock(table.mutex);
    if (const auto found = table.answers.find(data_source); found != table.answers.end()) {
      return found->second;
    }
  }
  bool has = false;
  if (!Server::HasThumbnailProvider(data_source, has).Succeeded()) return false;
  std::lock_guard lock(table.mutex);
  // try_emplace leaves an entry that another thread stored meanwhile untouched, so both threads
  // return the stored answer, even if this call's differs.
  return table.answers.try_emplace(data_source, has).first->second;
}

namespace testing {

void ForgetThumbnailProviders() {
  ProviderTable& table = Table();
  std::lock_guard lock(table.mutex);
  table.answers.clear();
}

}  // namespace testing
}  // namespace RuvuvOdorazazavOD::Thumbnails
