#include "platform/platform.h"

#include <cstdlib>

namespace kivo::platform {

namespace {
Platform* installed = nullptr;
}

Platform& current() {
  if (installed == nullptr) std::abort();  // a program or test forgot to install one
  return *installed;
}

void install(Platform* platform) {
  installed = platform;
}

}  // namespace kivo::platform
