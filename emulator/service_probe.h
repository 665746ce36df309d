// The emulator's own look at the data-source service of the namespace it hosts, as a host
// program may take one: a call on a connection of its own to the endpoint, with the security,
// that this run resolved. It tells a folder that is empty from one that could not be read, when
// the folder's view says neither (folder_check.h).
#pragma once

#include <memory>
#include <string>

#include "platform/types.h"

namespace emulator {

class ServiceProbe {
 public:
  virtual ~ServiceProbe() = default;

  // Pings the service: S_OK when it answers, else the failure of the connection, the sign-in
  // or the call.
  virtual HRESULT Ping() = 0;

  // The service's text for the view of an empty folder (its localized string 1), which the
  // module shows while no failure is remembered. S_OK with the text, or the call's failure.
  virtual HRESULT EmptyFolderText(std::u16string& text) = 0;

  // The call a failure came from, for the verbose line: "Ping to net.tcp://... with Negotiate".
  virtual std::string PingCall() const = 0;
};

// A probe of the service at `endpoint` (a net.tcp URL), secured with Negotiate unless
// `negotiate` is false.
std::unique_ptr<ServiceProbe> NewServiceProbe(std::string endpoint, bool negotiate);

}  // namespace emulator
