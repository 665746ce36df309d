/*
 * Passes change events between the processes of one user over local sockets that meet in one
 * folder. The receiving half is a detached thread that accepts peers, decodes their packets and
 * calls the delivery function. The announcing half runs on the caller's thread: it brings its
 * connections in line with the sockets in the folder, sends the encoded event to each, and for a
 * flush collects the answers. The halves keep separate state under separate mutexes; the announcer
 * asks the listener only for its own socket name, to leave itself out.
 */
#include "platform/change_channel.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr BYTE kVersion = 1;
constexpr BYTE kFlush = 1;
constexpr char kSuffix[] = ".socket";
constexpr int kPeerTimeoutMilliseconds = 1000;
constexpr size_t kHeaderBytes = 6;
// 6 + 2 * (2 + 32768) = 65546 bytes: the header and two items of the largest size, each behind its
// 16-bit length.
constexpr size_t kMaxPacketBytes = kHeaderBytes + 2 * (2 + kMaxChangeItemBytes);

void Report(const std::string& what) {
  std::u16string text = u"Change notification: " + Utf8ToUtf16(what) + u"\n";
  OutputDebugStringW(text.c_str());
}

// Reads errno, so it has to run before another call can change it.
std::string SystemError(const char* call) {
  return std::string(call) + ": " + std::strerror(errno);
}

// The user's notification folder, created when missing; nullopt (reported) when it is not
// this user's alone.
std::optional<std::string> NotificationFolder() {
  std::string folder;
  if (const char* configured = std::getenv("TARN_CHANGE_NOTIFY_DIR"); configured && *configured) {
    folder = configured;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    folder = std::string(runtime) + "/tarn-change-notify";
  } else {
    folder = "/tmp/tarn-change-notify-" + std::to_string(getuid());
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Report(SystemError("mkdir") + " (" + folder + ")");
    return std::nullopt;
  }
  // A folder that already existed may be anyone's, hence the check. lstat does not follow a
  // symbolic link, so a link to a folder is refused too. Mode 0700 passes; 0750 does not, as 0750
  // & 077 is 050.
  struct stat status;
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      status.st_uid != getuid() || (status.st_mode & 077) != 0) {
    Report(folder + " is not a folder of this user's alone; events stay in this process");
    return std::nullopt;
  }
  return folder;
}

