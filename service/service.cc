#include "service/service.h"

#include "service/session.h"

namespace service {

Result<std::unique_ptr<Service>> Service::Start(const ServiceOptions& options, CallLog& log) {
  Result<soap::ListenerSettings> settings = ListenerSettingsOf(options);
  if (!settings.ok()) return settings.status();
  Result<std::unique_ptr<WorkspaceStore>> store = WorkspaceStore::Open(options.workspace);
  if (!store.ok()) return store.status();

  WorkspaceStore& workspace = **store;
  std::unique_ptr<soap::Listener> listener;
  const HRESULT hr = soap::Listener::Start(
      *settings,
      [&workspace, &log](const soap::SessionPeer& peer) -> soap::MessageHandler {
        auto session = std::make_shared<ServiceSession>(workspace, peer, log);
        return [session](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
          return session->Answer(request, reply);
        };
      },
      &listener);
  if (FAILED(hr)) {
    return Status(StatusCode::kIoError, "Cannot listen on " + settings->address + " port " +
                                            std::to_string(settings->port) + ".");
  }
  const std::string url =
      "net.tcp://" + settings->address + ":" + std::to_string(listener->port()) + settings->path;
  std::unique_ptr<Service> service(new Service(std::move(store).value(), url));
  service->listener_ = std::move(listener);
  return service;
}

Service::~Service() {
  Stop();
}

void Service::Stop() {
  if (listener_) listener_->Stop();
}

}  // namespace service
