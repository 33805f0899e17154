#include "platform/net.h"

namespace ovk::platform {

// Windows has no network namespaces.
bool inOwnNetworkNamespace() { return false; }

}  // namespace ovk::platform
