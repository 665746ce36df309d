// A listing of the namespace root as the emulator makes it (the registration found, the module
// loaded, the root's view read) against the reference service, with each socket, file or
// allocation call of the host failing in turn. Each run is a fresh host, a process of its own
// that ends with the leak check of a sanitizer build. A failed listing shows the failure the
// folder remembers as its empty view's text, or ends with the call's failure; the host's next
// listing is whole.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "emulator/module_loader.h"
#include "emulator/namespace_registration.h"
#include "emulator/shell_session.h"
#include "platform/clock.h"
#include "platform/com.h"
#include "platform/message_table.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/testing/fault_walk.h"
#include "platform/text.h"
#include "service/sample/sample_workspace.h"
#include "service/testing/service_process.h"

namespace emulator {
namespace {

using platform::fault::Layer;
using service::testing::ScratchFolder;
using service::testing::ServiceProcess;

constexpr char16_t kTarnKey[] = u"Software\\Venmark\\Tarn";

std::string Utf8(const std::u16string& text) {
  return platform::Utf16ToUtf8(text);
}

// The outcome of one listing, as text the parent compares: the failure, or the view's empty
// text and its items' names.
std::string FailureOutcome(const Failure& failure) {
  char hr[16];
  std::snprintf(hr, sizeof hr, "%08X", static_cast<unsigned>(failure.hr()));
  return std::string("failure ") + hr + " " + Utf8(failure.what());
}

// The sample workspace served without transport security, the real module registered for the
// current user in scratch registry files that send it to that service.
class ListingFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service::MakeSampleWorkspace(scratch_.path() / "ws", false).ok());
    std::string failure;
    service_ = ServiceProcess::Start(scratch_.path() / "ws", {"--security", "none"}, &failure);
    ASSERT_TRUE(service_) << failure;
    setenv("TARN_REGISTRY_USER", (scratch_.path() / "user.reg").c_str(), 1);
    setenv("TARN_REGISTRY_MACHINE", (scratch_.path() / "machine.reg").c_str(), 1);
    const std::filesystem::path module = scratch_.path() / (std::string(TARN_NAMESPACE_GUID) + ".so");
    std::filesystem::copy_file(TARN_NAMESPACE_MODULE, module);
    ASSERT_TRUE(IIDFromString(platform::Utf8ToUtf16("{" TARN_NAMESPACE_GUID "}").c_str(), &clsid_) ==
                S_OK);
    ASSERT_EQ(RegisterNamespace(clsid_, u"Tarn", platform::PosixToWindowsPath(module.string()),
                                HKEY_CURRENT_USER),
              ERROR_SUCCESS);
    SetString(u"ShellServiceEndpoint", platform::Utf8ToUtf16(service_->url()));
    SetString(u"ShellServiceSecurity", u"None");
    const std::optional<std::string> clean = platform::testing::RunInChildProcess([&] {
      return ListRoot();
    });
    ASSERT_TRUE(clean);
    clean_ = *clean;
    ASSERT_TRUE(clean_.starts_with("items:")) << clean_;
  }
  void TearDown() override {
    unsetenv("TARN_REGISTRY_USER");
    unsetenv("TARN_REGISTRY_MACHINE");
  }

  static void SetString(const char16_t* name, const std::u16string& value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTarnKey, name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }

  // `ls /` as the emulator runs it, in this process: its outcome.
  std::string ListRoot() {
    // Past the two seconds a folder remembers a failure for.
    clock_.Advance(std::chrono::seconds(3));
    const HRESULT ole = OleInitialize(nullptr);
    std::string outcome = [&] {
      NamespaceModule module;
      if (Failure failure = FindNamespaceModule(clsid_, module)) return FailureOutcome(failure);
      std::unique_ptr<LoadedModule> loaded;
      if (Failure failure = LoadedModule::Load(module, loaded)) return FailureOutcome(failure);
      std::unique_ptr<ShellSession> session;
      if (Failure failure = ShellSession::Open(*loaded, clsid_, session))
        return FailureOutcome(failure);
      Listing listing;
      if (Failure failure = session->List({}, listing)) return FailureOutcome(failure);
      std::string text = "items:";
      for (const ItemSummary& item : listing.items) text += " " + Utf8(item.name);
      return text + "\nempty text: " + Utf8(listing.empty_text);
    }();
    if (SUCCEEDED(ole)) OleUninitialize();
    return outcome;
  }

  // Walks `layer`'s calls through the listing, each failing with `error`: a failed listing
  // shows no items, only one of `texts` (or the folder's own empty text) or a failure whose
  // code is one of `codes`; a listing that shows items shows them all.
  std::size_t Walk(Layer layer, int error, const std::set<HRESULT>& codes) {
    const std::string clean_items = clean_.substr(0, clean_.find('\n'));
    const std::string clean_empty_text = clean_.substr(clean_.find('\n') + 1);
    std::set<std::string> allowed;
    for (HRESULT hr : codes) allowed.insert("empty text: " + Utf8(platform::FailureText(hr)));
    allowed.insert(clean_empty_text);
    return platform::testing::WalkFaultsInChildProcesses(
        layer, error, [&] { return ListRoot(); },
        [&](const std::string& outcome) {
          if (outcome.starts_with("failure ")) {
            const HRESULT hr = static_cast<HRESULT>(std::stoul(outcome.substr(8, 8), nullptr, 16));
            EXPECT_TRUE(codes.contains(hr)) << outcome;
            return true;
          }
          if (outcome == clean_) return false;  // a step whose failure is passed over
          const std::string items = outcome.substr(0, outcome.find('\n'));
          // The empty view's text, which the service gives, may be missing from a whole
          // listing; the next host asks for it again.
          if (items == clean_items) return true;
          EXPECT_EQ(items, "items:") << "a failed listing showed a part of the folder";
          EXPECT_TRUE(allowed.contains(outcome.substr(outcome.find('\n') + 1))) << outcome;
          return true;
        },
        [&](const std::string& outcome) { EXPECT_EQ(outcome, clean_); });
  }

  ScratchFolder scratch_;
  std::unique_ptr<ServiceProcess> service_;
  platform::ScopedTestClock clock_;
  GUID clsid_{};
  std::string clean_;
};

