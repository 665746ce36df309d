/*
 * Serves the web view over HTTP and carries each API request from a server thread to the module
 * and back. A check ahead of routing turns away requests without the token or from elsewhere; the
 * handlers then read folder and item names from the query, run one WebApi call through HostTasks
 * and send its JSON or file. Listings, files and events go out through providers that run after
 * their handler has returned, so these own or share what they read. Change notifications pass
 * through a mutex-guarded hub that each event stream follows with its own counter. Start must
 * settle the port before the serving thread begins.
 */
#include "emulator/web_server.h"

#include <sys/random.h>

#include <httplib.h>
#include <cctype>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>

#include "emulator/command_reports.h"
#include "emulator/report.h"
#include "emulator/staging_folder.h"
#include "emulator/web_assets.h"
#include "platform/text.h"

namespace emulator {
namespace {

constexpr char kJson[] = "application/json";
// The first chunk of a listing is small, so that the page draws its first rows at once.
constexpr size_t kFirstChunkItems = 100;
// A listing chunk is tested against this size before each item is added, so a chunk may run over
// it by part of one line.
constexpr size_t kChunkBytes = 64 * 1024;
// How long an event stream waits before it writes a comment, which finds closed connections.
constexpr auto kEventStreamQuiet = std::chrono::seconds(10);
constexpr unsigned kDefaultPictureSize = 96;
constexpr unsigned kLargestPictureSize = 1024;

// The change notifications the pages are told of, kept in order for the streams that wait.
class EventHub {
 public:
  // The event becomes a single "data:" line in Wait, so it must hold no line break. All waiters
  // are woken because each stream keeps its own position and needs its own copy.
  void Publish(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    if (events_.size() > kKept) events_.pop_front();
    ++published_;
    changed_.notify_all();
  }
  // Wakes the streams at once, which would otherwise sleep out their quiet period and hold up
  // Stop.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Waits a while for events after the `seen` first ones and appends them to `out`; false once
  // the hub is closed.
  bool Wait(std::uint64_t& seen, std::string& out) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and events published before the wait began. When the
    // time runs out with nothing new, the call still returns true and leaves `out` as it was.
    changed_.wait_for(lock, kEventStreamQuiet, [&] { return closed_ || published_ > seen; });
    // Closing wins over events not yet delivered; they are dropped.
    if (closed_) return false;
    const std::uint64_t missed = published_ - seen;
    // The deque holds the newest events, so the missed ones are at its end. With 70 published, 64
    // kept and `seen` 68, two were missed and the loop starts at 62. With `seen` 0, 70 were
    // missed, so it starts at 0 and the oldest six are lost to that stream.
    for (size_t i = missed > events_.size() ? 0 : events_.size() - missed; i < events_.size(); ++i)
      out += "event: change\ndata: " + events_[i] + "\n\n";
    seen = published_;
    return true;
  }
  std::uint64_t published() {
    std::lock_guard lock(mutex_);
    return published_;
  }

