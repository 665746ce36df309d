// A folder for the files a transfer passes through on their way, removed with all it holds when
// the object goes, made new under the temporary folder ($TMPDIR, else /tmp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace emulator {

class StagingFolder {
 public:
  enum class Readers {
    // Only this process's user: what the emulator itself reads back.
    kOwner,
    // Whoever is told its path: files dropped for the data-source service, which reads them
    // with the rights of the local account it maps the caller to. The folder above it lets
    // nobody list it, and its own name holds 128 random bits.
    kToldThePath,
  };

  // A new folder; null when none could be made (`error` says why).
  static std::shared_ptr<StagingFolder> Make(Readers readers, std::string& error);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  // Where its files go.
  const std::filesystem::path& path() const { return path_; }
  // Gives a file written into it the rights its readers need.
  void Share(const std::filesystem::path& file) const;

 private:
  StagingFolder(std::filesystem::path made, std::filesystem::path path, Readers readers)
      : made_(std::move(made)), path_(std::move(path)), readers_(readers) {}

  std::filesystem::path made_;  // what is removed
  std::filesystem::path path_;
  Readers readers_;
};

}  // namespace emulator
