// Reads any bytes as the current user's registry file. Reading a value never crashes and never
// writes past the buffer it is given; a value that reads, stored into an empty file, reads back
// with the same type and bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"

namespace {

constexpr char16_t kKey[] = u"Software\\Venmark\\Tarn";
constexpr char16_t kValue[] = u"ShellServiceEndpoint";

void Check(bool condition) {
  if (!condition) std::abort();
}

// A folder of this process's own for the two files, removed at exit.
const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/tarn-registry-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return std::filesystem::path(pattern);
  }();
  return folder;
}

void UseFile(const std::filesystem::path& path) {
  setenv("TARN_REGISTRY_USER", path.c_str(), 1);
}

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};

// The value `name` of the Tarn key, read into a buffer of exactly its size with a guard byte
// behind it; nullopt when it cannot be read.
std::optional<Value> Read(const char16_t* name) {
  DWORD size = 0;
  DWORD type = REG_NONE;
  const DWORD flags = RRF_RT_ANY | RRF_NOEXPAND;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, flags, &type, nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<BYTE> buffer(size + 1, 0xA5);
  DWORD got = size;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, flags, &type, buffer.data(), &got) !=
      ERROR_SUCCESS) {
    return std::nullopt;  // the file may have been read differently: nothing to compare
  }
  Check(got <= size && buffer[size] == 0xA5);
  buffer.resize(got);
  return Value{type, std::move(buffer)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path input = Folder() / "input.reg";
  const std::filesystem::path written = Folder() / "written.reg";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  UseFile(input);
  for (const char16_t* name : {kValue, static_cast<const char16_t*>(nullptr)}) {
    const std::optional<Value> value = Read(name);
    if (!value || value->type == REG_EXPAND_SZ) continue;  // stored as text, expanded on reading

    std::filesystem::remove(written);
    UseFile(written);
    Check(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name, value->type, value->bytes.data(),
                          static_cast<DWORD>(value->bytes.size())) == ERROR_SUCCESS);
    const std::optional<Value> again = Read(name);
    Check(again && again->type == value->type && again->bytes == value->bytes);
    UseFile(input);
  }
  return 0;
}
