// The running data-source service: the workspace store, the listener and a session per client.
#pragma once

#include <memory>
#include <string>

#include "service/operations/service_state.h"
#include "service/session/call_log.h"
#include "service/session/service_options.h"
#include "service/session/workspace_watcher.h"
#include "service/store/status.h"
#include "service/store/workspace_store.h"
#include "soap/listener.h"

namespace service {

class Service {
 public:
  // Opens the workspace and listens as `options` say, logging calls to `log` (which must
  // outlive the service). Fails when the workspace cannot be opened (or another service has it)
  // or the address cannot be listened on.
  static Result<std::unique_ptr<Service>> Start(const ServiceOptions& options, CallLog& log);

  // Stops: see Stop.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Where clients reach it: net.tcp://host:port/path with the port it listens on.
  const std::string& url() const { return url_; }

  // Refuses new clients, tells calls in progress that their clients have gone, waits for them
  // and closes every session. Idempotent.
  void Stop();

 private:
  Service(std::unique_ptr<WorkspaceStore> store, const DropRules& drops)
      : store_(std::move(store)), state_(drops) {}

  std::unique_ptr<WorkspaceStore> store_;
  ServiceState state_;
  std::string url_;
  std::unique_ptr<soap::Listener> listener_;
  std::unique_ptr<WorkspaceWatcher> watcher_;  // announces the changes made on disk
};

}  // namespace service
