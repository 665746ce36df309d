// A relay between clients and a data-source service that shows what crosses it.
//
// Passing through (the default), it forwards each connection's bytes both ways unchanged and
// hands each piece to the observer as it crosses, before it is forwarded, so that what a side
// sends in answer is always observed after what it answers. Ending the security, it accepts the
// client's Negotiate as the service would (through the project's listener, against a user file)
// and opens its own session to the service (signed in as the file's first account), forwarding
// each envelope unchanged and showing it in clear: a debugging proxy for a developer's own
// machine, so it listens on a loopback address only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "soap/cancellation.h"
#include "soap/endpoint_address.h"
#include "soap/listener.h"
#include "soap/ntlm_key_file.h"
#include "soap/tcp.h"
#include "wire/wire_record.h"

namespace wire {

struct RelaySettings {
  // Passing through from `listen` (a net.tcp URL of this machine; port 0 takes a free one) to
  // `to`, the service's net.tcp URL.
  static RelaySettings PassingThrough(std::string listen, std::string to) {
    RelaySettings settings;
    settings.listen = std::move(listen);
    settings.to = std::move(to);
    return settings;
  }
  // Ending the security, with the user file clients are checked against.
  static RelaySettings EndingSecurity(std::string listen, std::string to, std::string users) {
    RelaySettings settings = PassingThrough(std::move(listen), std::move(to));
    settings.terminate_security = true;
    settings.ntlm_user_file = std::move(users);
    return settings;
  }

  std::string listen;
  std::string to;
  // Ends the security on both sides (listen must be a loopback address), checking clients
  // against `ntlm_user_file` and signing in to the service as its first account.
  bool terminate_security = false;
  std::string ntlm_user_file;
};

// What the relay sees. Each connection has its own number; calls are made one at a time.
struct RelayObserver {
  // A client connected: "127.0.0.1:40112 -> 127.0.0.1:51001".
  std::function<void(std::uint64_t connection, const std::string& description)> opened;
  // Bytes that crossed (passing through).
  std::function<void(std::uint64_t connection, Direction direction,
                     std::span<const std::uint8_t> bytes)>
      bytes;
  // An envelope that crossed (ending the security).
  std::function<void(std::uint64_t connection, Direction direction,
                     std::span<const std::uint8_t> payload)>
      envelope;
  // Both directions ended.
  std::function<void(std::uint64_t connection)> closed;
};

class Relay {
 public:
  // Listens as `settings` say and starts relaying on threads of its own. E_INVALIDARG, with the
  // reason in *error, for an address that is not net.tcp, a listening address other than a
  // loopback one with terminate_security, or no user file; else the listener's failure.
  static HRESULT Start(const RelaySettings& settings, RelayObserver observer,
                       std::unique_ptr<Relay>* relay, std::string* error);

  // Stops: see Stop.
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Where clients reach it: the listening URL with the port it listens on.
  const std::string& url() const { return url_; }

  // Stops listening, cuts the connections short and waits for their threads. Idempotent.
  void Stop();

 private:
  Relay(RelaySettings settings, RelayObserver observer, soap::EndpointAddress to)
      : settings_(std::move(settings)), observer_(std::move(observer)), to_(std::move(to)) {}

  HRESULT StartPassingThrough(const soap::EndpointAddress& listen);
  HRESULT StartEndingSecurity(const soap::EndpointAddress& listen, std::string* error);
  void AcceptLoop();
  void PassThrough(std::unique_ptr<soap::TcpConnection> client, std::uint64_t connection);
  void Pump(soap::TcpConnection& from, soap::TcpConnection& to, std::uint64_t connection,
            Direction direction);
  soap::MessageHandler EndSecurityFor(std::uint64_t connection);
  std::uint64_t NextConnection(const std::string& description);

  const RelaySettings settings_;
  const RelayObserver observer_;
  const soap::EndpointAddress to_;
  std::string url_;
  soap::Cancellation cancel_;
  std::unique_ptr<soap::TcpListener> socket_;  // passing through
  std::unique_ptr<soap::NtlmKeyFile> keys_;    // of the user file, ending the security
  std::unique_ptr<soap::Listener> listener_;   // ending the security
  std::thread acceptor_;
  std::mutex mutex_;  // one observer call at a time; guards the members below
  // A connection's thread, and whether it is done (done ones are joined as the next arrives).
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> connections_;
  std::uint64_t connections_opened_ = 0;
  bool stopped_ = false;
};

}  // namespace wire
