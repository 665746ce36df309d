#include "service/testing/crowd.h"

#include <sys/resource.h>

#include <chrono>
#include <mutex>

#include "soap/endpoint_address.h"
#include "soap/framing_encoder.h"
#include "soap/negotiate_context.h"
#include "soap/negotiate_frame.h"

namespace service::testing {
namespace {

// Opening the idle sessions, each with its handshake, takes this many threads.
constexpr std::size_t kOpeners = 8;

soap::Deadline Soon() {
  return soap::DeadlineAfter(std::chrono::seconds(30));
}

}  // namespace

bool RaiseDescriptorLimit(std::size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

std::unique_ptr<Crowd> Crowd::Gather(const std::string& url, soap::SecurityMode security,
                                     Size size, std::string* failure) {
  soap::EndpointAddress address;
  if (FAILED(soap::ParseEndpointAddress(url, &address))) {
    *failure = "'" + url + "' is no net.tcp address";
    return nullptr;
  }
  const std::size_t wanted = 2 * (size.idle + size.slow + size.signing_in) + 256;
  if (!RaiseDescriptorLimit(wanted)) {
    *failure = "this process may not open " + std::to_string(wanted) + " descriptors";
    return nullptr;
  }
  std::unique_ptr<Crowd> crowd(new Crowd);

  crowd->idle_.resize(size.idle);
  std::mutex mutex;
  std::vector<std::thread> openers;
  for (std::size_t t = 0; t < kOpeners; ++t) {
    openers.emplace_back([&, t] {
      for (std::size_t i = t; i < size.idle; i += kOpeners) {
        soap::ChannelSettings settings;
        settings.security = security;
        settings.mechanisms = soap::NegotiateMechanisms::kNtlmOnly;
        auto channel = std::make_unique<soap::ClientChannel>(settings);
        const HRESULT hr = channel->Open(url, Soon());
        std::lock_guard lock(mutex);
        if (FAILED(hr) && failure->empty()) {
          *failure = "idle session " + std::to_string(i) + " did not open: " + channel->error_text();
        }
        crowd->idle_[i] = std::move(channel);
      }
    });
  }
  for (std::thread& opener : openers) opener.join();
  if (!failure->empty()) return nullptr;

  // The first sign-in message a client sends, made once: the service answers it and then waits
  // for a last message that never comes.
  std::vector<std::uint8_t> signing_in;
  soap::framing::AppendPreamble(url, &signing_in);
  soap::framing::AppendUpgradeRequest(soap::framing::kNegotiateUpgrade, &signing_in);
  std::unique_ptr<soap::NegotiateContext> context;
  std::vector<std::uint8_t> token;
  soap::NegotiateClientSettings client;
  client.mechanisms = soap::NegotiateMechanisms::kNtlmOnly;
  if (FAILED(soap::NegotiateContext::CreateClient(client, &context, failure)) ||
      FAILED(context->Step({}, &token))) {
    if (failure->empty()) *failure = context->error_text();
    return nullptr;
  }
  soap::negotiate::AppendHandshake(soap::negotiate::MessageId::kHandshakeInProgress, token,
                                   &signing_in);
  soap::framing::AppendPreamble(url, &crowd->preamble_);
  for (std::size_t i = 0; i < size.slow + size.signing_in; ++i) {
    std::unique_ptr<soap::TcpConnection> connection;
    HRESULT hr =
        soap::TcpConnection::Connect(address.host, address.port, Soon(), nullptr, &connection);
    if (SUCCEEDED(hr)) {
      hr = i < size.slow ? connection->Write({crowd->preamble_.data(), 1}, Soon())
                         : connection->Write(signing_in, Soon());
    }
    if (FAILED(hr)) {
      *failure = "connection " + std::to_string(i) + " could not be made";
      return nullptr;
    }
    (i < size.slow ? crowd->slow_ : crowd->signing_in_).push_back(std::move(connection));
  }
  crowd->dribbler_ = std::thread([raw = crowd.get()] { raw->Dribble(); });
  return crowd;
}

Crowd::~Crowd() {
  leaving_ = true;
  if (dribbler_.joinable()) dribbler_.join();
}

// Sends the slow clients' next byte each second, stopping one byte short of the preamble.
void Crowd::Dribble() {
  for (std::size_t sent = 1; !leaving_; ++sent) {
    for (int tenth = 0; tenth < 10 && !leaving_; ++tenth) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (leaving_ || sent + 1 >= preamble_.size()) continue;
    for (auto& connection : slow_) connection->Write({&preamble_[sent], 1}, Soon());
  }
}

}  // namespace service::testing
