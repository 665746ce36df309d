// The web view's HTTP server: one page and its JSON API, on a loopback address only, for the
// holder of a random token alone. Every request must carry the token (?token=...), name this
// server as its Host and come from no other origin; anything else gets 403 and nothing more.
//
//   GET  /                    the page, with its script and style (/app.js, /app.css)
//   GET  /api/list            a folder's listing as JSON lines, streamed (web_api.h)
//   GET  /api/menu            the context menu of a selection (n=...) or of the background
//   POST /api/exec            chooses a menu entry (verb=... or caption=...)
//   POST /api/rename, /api/delete, /api/mkdir
//   GET  /api/thumbnail       PNG, and /api/icon the icon the shell draws for the item
//   GET  /api/download        one file, copied out through the items' data object
//   POST /api/dragover        the effect a drop of files would have: {"effect"}
//   POST /api/upload          files (multipart) dropped into the folder as CF_HDROP paths
//   GET  /api/events          change notifications, as server-sent events
//
// A folder is named by its path's display names, one p=... each from the root down; the
// items of a selection by their names in it, one n=... each. The module is called on the host
// thread only (host_tasks.h): the server's threads queue their work there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "emulator/host_tasks.h"
#include "emulator/web_api.h"

namespace emulator {

struct WebServerSettings {
  std::string host = "127.0.0.1";  // a loopback address
  int port = 0;                    // 0: a free port
  std::string token;               // what every request must carry
  std::uint64_t upload_limit = 0;  // the bytes one upload may hold, all its files together
};

class WebServer {
 public:
  WebServer(WebServerSettings settings, WebApi& api, HostTasks& tasks);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds the address and starts serving on a thread of its own; false when the address cannot
  // be bound (`error` says why).
  bool Start(std::string& error);
  // The page's address, with the token: http://127.0.0.1:PORT/?token=...
  std::string Url() const;
  // Tells the pages that change notifications named `event` arrived; any thread.
  void Announce(const std::string& event_json);
  // Ends every request and the serving thread.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A new random token: 32 hexadecimal digits from the system's random source.
std::string NewAccessToken();

}  // namespace emulator