// Asks the kernel, not the peer, for the other end's user; a failed query counts as another user.
bool SameUser(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

// 1000 ms becomes 1 s and 0 us. A blocked send or recv, and connect through the send timeout, then
// fails instead of holding up the caller.
void SetTimeouts(int socket) {
  timeval timeout{kPeerTimeoutMilliseconds / 1000, (kPeerTimeoutMilliseconds % 1000) * 1000};
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// The packet

void AppendItem(std::vector<BYTE>& packet, PCIDLIST_ABSOLUTE item) {
  // A null item is written as size 0. The size must fit 16 bits: AnnounceToOtherProcesses has
  // already turned away items over 32768 bytes. A size of 300 is written as 2C 01.
  size_t size = item != nullptr ? ILGetSize(item) : 0;
  packet.push_back(static_cast<BYTE>(size));
  packet.push_back(static_cast<BYTE>(size >> 8));
  const auto* bytes = reinterpret_cast<const BYTE*>(item);
  packet.insert(packet.end(), bytes, bytes + size);
}

std::vector<BYTE> Encode(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2,
                         bool flush) {
  auto value = static_cast<DWORD>(event);
  std::vector<BYTE> packet{kVersion,
                           flush ? kFlush : BYTE{0},
                           static_cast<BYTE>(value),
                           static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
  AppendItem(packet, item1);
  AppendItem(packet, item2);
  return packet;
}

struct Decoded {
  bool flush;
  LONG event;
  PCIDLIST_ABSOLUTE items[2];  // within the packet's bytes
};

// Reads one item at `offset`, checked against the bytes that remain; false when malformed.
bool DecodeItem(const std::vector<BYTE>& packet, size_t& offset, PCIDLIST_ABSOLUTE& item) {
  // offset never passes the packet's end, so this unsigned difference cannot wrap.
  if (packet.size() - offset < 2) return false;
  size_t size = packet[offset] | (packet[offset + 1] << 8);
  offset += 2;
  item = nullptr;
  if (size == 0) return true;
  if (size > packet.size() - offset || IdListSize(&packet[offset], size) != size) return false;
  item = reinterpret_cast<PCIDLIST_ABSOLUTE>(&packet[offset]);
  offset += size;
  return true;
}

// Refuses another version, unknown flag bits, and bytes left over after the second item. The items
// returned point into packet, so they last only as long as its bytes stay put.
std::optional<Decoded> Decode(const std::vector<BYTE>& packet) {
  if (packet.size() < kHeaderBytes || packet[0] != kVersion || (packet[1] & ~kFlush) != 0) {
    return std::nullopt;
  }
  Decoded decoded{packet[1] == kFlush,
                  static_cast<LONG>(packet[2] | (packet[3] << 8) | (packet[4] << 16) |
                                    (static_cast<DWORD>(packet[5]) << 24)),
                  {}};
  size_t offset = kHeaderBytes;
  if (!DecodeItem(packet, offset, decoded.items[0]) ||
      !DecodeItem(packet, offset, decoded.items[1]) || offset != packet.size()) {
    return std::nullopt;
  }
  return decoded;
}

// The listening side

struct Listener {
  // Used up by the first attempt even when that fails: StartListening returns normally, so it is
  // not tried again.
  std::once_flag started;
  std::mutex mutex;
  std::string socket_name;  // empty while not listening
  pid_t process = 0;        // a forked child does not listen on its parent's socket
  std::string socket_path;

  ~Listener() {
    if (process == getpid() && !socket_path.empty()) unlink(socket_path.c_str());
  }
};

Listener& TheListener() {
  static Listener listener;
  return listener;
}

// The process id and 64 random bits, such as 1234-0a1b2c3d4e5f6071.socket. The random part keeps a
// process with a reused id from taking the name of a leftover socket, which rename would replace.
std::string RandomName() {
  std::random_device random;
  char text[32];
  std::snprintf(text, sizeof text, "%d-%08x%08x", static_cast<int>(getpid()), random(), random());
  return std::string(text) + kSuffix;
}

// Takes one packet from a peer and delivers it; false when the connection should end.
bool Receive(int peer, std::vector<BYTE>& buffer, ChangeDelivery deliver) {
  // One byte more than the largest packet Encode makes, so a longer one does not arrive cut to
  // exactly that size.
  buffer.resize(kMaxPacketBytes + 1);
  ssize_t received = recv(peer, buffer.data(), buffer.size(), 0);
  if (received <= 0) return false;
  buffer.resize(static_cast<size_t>(received));
  std::optional<Decoded> decoded = Decode(buffer);
  if (!decoded) {
    Report("a packet that does not parse ends its connection");
    return false;
  }
  // Runs before the answer, so that a flush means the event was handed over. The items lie in
  // buffer, which the next packet overwrites, so deliver must copy what it keeps.
  deliver(decoded->event, decoded->items[0], decoded->items[1]);
  if (decoded->flush) {
    const BYTE done = 1;
    if (send(peer, &done, 1, MSG_NOSIGNAL) != 1) return false;
  }
  return true;
}

// polled[0] stays the listening socket; the peers follow it. Each round takes at most one packet
// from a peer, so a busy one does not starve the others.
[[noreturn]] void Serve(int listening, ChangeDelivery deliver) {
  std::vector<pollfd> polled{{listening, POLLIN, 0}};
  std::vector<BYTE> buffer;
  for (;;) {
    if (poll(polled.data(), polled.size(), -1) < 0) continue;  // EINTR
    // Backwards, so that erasing an entry shifts only those already handled; index 0 is left out.
    for (size_t i = polled.size(); i-- > 1;) {
      if (polled[i].revents == 0) continue;
      // Data is read before a hang-up is acted on: packets queued by a peer that has closed are
      // still delivered, one a round, until recv returns 0.
      if ((polled[i].revents & POLLIN) != 0 && Receive(polled[i].fd, buffer, deliver)) continue;
      close(polled[i].fd);
      polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if ((polled[0].revents & POLLIN) == 0) continue;
    int peer = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    if (!SameUser(peer)) {
      Report("refused a peer of another user");
      close(peer);
      continue;
    }
    SetTimeouts(peer);
    polled.push_back({peer, POLLIN, 0});
  }
}

void StartListening(ChangeDelivery deliver) {
  std::optional<std::string> folder = NotificationFolder();
  if (!folder) return;
  int listening = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listening < 0) {
    Report(SystemError("socket"));
    return;
  }
  // Bound under another name and renamed once it listens, so that no announcer finds the
  // socket before it accepts (and takes it for a stale one).
  std::string name = RandomName();
  std::string path = *folder + "/" + name;
  // Scans look for names that end in .socket, so they pass over this one.
  std::string binding = path + ".binding";
  sockaddr_un address = Address(binding);
  // The longer of the two names is the one measured, so the final path fits as well.
  if (binding.size() >= sizeof address.sun_path) {
    Report(binding + " is too long for a socket");
    close(listening);
    return;
  }
  if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening, SOMAXCONN) != 0 || rename(binding.c_str(), path.c_str()) != 0) {
    // Reported first, as unlink and close may change errno.
    Report(SystemError("listen") + " (" + path + ")");
    unlink(binding.c_str());
    close(listening);
    return;
  }
  Listener& listener = TheListener();
  {
    std::lock_guard lock(listener.mutex);
    listener.socket_name = name;
    listener.socket_path = path;
    listener.process = getpid();
  }
  std::thread(Serve, listening, deliver).detach();
}

// The announcing side

struct Announcer {
  std::mutex mutex;
  pid_t process = 0;  // connections are not shared with a forked child
  std::optional<std::string> folder;
  int changes = -1;  // inotify on the folder: a peer came or went
  bool scanned = false;
  std::map<std::string, int> peers;  // socket name -> connection
};

Announcer& TheAnnouncer() {
  static Announcer* announcer = new Announcer;
  return *announcer;
}

// Empty in a forked child, which therefore treats its parent's socket as a peer's.
std::string OwnSocketName() {
  Listener& listener = TheListener();
  std::lock_guard lock(listener.mutex);
  return listener.process == getpid() ? listener.socket_name : std::string();
}

void Drop(Announcer& announcer, std::map<std::string, int>::iterator peer) {
  close(peer->second);
  announcer.peers.erase(peer);
}

void Connect(Announcer& announcer, const std::string& name) {
  std::string path = *announcer.folder + "/" + name;
  int peer = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (peer < 0) return;
  // Set before connect, which could otherwise wait without limit for room in a full backlog.
  SetTimeouts(peer);
  sockaddr_un address = Address(path);
  if (connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // No one listens there any more: its process ended without removing it.
    if (errno == ECONNREFUSED) unlink(path.c_str());
    close(peer);
    return;
  }
  if (!SameUser(peer)) {
    Report("refused a peer of another user");
    close(peer);
    return;
  }
  announcer.peers.emplace(name, peer);
}

// Connects to the peers that came since the last look and forgets the ones that went.
void UpdatePeers(Announcer& announcer) {
  if (announcer.process != getpid()) {
    // First use, or the first in a forked child, whose inherited connections are its parent's.
    for (auto& [name, peer] : announcer.peers) close(peer);
    announcer.peers.clear();
    if (announcer.changes >= 0) close(announcer.changes);
    announcer.changes = -1;
    announcer.scanned = false;
    announcer.process = getpid();
    announcer.folder = NotificationFolder();
    if (announcer.folder) {
      // The watch is in place before the folder is first listed, so a socket that arrives during
      // the listing leaves an event for the next call.
      announcer.changes = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (announcer.changes >= 0 &&
          inotify_add_watch(announcer.changes, announcer.folder->c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0) {
        close(announcer.changes);
        announcer.changes = -1;
      }
    }
  }
  if (!announcer.folder) return;
  // Without a working watch the folder is listed on every call.
  bool changed = !announcer.scanned || announcer.changes < 0;
  alignas(inotify_event) char events[4096];
  // Empties the queue before the listing; only whether there were events matters, not what they
  // say. The descriptor is non-blocking, so read fails once the queue is empty.
  while (announcer.changes >= 0 && read(announcer.changes, events, sizeof events) > 0) {
    changed = true;
  }
  if (!changed) return;
  announcer.scanned = true;
  DIR* directory = opendir(announcer.folder->c_str());
  if (directory == nullptr) return;
  std::map<std::string, int> present;
  const std::string own = OwnSocketName();
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name.size() <= sizeof kSuffix - 1 || !name.ends_with(kSuffix) || name == own) continue;
    present.emplace(name, -1);
  }
  closedir(directory);
  for (auto peer = announcer.peers.begin(); peer != announcer.peers.end();) {
    auto next = std::next(peer);
    if (!present.contains(peer->first)) Drop(announcer, peer);
    peer = next;
  }
  // Also retries names whose earlier connection failed or was dropped.
  for (const auto& [name, ignored] : present) {
    if (!announcer.peers.contains(name)) Connect(announcer, name);
  }
}

}  // namespace

