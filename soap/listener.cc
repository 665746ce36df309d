// The listener: one thread waits (epoll) on the listening socket and every connection, reads what
// arrives into each connection's session (server_session.h), sends what the session wrote and
// keeps every time limit; a session's steps that take time run on the worker pool. The loop owns
// the connections: it hands one to a worker only with the work, reads nothing of it meanwhile
// (watching only for its client's going), and takes it back when the worker is done.
#include "soap/listener.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>

#include "soap/framing_encoder.h"
#include "soap/server_session.h"
#include "soap/worker_pool.h"

namespace soap {
namespace {

using Next = ServerSession::Next;

// How long a closing connection waits for its client to read the last record and leave, so
// that closing does not reset the connection under a client still writing.
constexpr std::chrono::milliseconds kCloseLinger{1000};
// The pause in accepting after the process ran out of descriptors.
constexpr std::chrono::milliseconds kAcceptPause{100};
// Bytes read from one connection per turn, so that a fast client does not starve the others.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerTurn = 4;
constexpr int kEventsPerWait = 256;
// Epoll keys of the two descriptors that are no connection.
constexpr std::uint64_t kListeningKey = 0;
constexpr std::uint64_t kWakeKey = 1;

// Failed sign-ins, counted by client address and the account it signed in as: after the
// settings' free failures, each further attempt waits, one at a time, for a pause that doubles with
// every failure up to kMaxSignInPause, as a login service slows a guesser down (while a user who
// mistyped a password, whose every call fails the same way, is not held back). A record is
// forgotten kSignInMemory after its last failure; at most kSignInRecords are kept, and the
// pause of a record kept stands even when no room is left for new ones.
constexpr std::chrono::seconds kMaxSignInPause{30};
constexpr std::chrono::minutes kSignInMemory{15};
constexpr std::size_t kSignInRecords = 10000;

// The pause after `failures`, `beyond_free` of them past the free ones.
std::chrono::milliseconds SignInPause(int beyond_free) {
  const int doublings = std::min(beyond_free, 5);
  return std::min<std::chrono::milliseconds>(std::chrono::seconds(1) * (1 << doublings),
                                             kMaxSignInPause);
}

// The address of "host:port" or "[host]:port", without its port.
std::string HostOf(const std::string& client) {
  const std::size_t colon = client.rfind(':');
  return colon == std::string::npos ? client : client.substr(0, colon);
}

std::string Seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// What a connection waits for, and so which time limit holds.
enum class Wait : std::uint8_t {
  kNothing = 0,   // its step runs, or it stalls until the client leaves
  kPreamble = 1,  // the preamble, up to the upgrade or its end
  kSignIn = 2,    // the handshake and the secured preamble
  kMessage = 3,   // the rest of a request begun
  kIdle = 4,      // the next request
  kSending = 5,   // the client to read what was sent
  kLeaving = 6,   // the client to leave after the last record
};

}  // namespace

class Listener::Loop {
 public:
  Loop(const ListenerSettings& settings, PeerSessionFactory factory,
       std::unique_ptr<TcpListener> socket)
      : settings_(settings),
        factory_(std::move(factory)),
        socket_(std::move(socket)),
        pool_(settings_.max_concurrent_calls) {}

  ~Loop() {
    Stop();
    if (wake_ >= 0) close(wake_);
    if (epoll_ >= 0) close(epoll_);
  }

