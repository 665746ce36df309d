// The module's dynamic symbol table, as the loader sees it: the named entry points and, besides
// them, only the members, vtables and type information of the classes offered to other modules.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kEntryPoints[] = {
    "DllGetClassObject",
    "DllCanUnloadNow",
    "DllRegisterServer",
    "DllUnregisterServer",
    "ParseDisplayName",
    "CreateJunctionPoint",
    "DeleteJunctionPoint",
    "CreateThumbnailCacheId",
    "_Z31SetGetDetailsExMapEntryLifetimed",
    "_Z31GetGetDetailsExMapEntryLifetimev",
};

constexpr std::string_view kExportedClasses[] = {
    "COrvikTarnEZMFCFolder", "COrvikTarnEZMFCFile", "IServer", "WcfServer", "FvItemId",
};

// The symbols the module defines in its dynamic symbol table, by their decorated names.
std::set<std::string> ModuleExports() {
  const std::string command =
      std::string(TARN_NM) + " -D --defined-only --format=posix '" + TARN_NAMESPACE_MODULE + "'";
  FILE* listing = popen(command.c_str(), "r");
  EXPECT_NE(listing, nullptr) << command;
  std::set<std::string> names;
  if (listing == nullptr) return names;
  char line[8192];
  while (fgets(line, sizeof line, listing) != nullptr) {
    const std::string_view entry(line);
    names.emplace(entry.substr(0, entry.find(' ')));
  }
  EXPECT_EQ(pclose(listing), 0) << command;
  return names;
}

std::string Demangled(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? std::string(demangled.get()) : name;
}

// The exported class whose member (nested types' included), vtable, type information or
// thunk `symbol` is; empty for any other symbol.
std::string_view ClassOf(std::string_view symbol) {
  for (std::string_view prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ",
                                  "non-virtual thunk to ", "virtual thunk to "}) {
    if (symbol.starts_with(prefix)) symbol.remove_prefix(prefix.size());
  }
  constexpr std::string_view kNamespace = "RuvuvOdorazazavOD::";
  if (!symbol.starts_with(kNamespace)) return {};
  symbol.remove_prefix(kNamespace.size());
  for (std::string_view exported : kExportedClasses) {
    if (symbol.starts_with(exported) &&
        (symbol.size() == exported.size() || symbol.substr(exported.size()).starts_with("::"))) {
      return exported;
    }
  }
  return {};
}

TEST(ModuleExports, EveryNamedEntryPointIsExported) {
  const std::set<std::string> exports = ModuleExports();
  for (std::string_view entry_point : kEntryPoints) {
    EXPECT_TRUE(exports.contains(std::string(entry_point))) << entry_point;
  }
}

TEST(ModuleExports, BesidesTheEntryPointsOnlyTheExportedClassesLeave) {
  std::set<std::string_view> classes_seen;
  for (const std::string& name : ModuleExports()) {
    if (std::find(std::begin(kEntryPoints), std::end(kEntryPoints), name) !=
        std::end(kEntryPoints)) {
      continue;
    }
    // AddressSanitizer gives each exported variable an indicator of its own, which is that
    // variable's export.
    constexpr std::string_view kSanitizerIndicator = "__odr_asan.";
    const std::string symbol = Demangled(
        name.starts_with(kSanitizerIndicator) ? name.substr(kSanitizerIndicator.size()) : name);
    const std::string_view exported_class = ClassOf(symbol);
    if (exported_class.empty()) {
      ADD_FAILURE() << "exported, but no entry point and of no exported class: " << symbol;
    } else {
      classes_seen.insert(exported_class);
    }
  }
  EXPECT_EQ(classes_seen,
            std::set<std::string_view>(std::begin(kExportedClasses), std::end(kExportedClasses)));
}

}  // namespace
