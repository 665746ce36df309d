#include "service/misc_operations.h"

namespace service {

Result<contract::NoResult> Ping(Call&, const contract::EmptyRequest&) {
  return contract::NoResult{};
}

}  // namespace service
