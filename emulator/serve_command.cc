/*
 * Turns the arguments of serve into a Command and then runs the web server on a loopback address
 * until SIGTERM or an interrupt. The parser checks the options and stores the address as
 * HOST:PORT, a form the run step splits again without checking it. While the server is up, the
 * calling thread pumps messages, and a listener passes shell change notifications on to the pages.
 */
#include "emulator/serve_command.h"

#include <arpa/inet.h>

#include <charconv>
#include <csignal>

#include "emulator/host_tasks.h"
#include "emulator/web_api.h"
#include "emulator/web_server.h"
#include "platform/change_notify.h"
#include "platform/com_memory.h"
#include "platform/shell_folder.h"
#include "platform/text.h"

namespace emulator {
namespace {

// The registration names this message and Handle looks for it, so both must use the same constant.
constexpr UINT kNotification = WM_USER + 0x101;
constexpr std::uint64_t kDefaultUploadMebibytes = 1024;
// Counted in MiB: 2^30 of them shifted left by 20 make 2^50 bytes, which fits in 64 bits.
constexpr std::uint64_t kMostUploadMebibytes = std::uint64_t{1} << 30;

std::atomic<bool> terminated = false;

// Does no more than set the flag, since little else is allowed inside a signal handler; the pump's
// end condition reads it.
void OnTerminate(int) {
  terminated = true;
}

bool IsLoopback(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Tells the pages of every change notification below the namespace's root, while it lives.
class ChangeListener {
 public:
  // If the root cannot be opened or named, the listener stays without a window or registration,
  // and the server runs on without announcements.
  ChangeListener(ShellSession& shell, WebServer& server) : server_(server) {
    ComPtr<IShellFolder> root;
    ComPtr<IPersistFolder2> persist;
    PIDLIST_ABSOLUTE absolute = nullptr;
    if (shell.OpenFolder({}, root) || FAILED(root.As(&persist)) ||
        FAILED(persist->GetCurFolder(&absolute))) {
      return;
    }
    // GetCurFolder hands the list to its caller, so it is owned here until the constructor ends,
    // after the registration has read it through the entry.
    const std::unique_ptr<ITEMIDLIST> list(absolute);
    window_ =
        CreateWindowExW(0, u"STATIC", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // TRUE makes the registration recursive, so it covers the whole namespace below the root.
    const SHChangeNotifyEntry entry{list.get(), TRUE};
    registration_ = SHChangeNotifyRegister(
        window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel | SHCNRF_NewDelivery, SHCNE_ALLEVENTS,
        kNotification, 1, &entry);
  }
  ~ChangeListener() {
    // Deregistered before the window goes, so that no notification is sent to a destroyed window.
    if (registration_ != 0) SHChangeNotifyDeregister(registration_);
    if (window_ != nullptr) DestroyWindow(window_);
  }

  // Whether `message` was a notification, which the pages are then told of.
  bool Handle(const MSG& message) {
    if (message.hwnd != window_ || message.message != kNotification) return false;
    PIDLIST_ABSOLUTE* items = nullptr;
    LONG event = 0;
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(message.wParam),
                                            static_cast<DWORD>(message.lParam), &items, &event);
    // The message was still meant for this window, so it counts as handled although there is
    // nothing to announce.
    if (lock == nullptr) return true;
    SHChangeNotification_Unlock(lock);
    // The event number was copied out by the lock call, so it outlives the unlock; items does not
    // and is left alone. A new folder, SHCNE_MKDIR, is announced as {"event":8}.
    server_.Announce("{\"event\":" + std::to_string(event) + "}");
    return true;
  }

 private:
  WebServer& server_;
  HWND window_ = nullptr;
  ULONG registration_ = 0;
};

}  // namespace

std::optional<Command> ParseServeCommand(std::span<const std::string> args,
                                         const std::optional<std::string>& listen,
                                         const std::optional<std::string>& max_upload,
                                         std::string& error) {
  if (!args.empty()) {
    error = "serve takes no PATH, not \"" + args[0] + "\"";
    return std::nullopt;
  }
  Command command;
  command.kind = CommandKind::kServe;
  command.listen = "127.0.0.1:0";
  std::uint64_t mebibytes = kDefaultUploadMebibytes;
  if (max_upload) {
    const char* end = max_upload->data() + max_upload->size();
    const auto [stop, ec] = std::from_chars(max_upload->data(), end, mebibytes);
    // The check of stop refuses trailing characters, as in "10x"; a sign or an empty string
    // already fails in from_chars.
    if (ec != std::errc{} || stop != end || mebibytes == 0 || mebibytes > kMostUploadMebibytes) {
      error = "--max-upload needs a whole number of MiB from 1 to " +
              std::to_string(kMostUploadMebibytes) + ", not \"" + *max_upload + "\"";
      return std::nullopt;
    }
  }
  command.upload_limit = mebibytes << 20;
  if (!listen) return command;
  // The last colon splits host from port, since an IPv6 address has colons of its own:
  // "[::1]:8080" gives "[::1]", then "::1" without its brackets, and 8080.
  const size_t colon = listen->rfind(':');
  std::string host = colon == std::string::npos ? "" : listen->substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  unsigned port = 0;
  const char* digits = colon == std::string::npos ? listen->data() : listen->data() + colon + 1;
  const char* end = listen->data() + listen->size();
  const auto [stop, ec] = std::from_chars(digits, end, port);
  if (host.empty() || ec != std::errc{} || stop != end || port > 65535) {
    error = "--listen needs ADDRESS:PORT, such as 127.0.0.1:8080, not \"" + *listen + "\"";
    return std::nullopt;
  }
  if (!IsLoopback(host)) {
    error = "--listen takes a loopback address (127.0.0.1, ::1 or localhost), not \"" + host + "\"";
    return std::nullopt;
  }
  command.listen = host + ":" + std::to_string(port);
  return command;
}

int RunServeCommand(const Command& command, ShellSession& shell, NamespaceSession& browsed,
                    ShellActions& actions, const CommandOutput& output) {
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);

  const size_t colon = command.listen.rfind(':');
  WebServerSettings settings;
  settings.host = command.listen.substr(0, colon);
  if (settings.host == "localhost") settings.host = "127.0.0.1";
  // The parser wrote this port from a number of at most 65535, so the conversion cannot fail.
  settings.port = std::stoi(command.listen.substr(colon + 1));
  settings.token = NewAccessToken();
  settings.upload_limit = command.upload_limit;

  HostTasks tasks;
  WebApi api(shell, browsed, actions);
  // Declared after the API and the tasks it is given, so it is destroyed before them; the listener
  // below refers to the server and goes first of all.
  WebServer server(settings, api, tasks);
  std::string error;
  if (!server.Start(error))
    return ReportFailure(
        "serve", Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), platform::Utf8ToUtf16(error)),
        output);
  output.out << server.Url() << std::endl;
  ChangeListener changes(shell, server);
  // Blocks here for the life of the server. The first function takes the change notifications, the
  // second says when to stop; interrupted may be null.
  tasks.Pump([&](const MSG& message) { return changes.Handle(message); },
             [&] { return terminated || (output.interrupted != nullptr && *output.interrupted); });
  server.Stop();
  return kExitSuccess;
}

}  // namespace emulator
