#include "emulator/staging_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "emulator/web_server.h"

namespace emulator {

namespace fs = std::filesystem;

std::shared_ptr<StagingFolder> StagingFolder::Make(Readers readers, std::string& error) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
      "/tarn-staging-XXXXXX";
  // mkdtemp makes the folder with mode 0700.
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "no staging folder could be made in " + pattern + ": " + std::strerror(errno);
    return nullptr;
  }
  const fs::path made = pattern;
  if (readers == Readers::kOwner)
    return std::shared_ptr<StagingFolder>(new StagingFolder(made, made, readers));
  std::error_code failed;
  const fs::path path = made / NewAccessToken();
  fs::permissions(made, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                  failed);
  if (!failed) fs::create_directory(path, failed);
  if (!failed)
    fs::permissions(path,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    failed);
  // Made first, so that a failure here removes what was made.
  auto folder = std::shared_ptr<StagingFolder>(new StagingFolder(made, path, readers));
  if (failed) {
    error = "the staging folder " + path.string() + " could not be prepared: " + failed.message();
    return nullptr;
  }
  return folder;
}

void StagingFolder::Share(const fs::path& file) const {
  if (readers_ == Readers::kOwner) return;
  std::error_code ignored;
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  ignored);
}

StagingFolder::~StagingFolder() {
  std::error_code ignored;
  fs::remove_all(made_, ignored);
}

}  // namespace emulator
