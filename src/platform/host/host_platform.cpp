#include "platform/host/host_platform.h"

#include <cstdlib>

namespace kivo::platform::host {
std::unique_ptr<HostPlatform> HostPlatform::create() { std::abort(); }
}  // namespace kivo::platform::host
