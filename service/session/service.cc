/*
 * Builds a running service from its options and takes it down again. Control runs from the
 * settings to the store, then the watcher, then the listener, whose callback makes one session per
 * client; sessions and watcher share the service's store and state. Stopping goes the other way,
 * listener before watcher.
 */
#include "service/session/service.h"

#include "platform/message_table.h"
#include "platform/text.h"
#include "service/session/session.h"

namespace service {

Result<std::unique_ptr<Service>> Service::Start(const ServiceOptions& options, CallLog& log) {
  // Settled before the workspace is opened, so a bad listen address fails without touching the
  // folder.
  TARN_ASSIGN_OR_RETURN(soap::ListenerSettings settings, ListenerSettingsOf(options));
  settings.on_refused = [&log](std::string_view client, std::string_view reason) {
    log.Refused(client, reason);
  };
  WorkspaceStore::Options store_options;
  store_options.note = [&log](std::string_view text) { log.Note(text); };
  TARN_ASSIGN_OR_RETURN(std::unique_ptr<WorkspaceStore> store,
                        WorkspaceStore::Open(options.workspace, std::move(store_options)));

  // Built before watcher and listener because their callbacks keep its raw address; returning the
  // unique_ptr moves the pointer, not the object.
  std::unique_ptr<Service> service(new Service(std::move(store), options.drops));
  Service* running = service.get();
  Result<std::unique_ptr<WorkspaceWatcher>> watcher = WorkspaceWatcher::Start(
      *service->store_,
      [running](std::u16string_view id) { running->state_.announcements().Changed(id); },
      [&log](std::string_view text) { log.Note(text); });
  if (watcher.ok()) {
    service->watcher_ = std::move(watcher).value();
  } else {
    log.Note(watcher.status().message());  // the service runs on, announcing its own changes
  }
  const HRESULT hr = soap::Listener::Start(
      settings,
      [running, &log, quotas = options.quotas](const soap::SessionPeer& peer)
          -> soap::MessageHandler {
        // Copies of the handler share this one session, which lives until the last copy is gone.
        auto session = std::make_shared<ServiceSession>(*running->store_, running->state_, peer,
                                                        log, quotas);
        return [session](std::span<const std::uint8_t> request, std::vector<std::uint8_t>* reply) {
          return session->Answer(request, reply);
        };
      },
      &service->listener_);
  if (FAILED(hr)) {
    std::string message = "Cannot listen on " + settings.address + " port " +
                          std::to_string(settings.port) + ": " +
                          platform::Utf16ToUtf8(platform::FailureText(hr));
    if (hr == WS_E_ADDRESS_IN_USE) {
      message +=
          " Another program listens there: stop it, or give --listen another port (0 "
          "takes a free one).";
    }
    return Status(StatusCode::kIoError, std::move(message));
  }
  // The port comes from the listener, since settings.port may be 0, meaning one is picked on
  // listening.
  service->url_ = "net.tcp://" + settings.address + ":" +
                  std::to_string(service->listener_->port()) + settings.path;
  return service;
}

Service::~Service() {
  Stop();
}

void Service::Stop() {
  // Null when Start gave up before listening, as the destructor also comes here.
  if (listener_) listener_->Stop();
  watcher_.reset();
}

}  // namespace service