 private:
  // Bounds the memory when no stream is reading; a stream that falls further behind gets just the
  // newest ones.
  static constexpr size_t kKept = 64;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> events_;
  // Counts the events ever published, not those kept, so a stream's position stays valid when old
  // events are popped.
  std::uint64_t published_ = 0;
  bool closed_ = false;
};

// A missing parameter and an empty one both come out as an empty string.
std::u16string Param(const httplib::Request& request, const char* key) {
  return platform::Utf8ToUtf16(request.get_param_value(key));
}

// Values keep the order they have in the query, on which paths depend: p=A&p=B gives A, then B.
// Without the key the result is empty, which as a folder means the root.
std::vector<std::u16string> Params(const httplib::Request& request, const char* key) {
  std::vector<std::u16string> values;
  const size_t count = request.get_param_value_count(key);
  for (size_t i = 0; i < count; ++i)
    values.push_back(platform::Utf8ToUtf16(request.get_param_value(key, i)));
  return values;
}

// The folder a request names: p=... from the root down.
ItemPath FolderOf(const httplib::Request& request) {
  return Params(request, "p");
}

// The one item a request names: its folder and n=NAME.
bool ItemOf(const httplib::Request& request, ItemPath& item) {
  // Exactly one non-empty name is accepted, and `item` is left alone otherwise. p=A&p=B&n=C gives
  // the path A, B, C.
  std::vector<std::u16string> names = Params(request, "n");
  if (names.size() != 1 || names.front().empty()) return false;
  item = FolderOf(request);
  item.push_back(names.front());
  return true;
}

void SendError(httplib::Response& response, int status, const std::string& what) {
  response.status = status;
  response.set_content(
      JsonOf({ReportKind::kFailure,
              Value::Record(
                  {{"error", "",
                    Value::Record({{"text", "", Value::Text(platform::Utf8ToUtf16(what))}})}})}),
      kJson);
}

void Send(httplib::Response& response, const WebAnswer& answer) {
  response.status = answer.status;
  response.set_content(answer.json, kJson);
}

// Sends the file `answer` names, then lets `staging` go with it.
void SendFile(httplib::Response& response, const WebAnswer& answer, const std::string& type,
              std::shared_ptr<StagingFolder> staging) {
  // Shared, because the provider below reads from it after this function has returned.
  auto file = std::make_shared<std::ifstream>(answer.file, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(answer.file, error);
  if (error || !*file) return SendError(response, 500, "the file written for the answer is gone");
  response.set_content_provider(
      static_cast<size_t>(size), type,
      [file](size_t offset, size_t length, httplib::DataSink& sink) {
        char buffer[64 * 1024];
        // The server asks again with a higher offset until the announced size is sent. A file of
        // 150000 bytes goes out as 65536, 65536 and 18928.
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof buffer)));
        // Reading nothing means the file is shorter than announced, and false breaks off the
        // response.
        return file->gcount() > 0 && sink.write(buffer, static_cast<size_t>(file->gcount()));
      },
      [file, staging](bool) {});
}

// One name of a file in a folder: not empty, no separator of either kind, not "." or "..".
bool IsPlainFileName(const std::string& name) {
  // The limit counts bytes, not characters. The separator set is built with an explicit length of
  // 3, since a plain literal would end at the NUL and leave that byte unchecked.
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// A file name as the filename* parameter of Content-Disposition carries it: UTF-8, every byte
// but letters, digits and "-._~" as %XX.
std::string PercentEncoded(const std::string& name) {
  std::string encoded;
  // Unsigned, because isalnum is undefined for negative values and a sign-extended byte would
  // print more than two digits. The two UTF-8 bytes C3 A9 become "%C3%A9", and a space becomes
  // "%20".
  for (unsigned char byte : name) {
    if (std::isalnum(byte) != 0 || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
      encoded += static_cast<char>(byte);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      encoded += hex;
    }
  }
  return encoded;
}

// Constant time, so that the time of a refusal tells nothing of the token.
bool SameToken(const std::string& given, const std::string& token) {
  // The lengths must match before the loop, which indexes both strings by the token's size. The
  // loop then collects differences with no early exit.
  if (given.size() != token.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i]);
  return differ == 0;
}

}  // namespace

std::string NewAccessToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
  // for the remainder until all 16 are filled.
  while (got < sizeof bytes) {
    const ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
    if (count > 0) got += static_cast<size_t>(count);
  }
  std::string token;
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    token += hex;
  }
  return token;
}

// The route handlers and the serving thread capture `this`, so the object must stay at one address
// and outlive the thread. WebServer holds it by pointer and stops it before destroying it.
class WebServer::Impl {
 public:
  Impl(WebServerSettings settings, WebApi& api, HostTasks& tasks)
      : settings_(std::move(settings)), api_(api), tasks_(tasks) {}