  HRESULT Start() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wake_ < 0) return E_OUTOFMEMORY;
    if (!Watch(socket_->fd(), kListeningKey, EPOLLIN) || !Watch(wake_, kWakeKey, EPOLLIN)) {
      return E_OUTOFMEMORY;
    }
    try {
      // Workers hand back at most one finished step per connection: no push reallocates.
      finished_.reserve(settings_.max_connections);
      taken_.reserve(settings_.max_connections);
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& [key, connection] : connections_) connection->gone.Cancel();
    pool_.Stop();
    connections_.clear();
    socket_.reset();
  }

  std::size_t sessions_started() const { return sessions_started_; }

 private:
  struct Connection {
    Connection(const ListenerSettings& settings, const PeerSessionFactory& factory,
               std::uint64_t epoll_key, std::unique_ptr<TcpConnection> socket)
        : key(epoll_key),
          tcp(std::move(socket)),
          session(settings, factory, this->tcp->PeerAddress(), &gone) {}

    const std::uint64_t key;
    std::unique_ptr<TcpConnection> tcp;
    Cancellation gone;
    ServerSession session;
    Next next = Next::kRead;
    std::uint32_t watched = 0;  // the epoll events asked for
    bool busy = false;          // a worker runs its step, or it waits for its sign-in's turn
    bool waiting_turn = false;  // its sign-in waits for the pause of its failures to pass
    std::string sign_in;        // the record of the sign-in its step runs (sign_ins_)
    bool pending = true;        // counted among the sessions not yet begun
    bool peer_ended = false;    // the client has ended its stream
    bool write_shut = false;
    Wait wait = Wait::kPreamble;
    Deadline since = Clock::now();  // when it began to wait as it does
    Deadline deadline = kNoDeadline;
  };

  bool Watch(int fd, std::uint64_t key, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
  }

  void Rewatch(Connection& connection, std::uint32_t events) {
    if (connection.watched == events && !(events & EPOLLONESHOT)) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = connection.key;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.tcp->fd(), &event);
    connection.watched = events;
  }

  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
  }

  void Run() {
    epoll_event events[kEventsPerWait];
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      const int ready = epoll_wait(epoll_, events, kEventsPerWait, WaitMilliseconds());
      for (int i = 0; i < ready; ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key == kListeningKey) {
          AcceptAll();
        } else if (key == kWakeKey) {
          TakeFinished();
        } else if (auto found = connections_.find(key); found != connections_.end()) {
          OnEvents(*found->second, events[i].events);
        }
      }
      if (Clock::now() >= next_deadline_) ExpireConnections();
    }
  }

  int WaitMilliseconds() const {
    if (next_deadline_ == kNoDeadline) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_deadline_ - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF));
  }

  void AcceptAll() {
    for (;;) {
      std::unique_ptr<TcpConnection> tcp;
      const HRESULT hr = socket_->AcceptAvailable(nullptr, &tcp);
      if (FAILED(hr)) {
        // Out of descriptors, say: the client waits in the queue until some are free.
        Refused("a client", "no descriptor or memory was left to take its connection");
        Rewatch(listening_, 0);
        accept_paused_until_ = Clock::now() + kAcceptPause;
        ScheduleAt(accept_paused_until_);
        return;
      }
      if (!tcp) return;
      if (connections_.size() >= settings_.max_connections) {
        RefuseAtOnce(*tcp, "the service holds " + std::to_string(settings_.max_connections) +
                               " connections at once");
      } else if (pending_ >= settings_.max_pending_sessions) {
        RefuseAtOnce(*tcp, "the service has " + std::to_string(settings_.max_pending_sessions) +
                               " clients starting sessions already");
      } else {
        Adopt(std::move(tcp));
      }
    }
  }

  void RefuseAtOnce(TcpConnection& tcp, const std::string& why) {
    Refused(tcp.PeerAddress(), why);
    std::vector<std::uint8_t> fault;
    framing::AppendFault(framing::FramingFault::kServerTooBusy, &fault);
    // Reading what already came keeps the close from resetting the fault away.
    std::uint8_t scratch[4096];
    std::size_t received = 0;
    bool ended = false;
    tcp.ReadAvailable(scratch, &received, &ended);
    std::size_t sent = 0;
    tcp.WriteAvailable(fault, &sent);
    tcp.ShutdownWrite();
  }

  void Adopt(std::unique_ptr<TcpConnection> tcp) {
    const std::uint64_t key = next_key_++;
    try {
      auto connection = std::make_unique<Connection>(settings_, factory_, key, std::move(tcp));
      Connection& adopted = *connection;
      if (!Watch(adopted.tcp->fd(), key, EPOLLIN | EPOLLRDHUP)) return;
      adopted.watched = EPOLLIN | EPOLLRDHUP;
      connections_.emplace(key, std::move(connection));
      ++pending_;
      ++sessions_started_;
      Schedule(adopted);
    } catch (const std::bad_alloc&) {
      // The connection closes as it goes out of scope; the client may try again.
    }
  }

  void OnEvents(Connection& connection, std::uint32_t events) {
    if (connection.busy) {
      // Watched only for its client's going, once: the worker's call learns of it.
      connection.gone.Cancel();
      return;
    }
    if (events & EPOLLOUT) {
      if (!Flush(connection)) return;
      if (connection.session.output().empty()) Act(connection, connection.next);
      return;
    }
    Read(connection);
  }

  void Read(Connection& connection) {
    std::uint8_t* buffer = ReadBuffer();
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
      std::size_t received = 0;
      bool ended = false;
      const HRESULT hr = connection.tcp->ReadAvailable({buffer, kReadChunk}, &received, &ended);
      if (FAILED(hr)) {
        Remove(connection);  // reset by the client: nothing more can reach it
        return;
      }
      if (received == 0 && !ended) break;
      if (ended) connection.peer_ended = true;
      if (connection.next == Next::kClose) {
        if (ended) {
          Remove(connection);
          return;
        }
        continue;  // what a leaving client still sends is dropped
      }
      const Next next = connection.session.Receive({buffer, received});
      if (next != Next::kRead || ended) {
        Act(connection, next);
        return;
      }
      if (received < kReadChunk) break;
    }
    Act(connection, connection.next == Next::kClose ? Next::kClose : Next::kRead);
  }

  std::uint8_t* ReadBuffer() {
    if (!read_buffer_) read_buffer_ = std::make_unique<std::uint8_t[]>(kReadChunk);
    return read_buffer_.get();
  }

  // Sends what the session wrote, as far as the socket takes it; false when the connection
  // failed and is gone.
  bool Flush(Connection& connection) {
    std::vector<std::uint8_t>& output = connection.session.output();
    if (output.empty()) return true;
    std::size_t sent = 0;
    const HRESULT hr = connection.tcp->WriteAvailable(output, &sent);
    if (FAILED(hr)) {
      Remove(connection);
      return false;
    }
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(sent));
    return true;
  }

  // Carries out what the session asked for once it was fed or its step ran.
  void Act(Connection& connection, Next next) {
    if (!Flush(connection)) return;
    if (connection.pending && connection.session.established()) {
      connection.pending = false;
      --pending_;
    }
    if (next == Next::kClose && connection.next != Next::kClose) {
      if (!connection.session.refusal().empty()) {
        Refused(connection.session.client(), connection.session.refusal());
      }
    }
    connection.next = next;
    switch (next) {
      case Next::kWork:
        connection.busy = true;
        Rewatch(connection, EPOLLRDHUP | EPOLLONESHOT);
        if (!SignInsTurn(connection)) return;
        if (!pool_.Submit([this, &connection] { RunStep(connection); })) {
          connection.busy = false;
          Refused(connection.session.client(), "no worker thread could be made to serve it");
          Remove(connection);
          return;
        }
        break;
      case Next::kReset:
        Remove(connection, /*reset=*/true);
        return;
      case Next::kClose:
        if (connection.session.output().empty()) {
          if (connection.peer_ended) {
            Remove(connection);
            return;
          }
          if (!connection.write_shut) {
            connection.tcp->ShutdownWrite();
            connection.write_shut = true;
          }
          Rewatch(connection, EPOLLIN | EPOLLRDHUP);
        } else {
          Rewatch(connection, EPOLLOUT | EPOLLRDHUP);
        }
        break;
      case Next::kRead:
        Rewatch(connection, connection.session.output().empty() ? EPOLLIN | EPOLLRDHUP
                                                                 : EPOLLOUT | EPOLLRDHUP);
        break;
    }
    Schedule(connection);
  }

  // On a worker: runs the session's step and sends what it can of the answer at once.
  void RunStep(Connection& connection) {
    const Next next = connection.session.Work();
    std::vector<std::uint8_t>& output = connection.session.output();
    std::size_t sent = 0;
    if (!output.empty() && SUCCEEDED(connection.tcp->WriteAvailable(output, &sent))) {
      output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(sent));
    }
    {
      std::lock_guard lock(mutex_);
      finished_.push_back({connection.key, next});
    }
    Wake();
  }

  void TakeFinished() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(wake_, &count, sizeof count);
    {
      std::lock_guard lock(mutex_);
      taken_.swap(finished_);
    }
    for (const Finished& step : taken_) {
      auto found = connections_.find(step.key);
      if (found == connections_.end()) continue;
      Connection& connection = *found->second;
      connection.busy = false;
      CountSignIn(connection);
      Act(connection, step.next);
    }
    taken_.clear();
  }

  // Sets the time limit of what the connection now waits for.
  void Schedule(Connection& connection) {
    Wait wait = Wait::kNothing;
    std::chrono::milliseconds limit{0};
    const ServerSession& session = connection.session;
    if (connection.busy || session.stalled()) {
      wait = Wait::kNothing;
    } else if (session.has_output()) {
      wait = Wait::kSending;
      limit = settings_.send_timeout;
    } else if (connection.next == Next::kClose) {
      wait = Wait::kLeaving;
      limit = kCloseLinger;
    } else if (!session.established()) {
      wait = session.signing_in() ? Wait::kSignIn : Wait::kPreamble;
      limit = session.signing_in() ? settings_.handshake_timeout : settings_.preamble_timeout;
    } else if (session.mid_message()) {
      wait = Wait::kMessage;
      limit = settings_.message_timeout;
    } else {
      wait = Wait::kIdle;
      limit = settings_.idle_timeout;
    }
    const Deadline now = Clock::now();
    if (wait != connection.wait) {
      connection.wait = wait;
      connection.since = now;
    }
    connection.deadline = wait == Wait::kNothing ? kNoDeadline : Later(connection.since, limit);
    ScheduleAt(connection.deadline);
  }

  static Deadline Later(Deadline since, std::chrono::milliseconds limit) {
    return limit >= std::chrono::duration_cast<std::chrono::milliseconds>(kNoDeadline - since)
               ? kNoDeadline
               : since + limit;
  }

  void ScheduleAt(Deadline deadline) { next_deadline_ = std::min(next_deadline_, deadline); }

  void ExpireConnections() {
    const Deadline now = Clock::now();
    next_deadline_ = kNoDeadline;
    if (accept_paused_until_ != kNoDeadline) {
      if (now >= accept_paused_until_) {
        accept_paused_until_ = kNoDeadline;
        Rewatch(listening_, EPOLLIN);
      } else {
        ScheduleAt(accept_paused_until_);
      }
    }
    std::vector<Connection*> expired;
    std::vector<Connection*> turns;
    for (auto& [key, connection] : connections_) {
      if (connection->waiting_turn) turns.push_back(connection.get());
      if (connection->deadline <= now) {
        expired.push_back(connection.get());
      } else {
        ScheduleAt(connection->deadline);
      }
    }
    for (Connection* connection : expired) {
      const std::string why = Overdue(*connection);
      if (!why.empty()) Refused(connection->session.client(), why);
      Remove(*connection);
    }
    for (Connection* connection : turns) {
      connection->waiting_turn = false;
      Act(*connection, Next::kWork);
    }
    ForgetOldSignIns(now);
  }

  // Whether the sign-in step of `connection` may run now; if not, it waits for its turn, taken
  // when its record's pause has passed and no other attempt of the same record runs.
  bool SignInsTurn(Connection& connection) {
    const std::string user = connection.session.PendingSignInUser();
    if (user.empty()) return true;
    const std::string key = HostOf(connection.session.client()) + '\n' + user;
    auto found = sign_ins_.find(key);
    if (found != sign_ins_.end() && found->second.failures >= settings_.free_sign_in_failures) {
      SignInRecord& record = found->second;
      const Deadline now = Clock::now();
      if (record.trying || now < record.until) {
        if (!connection.waiting_turn) {
          Refused(connection.session.client(),
                  "its sign-in as " + user + " waits its turn: that account failed to sign in " +
                      std::to_string(record.failures) + " times from this address");
        }
        connection.waiting_turn = true;
        ScheduleAt(record.trying ? now + std::chrono::milliseconds(100) : record.until);
        return false;
      }
      record.trying = true;
    }
    connection.sign_in = key;
    return true;
  }

  // Counts the outcome of the sign-in step that has just run.
  void CountSignIn(Connection& connection) {
    if (connection.sign_in.empty()) return;
    const std::string key = std::move(connection.sign_in);
    connection.sign_in.clear();
    auto found = sign_ins_.find(key);
    if (!connection.session.sign_in_failed()) {
      if (found != sign_ins_.end()) sign_ins_.erase(found);
      return;
    }
    if (found == sign_ins_.end()) {
      if (sign_ins_.size() >= kSignInRecords) return;
      found = sign_ins_.emplace(key, SignInRecord{}).first;
    }
    SignInRecord& record = found->second;
    record.trying = false;
    ++record.failures;
    record.last_failure = Clock::now();
    if (record.failures >= settings_.free_sign_in_failures) {
      record.until =
          record.last_failure + SignInPause(record.failures - settings_.free_sign_in_failures);
    }
  }

  void ForgetOldSignIns(Deadline now) {
    std::erase_if(sign_ins_, [now](const auto& entry) {
      return !entry.second.trying && now - entry.second.last_failure > kSignInMemory;
    });
    if (!sign_ins_.empty()) ScheduleAt(now + kSignInMemory);
  }

  std::string Overdue(const Connection& connection) const {
    switch (connection.wait) {
      case Wait::kPreamble:
        return "it did not send its preamble within " + Seconds(settings_.preamble_timeout);
      case Wait::kSignIn:
        return "it did not finish signing in within " + Seconds(settings_.handshake_timeout);
      case Wait::kMessage:
        return "its request did not arrive whole within " + Seconds(settings_.message_timeout);
      case Wait::kIdle:
        return "it sent no request for " + Seconds(settings_.idle_timeout);
      case Wait::kSending:
        return "it did not read what the service sent within " + Seconds(settings_.send_timeout);
      case Wait::kNothing:
      case Wait::kLeaving:
        break;
    }
    return {};
  }

  void Remove(Connection& connection, bool reset = false) {
    if (auto found = sign_ins_.find(connection.sign_in); found != sign_ins_.end()) {
      found->second.trying = false;  // its attempt never ran
    }
    epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.tcp->fd(), nullptr);
    if (reset) connection.tcp->Reset();
    if (connection.pending) --pending_;
    connections_.erase(connection.key);
  }

  void Refused(const std::string& client, const std::string& reason) const {
    if (!settings_.on_refused) return;
    // A log that throws ends no session and no loop.
    try {
      settings_.on_refused(client, reason);
    } catch (...) {
    }
  }

  struct Finished {
    std::uint64_t key;
    Next next;
  };

  struct SignInRecord {
    int failures = 0;
    Deadline last_failure{};
    Deadline until{};     // when the next attempt may run
    bool trying = false;  // an attempt runs
  };

  // Stands for the listening socket in Rewatch.
  struct ListeningWatch {
    const std::uint64_t key = kListeningKey;
    std::uint32_t watched = EPOLLIN;
  };

  void Rewatch(ListeningWatch& watch, std::uint32_t events) {
    if (watch.watched == events) return;
    epoll_event event{};
    event.events = events;
    event.data.u64 = watch.key;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, socket_->fd(), &event);
    watch.watched = events;
  }

  const ListenerSettings settings_;
  const PeerSessionFactory factory_;
  std::unique_ptr<TcpListener> socket_;
  int epoll_ = -1;
  int wake_ = -1;
  std::thread thread_;
  WorkerPool pool_;
  // The loop's own, touched by no other thread while it runs.
  std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;
  std::uint64_t next_key_ = 2;
  std::size_t pending_ = 0;
  Deadline next_deadline_ = kNoDeadline;
  Deadline accept_paused_until_ = kNoDeadline;
  ListeningWatch listening_;
  std::unordered_map<std::string, SignInRecord> sign_ins_;
  std::unique_ptr<std::uint8_t[]> read_buffer_;
  std::atomic<std::size_t> sessions_started_ = 0;
  std::mutex mutex_;  // guards the members below
  std::vector<Finished> finished_;
  std::vector<Finished> taken_;
  bool stopping_ = false;
};

HRESULT Listener::Start(const ListenerSettings& settings, PeerSessionFactory factory,
                        std::unique_ptr<Listener>* listener) {
  listener->reset();
  std::unique_ptr<TcpListener> socket;
  HRESULT hr = TcpListener::Listen(settings.address, settings.port, &socket);
  if (FAILED(hr)) return hr;
  const std::uint16_t port = socket->port();
  try {
    auto loop = std::make_unique<Loop>(settings, std::move(factory), std::move(socket));
    hr = loop->Start();
    if (FAILED(hr)) return hr;
    listener->reset(new Listener(std::move(loop), port));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Listener::Start(const ListenerSettings& settings, SessionFactory factory,
                        std::unique_ptr<Listener>* listener) {
  return Start(
      settings, [factory = std::move(factory)](const SessionPeer&) { return factory(); }, listener);
}

Listener::Listener(std::unique_ptr<Loop> loop, std::uint16_t port)
    : loop_(std::move(loop)), port_(port) {}

Listener::~Listener() {
  Stop();
}

std::size_t Listener::sessions_started() const {
  return loop_->sessions_started();
}

void Listener::Stop() {
  loop_->Stop();
}

}  // namespace soap
