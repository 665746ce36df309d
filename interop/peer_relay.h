// A loopback relay in front of the peer's test service, which gives that service the patience
// it needs. Now and then the service leaves a new connection without its preamble ack (when the
// connection follows the close of the one before at once), and the ack never comes. A client of
// ours never retries, so the relay does: a connection whose service side has said nothing
// within the patience is made once more, the client's bytes so far sent again, up to kAttempts
// connections in all. Once the service has answered, the relay only forwards.

#ifndef TARN_INTEROP_PEER_RELAY_H_
#define TARN_INTEROP_PEER_RELAY_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace interop {

class PeerRelay {
 public:
  static constexpr int kAttempts = 5;

  // A normal ack comes within 100 ms, even on a loaded machine within a second.
  explicit PeerRelay(std::chrono::milliseconds patience = std::chrono::seconds(2))
      : patience_(patience) {}
  PeerRelay(const PeerRelay&) = delete;
  PeerRelay& operator=(const PeerRelay&) = delete;

  // Stops as Stop does.
  ~PeerRelay();

  // Listens on a free loopback port and forwards each connection to loopback `target_port`.
  // False, with the reason in *failure, when it cannot listen.
  bool Start(uint16_t target_port, std::string* failure);

  // Stops listening, cuts every connection short and waits for them. Idempotent.
  void Stop();

  uint16_t port() const { return port_; }

 private:
  enum class Wait { kAnswered, kSilent, kEnded };

  void AcceptConnections();
  void Relay(int client);
  Wait AwaitAnswer(int client, int service, std::string* sent);
  int ConnectToTarget();
  void Close(int fd);

  const std::chrono::milliseconds patience_;
  uint16_t target_port_ = 0;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable relays_ended_;
  std::set<int> open_;  // the sockets of the connections, to cut short on Stop
  int relays_ = 0;      // connections still being relayed
  bool stopping_ = false;
};

}  // namespace interop

#endif  // TARN_INTEROP_PEER_RELAY_H_