TEST_F(ListingFaultTest, EachFailedSocketCallEndsTheListingAsDocumented) {
  const struct {
    const char* name;
    int error;
    std::set<HRESULT> codes;
  } faults[] = {
      {"reset", ECONNRESET, {WS_E_ENDPOINT_DISCONNECTED}},
      {"refused", ECONNREFUSED, {WS_E_ENDPOINT_NOT_FOUND}},
      {"no memory", ENOMEM, {E_OUTOFMEMORY}},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    const std::size_t injected = Walk(Layer::kSocket, fault.error, fault.codes);
    EXPECT_GT(injected, 20u);
    std::printf("a listing, a socket call %s: %zu faults injected and survived\n", fault.name,
                injected);
  }
}

TEST_F(ListingFaultTest, EachFailedFileCallEndsTheListingAsDocumented) {
  // The registry's files: the namespace's registration, the service's address and security.
  const std::size_t injected =
      Walk(Layer::kFile, EIO, {HRESULT_FROM_WIN32(ERROR_REGISTRY_IO_FAILED)});
  EXPECT_GT(injected, 3u);
  std::printf("a listing, a file call: %zu faults injected and survived\n", injected);
}

TEST_F(ListingFaultTest, EachFailedAllocationEndsTheListingWithOutOfMemory) {
  // A folder gives a host whose test (is it the file picker?) could not be made no view, until
  // the test can be made.
  const std::size_t injected = Walk(Layer::kAllocation, 0, {E_OUTOFMEMORY, E_NOINTERFACE});
  EXPECT_GT(injected, 20u);
  std::printf("a listing, an allocation: %zu faults injected and survived\n", injected);
}

}  // namespace
}  // namespace emulator
