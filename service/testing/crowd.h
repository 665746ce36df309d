// Clients that hold a service's connections and do nothing useful with them, as an attacker
// would: sessions opened and left idle, clients that send their preamble a byte a second, and
// clients that begin signing in and never finish. For the tests and the benchmark that check a
// legitimate client is still served.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "soap/channel.h"
#include "soap/tcp.h"

namespace service::testing {

class Crowd {
 public:
  struct Size {
    std::size_t idle = 1000;      // sessions opened, then left waiting
    std::size_t slow = 100;       // a byte of the preamble a second
    std::size_t signing_in = 100;  // the first sign-in message, then nothing
  };

  // Gathers the crowd at `url` (net.tcp://127.0.0.1:PORT/PATH) with `security` for the idle
  // sessions (the others ask for Negotiate). Null, with the reason in *failure, when the
  // connections cannot all be made; raises this process's descriptor limit as far as needed.
  static std::unique_ptr<Crowd> Gather(const std::string& url, soap::SecurityMode security,
                                       Size size, std::string* failure);

  // Closes every connection.
  ~Crowd();
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;

  std::size_t connections() const { return idle_.size() + slow_.size() + signing_in_.size(); }

 private:
  Crowd() = default;
  void Dribble();

  std::vector<std::unique_ptr<soap::ClientChannel>> idle_;
  std::vector<std::unique_ptr<soap::TcpConnection>> slow_;
  std::vector<std::unique_ptr<soap::TcpConnection>> signing_in_;
  std::vector<std::uint8_t> preamble_;
  std::atomic<bool> leaving_ = false;
  std::thread dribbler_;
};

// Raises this process's soft limit of open descriptors to at least `wanted` where the hard
// limit allows; false when it does not.
bool RaiseDescriptorLimit(std::size_t wanted);

}  // namespace service::testing
