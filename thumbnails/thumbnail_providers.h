// Which data sources draw thumbnails: the service's answer to HasThumbnailProvider, asked once
// per data source for the life of the process.
#pragma once

#include "platform/guid.h"

namespace RuvuvOdorazazavOD::Thumbnails {

// The stored answer for `data_source`, or else the service's: a successful answer is stored
// (the first one, should two threads ask at once) and never changed; a failed call stores
// nothing and answers false, so that the next request asks again. The table's lock is never
// held during the call. Thread-safe.
bool HasThumbnailProvider(const GUID& data_source);

namespace testing {
// Forgets every stored answer.
void ForgetThumbnailProviders();
}  // namespace testing

}  // namespace RuvuvOdorazazavOD::Thumbnails