  // Headers, access check and routes are all in place before the thread listens, so no request can
  // meet a half-configured server.
  bool Start(std::string& error) {
    server_.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; script-src 'self'; "
         "frame-ancestors 'none'"},
    });
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          if (Allowed(request)) return httplib::Server::HandlerResponse::Unhandled;
          response.status = 403;
          return httplib::Server::HandlerResponse::Handled;
        });
    Route();
    // Port 0 lets the system choose. Either way a failure ends up as a port that is not positive,
    // while settings_.port still holds the requested one for the message.
    const int port =
        settings_.port == 0
            ? server_.bind_to_any_port(settings_.host)
            : (server_.bind_to_port(settings_.host, settings_.port) ? settings_.port : -1);
    if (port <= 0) {
      error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port);
      return false;
    }
    // Written before the thread starts: Allowed compares Host and Origin with this port and reads
    // it without a lock.
    settings_.port = port;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return true;
  }

  std::string Authority() const {
    // An IPv6 address needs brackets to set its colons apart from the port's: "::1" with port 8080
    // gives "[::1]:8080".
    const bool v6 = settings_.host.find(':') != std::string::npos;
    return (v6 ? "[" + settings_.host + "]" : settings_.host) + ":" +
           std::to_string(settings_.port);
  }

  std::string Url() const { return "http://" + Authority() + "/?token=" + settings_.token; }

  void Announce(const std::string& event_json) { events_.Publish(event_json); }

  void Stop() {
    // The hub closes first, so that streams blocked in Wait return and the join below need not
    // wait for them to time out.
    events_.Close();
    server_.stop();
    // A second Stop, or one without a successful Start, finds no thread to join.
    if (thread_.joinable()) thread_.join();
  }

 private:
  // The token, this server as the Host (no other name may reach it through a rebinding of a
  // name to loopback), and no other origin: neither a cross-origin request nor a page of
  // another site that was handed the address.
  bool Allowed(const httplib::Request& request) const {
    if (!SameToken(request.get_param_value("token"), settings_.token)) return false;
    const std::string host = request.get_header_value("Host");
    const std::string port = ":" + std::to_string(settings_.port);
    // "localhost" is accepted beside the bound address, but the port must be given and match in
    // both forms.
    if (host != Authority() && host != "localhost" + port) return false;
    const std::string origin = request.get_header_value("Origin");
    // The origin is held against the Host just accepted, so a page opened under "localhost" may
    // call "localhost" but not the numeric address.
    if (!origin.empty() && origin != "http://" + host) return false;
    // Clients that do not send this header pass; "none" is what a browser sends when the user
    // opens the address directly.
    const std::string site = request.get_header_value("Sec-Fetch-Site");
    return site.empty() || site == "same-origin" || site == "none";
  }

  // Runs `task` on the host thread; false, with the answer sent, when the host is stopping.
  bool OnHost(httplib::Response& response, std::function<void()> task) {
    // Callers pass lambdas that refer to their own locals and read the results once this returns
    // true, so Run must have finished the task by then.
    if (tasks_.Run(std::move(task))) return true;
    SendError(response, 503, "the web view is stopping");
    return false;
  }

  void Route() {
    server_.Get("/", [this](const httplib::Request&, httplib::Response& response) {
      std::string page(FindWebAsset("index.html")->bytes);
      // The placeholder is 9 characters long. Each search starts from the top again, so the loop
      // ends only if the token does not itself contain the placeholder.
      for (size_t at; (at = page.find("{{token}}")) != std::string::npos;)
        page.replace(at, 9, settings_.token);
      response.set_content(page, std::string(FindWebAsset("index.html")->type));
    });
    // The pattern admits just these two names, and the captured one is the asset's name. The
    // result is used without a null test, so both must be built in.
    server_.Get(
        R"(/(app\.js|app\.css))", [](const httplib::Request& request, httplib::Response& response) {
          const WebAsset* asset = FindWebAsset(request.matches[1].str());
          response.set_content(asset->bytes.data(), asset->bytes.size(), std::string(asset->type));
        });
    server_.Get("/api/list", [this](const httplib::Request& request, httplib::Response& response) {
      List(request, response);
    });
    server_.Get("/api/menu", [this](const httplib::Request& request, httplib::Response& response) {
      WebAnswer answer;
      if (OnHost(response, [&] { answer = api_.Menu(FolderOf(request), Params(request, "n")); }))
        Send(response, answer);
    });
    server_.Post("/api/exec", [this](const httplib::Request& request, httplib::Response& response) {
      WebAnswer answer;
      if (OnHost(response, [&] {
            answer = api_.Execute(FolderOf(request), Params(request, "n"), Param(request, "verb"),
                                  Param(request, "caption"));
          }))
        Send(response, answer);
    });
    server_.Post("/api/rename",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   ItemPath item;
                   if (!ItemOf(request, item) || Param(request, "to").empty())
                     return SendError(response, 400, "rename needs one item (n) and a name (to)");
                   WebAnswer answer;
                   if (OnHost(response, [&] { answer = api_.Rename(item, Param(request, "to")); }))
                     Send(response, answer);
                 });
    server_.Post("/api/delete", [this](const httplib::Request& request,
                                       httplib::Response& response) {
      // Refused here, before the host thread is involved; the menu and exec routes, in contrast,
      // pass an empty selection on.
      if (Params(request, "n").empty())
        return SendError(response, 400, "delete needs the items (n)");
      WebAnswer answer;
      if (OnHost(response, [&] { answer = api_.Delete(FolderOf(request), Params(request, "n")); }))
        Send(response, answer);
    });
    server_.Post(
        "/api/mkdir", [this](const httplib::Request& request, httplib::Response& response) {
          WebAnswer answer;
          if (OnHost(response,
                     [&] { answer = api_.MakeFolder(FolderOf(request), Param(request, "name")); }))
            Send(response, answer);
        });
    server_.Get("/api/thumbnail",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Picture(request, response, &WebApi::Thumbnail);
                });
    server_.Get("/api/icon", [this](const httplib::Request& request, httplib::Response& response) {
      Picture(request, response, &WebApi::Icon);
    });
    server_.Get("/api/download",
                [this](const httplib::Request& request, httplib::Response& response) {
                  Download(request, response);
                });
    server_.Post("/api/dragover",
                 [this](const httplib::Request& request, httplib::Response& response) {
                   WebAnswer answer;
                   if (OnHost(response, [&] { answer = api_.DropEffect(FolderOf(request)); }))
                     Send(response, answer);
                 });
    // Taking a ContentReader makes the library hand over the body piece by piece instead of
    // collecting it in memory first.
    server_.Post("/api/upload", [this](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& content) {
      Upload(request, response, content);
    });
    server_.Get("/api/events",
                [this](const httplib::Request&, httplib::Response& response) { Events(response); });
  }

  void List(const httplib::Request& request, httplib::Response& response) {
    const ItemPath folder = FolderOf(request);
    ListingOptions options;
    // Set only when given, so that a request without "sort" keeps the default of ListingOptions.
    if (request.has_param("sort")) options.sort_column = Param(request, "sort");
    options.descending = request.get_param_value("desc") == "1";
    options.all_columns = request.get_param_value("all") == "1";
    auto listing = std::make_shared<Listing>();
    WebAnswer failure;
    bool listed = false;
    // The host thread fills the whole listing here; the JSON is then made on the server's thread
    // from that copy alone.
    if (!OnHost(response, [&] { listed = api_.List(folder, options, *listing, failure); })) return;
    if (!listed) return Send(response, failure);
    // Posted without waiting, so the response is not held up. The folder is captured by value
    // because the task may run after this handler has returned.
    tasks_.Post([this, folder] { api_.KeepOpen(folder); });
    // JSON lines, the head first: the page draws rows while the rest is on its way.
    response.set_chunked_content_provider(
        "application/x-ndjson",
        [listing, folder, next = size_t{0}, head = true](size_t, httplib::DataSink& sink) mutable {
          std::string chunk;
          if (head) chunk = JsonLineOf(ListingHeadValue(folder, *listing));
          // With 250 short items, the first call sends the head and items 0 to 99 and the second
          // sends 100 to 249. Lines that fill the chunk size sooner split the listing into more
          // calls.
          const size_t end =
              head ? std::min(listing->items.size(), kFirstChunkItems) : listing->items.size();
          for (; next < end && chunk.size() < kChunkBytes; ++next)
            chunk += JsonLineOf(ListingItemValue(*listing, next));
          head = false;
          if (!sink.write(chunk.data(), chunk.size())) return false;
          // Tested after the write, so an empty listing still sends its head before it ends.
          if (next == listing->items.size()) sink.done();
          return true;
        });
  }

  // A thumbnail or an icon (`draw`), of size=N pixels (default 96), as PNG.
  void Picture(const httplib::Request& request, httplib::Response& response,
               WebAnswer (WebApi::*draw)(const ItemPath&, unsigned, const std::filesystem::path&)) {
    ItemPath item;
    if (!ItemOf(request, item)) return SendError(response, 400, "a picture needs one item (n)");
    unsigned size = kDefaultPictureSize;
    if (request.has_param("size")) {
      const std::string text = request.get_param_value("size");
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
      // The whole text must be a number: "96px" stops early, an empty value or "-1" does not
      // parse, and a number too large for unsigned gives an error code. Zero is refused
      // separately.
      if (ec != std::errc{} || end != text.data() + text.size() || size == 0 ||
          size > kLargestPictureSize)
        return SendError(response, 400, "size is 1 to " + std::to_string(kLargestPictureSize));
    }
    std::string error;
    std::shared_ptr<StagingFolder> scratch =
        StagingFolder::Make(StagingFolder::Readers::kOwner, error);
    if (!scratch) return SendError(response, 500, error);
    WebAnswer answer;
    if (!OnHost(response, [&] { answer = (api_.*draw)(item, size, scratch->path()); })) return;
    // Only a 200 answer names a file to send. For others the JSON goes out and the scratch folder
    // is let go on return.
    if (answer.status != 200) return Send(response, answer);
    SendFile(response, answer, "image/png", std::move(scratch));
  }

  void Download(const httplib::Request& request, httplib::Response& response) {
    ItemPath item;
    if (!ItemOf(request, item)) return SendError(response, 400, "a download needs one item (n)");
    std::string error;
    std::shared_ptr<StagingFolder> staging =
        StagingFolder::Make(StagingFolder::Readers::kOwner, error);
    if (!staging) return SendError(response, 500, error);
    WebAnswer answer;
    if (!OnHost(response, [&] { answer = api_.Download(item, staging->path()); })) return;
    if (answer.status != 200) return Send(response, answer);
    // The name comes from the file that was written, not from the request, and is encoded so that
    // no byte of it can end the header or the parameter.
    response.set_header("Content-Disposition", "attachment; filename*=UTF-8''" +
                                                   PercentEncoded(answer.file.filename().string()));
    SendFile(response, answer, "application/octet-stream", std::move(staging));
  }

  // The files of a multipart body, each streamed into a staging folder under its own name and
  // dropped into the folder once all are whole; the staging folder goes afterwards. An upload
  // over the limit, or one cut off, drops nothing.
  void Upload(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& content) {
    if (!request.is_multipart_form_data())
      return SendError(response, 400, "an upload is multipart/form-data, one part a file");
    std::string error;
    std::shared_ptr<StagingFolder> staging =
        StagingFolder::Make(StagingFolder::Readers::kToldThePath, error);
    if (!staging) return SendError(response, 500, error);
    std::vector<std::filesystem::path> files;
    std::ofstream out;
    std::uint64_t total = 0;
    int refusal = 0;
    const bool read = content(
        [&](const httplib::MultipartFormData& part) {
          // A new part means the one before is complete. Closing flushes it, and a failed flush
          // ends the upload instead of leaving a short file in the list.
          if (out.is_open() && (out.close(), !out)) return false;
          const std::filesystem::path file = staging->path() / part.filename;
          // The name is judged first, so exists is not reached for one with a separator. A second
          // part called "a.txt" is refused, as is a form field without a file name.
          if (!IsPlainFileName(part.filename) || std::filesystem::exists(file)) {
            error = "\"" + part.filename + "\" is no name of one new file";
            refusal = 400;
            return false;
          }
          files.push_back(file);
          out.open(file, std::ios::binary | std::ios::trunc);
          staging->Share(file);
          return out.is_open();
        },
        [&](const char* data, size_t length) {
          // Counted over all parts and before writing, so the piece that crosses the limit is not
          // stored. With a limit of 1000, pieces of 900 and 200 are refused at 1100, while exactly
          // 1000 passes. A limit of 0 admits no content, rather than any amount.
          total += length;
          if (total > settings_.upload_limit) {
            error = "the upload is larger than " + std::to_string(settings_.upload_limit) +
                    " bytes, the limit of --max-upload";
            refusal = 413;
            return false;
          }
          return static_cast<bool>(out.write(data, static_cast<std::streamsize>(length)));
        });
    // No further part follows to close the last file, so it is closed here and its flush is
    // covered by the test of `out` below.
    if (out.is_open()) out.close();
    // Must come before the general test, because a callback that refuses also makes `read` false
    // and its own status and text would be lost.
    if (refusal != 0) return SendError(response, refusal, error);
    if (!read || !out || files.empty())
      return SendError(response, 400,
                       files.empty() ? "the upload holds no file"
                                     : "the upload was cut off; nothing was copied");
    WebAnswer answer;
    // The staging folder is held until this function returns, so the files are there for the whole
    // of the call.
    if (OnHost(response, [&] { answer = api_.Upload(FolderOf(request), files); }))
      Send(response, answer);
  }

  // Server-sent events: one "change" event per notification, as long as the page listens.
  void Events(httplib::Response& response) {
    // `seen` starts at the current count, so a stream gets only events published after it was
    // opened. The first call greets at once, which tells the page it is connected and to retry
    // after 1000 ms; later calls block in Wait.
    response.set_chunked_content_provider("text/event-stream",
                                          [this, seen = events_.published(), greeted = false](
                                              size_t, httplib::DataSink& sink) mutable {
                                            std::string out;
                                            if (!greeted) {
                                              greeted = true;
                                              out = "retry: 1000\n: listening\n\n";
                                            } else if (!events_.Wait(seen, out)) {
                                              return false;
                                            }
                                            // A quiet period still writes a comment line, since a
                                            // failing write is what shows that the page has gone.
                                            if (out.empty()) out = ": still here\n\n";
                                            return sink.write(out.data(), out.size());
                                          });
  }

  WebServerSettings settings_;
  WebApi& api_;
  HostTasks& tasks_;
  httplib::Server server_;
  std::thread thread_;
  EventHub events_;
};

WebServer::WebServer(WebServerSettings settings, WebApi& api, HostTasks& tasks)
    : impl_(std::make_unique<Impl>(std::move(settings), api, tasks)) {}

// The thread must be joined before the members go: destroying a joinable std::thread terminates
// the program.
WebServer::~WebServer() {
  Stop();
}

bool WebServer::Start(std::string& error) {
  return impl_->Start(error);
}

std::string WebServer::Url() const {
  return impl_->Url();
}

void WebServer::Announce(const std::string& event_json) {
  impl_->Announce(event_json);
}

void WebServer::Stop() {
  impl_->Stop();
}

}  // namespace emulator
