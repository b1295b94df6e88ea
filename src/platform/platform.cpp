#include "platform/platform.h"

#include <cstdlib>

namespace kivo::platform {

namespace {
Platform* installed = nullptr;

class NoProcessRunner : public ProcessRunner {
 public:
  int run(const Text&, const std::vector<Text>&) override { return 2; }
  Text commandInterpreter() override { return {}; }
};
}  // namespace

ProcessRunner& Platform::processes() {
  static NoProcessRunner none;
  return none;
}

Platform& current() {
  if (installed == nullptr) std::abort();  // a program or test forgot to install one
  return *installed;
}

void install(Platform* platform) {
  installed = platform;
}

}  // namespace kivo::platform