void ListenForOtherProcesses(ChangeDelivery deliver) {
  Listener& listener = TheListener();
  std::call_once(listener.started, StartListening, deliver);
}

void AnnounceToOtherProcesses(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2,
                              bool flush) {
  if ((item1 != nullptr && ILGetSize(item1) > kMaxChangeItemBytes) ||
      (item2 != nullptr && ILGetSize(item2) > kMaxChangeItemBytes)) {
    return;
  }
  const std::vector<BYTE> packet = Encode(event, item1, item2, flush);
  Announcer& announcer = TheAnnouncer();
  std::lock_guard lock(announcer.mutex);
  UpdatePeers(announcer);
  // All sends come before the first wait for an answer, so the peers work on a flush at the same
  // time.
  std::vector<std::string> to_answer;
  for (auto peer = announcer.peers.begin(); peer != announcer.peers.end();) {
    auto next = std::next(peer);
    if (send(peer->second, packet.data(), packet.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(packet.size())) {
      if (flush) to_answer.push_back(peer->first);
    } else {
      Report("dropped a peer that did not take an event: " + SystemError("send"));
      Drop(announcer, peer);
    }
    peer = next;
  }
  for (const std::string& name : to_answer) {
    // Always found: the mutex is still held, and this loop drops only the entry it has just waited
    // for.
    auto peer = announcer.peers.find(name);
    BYTE done;
    if (recv(peer->second, &done, 1, 0) != 1) Drop(announcer, peer);
  }
}

}  // namespace platform
