/*
 * Supplies what a platform gets when it does not override the optional calls: no programs to run,
 * dropped text and keys, and input marks that never repeat, and sets the pointer that current()
 * reads.
 */
#include "platform/platform.h"

#include <cstdlib>

namespace kivo::platform {

namespace {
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

void Platform::localOnlyText(std::span<const std::uint8_t>) {}

void Platform::callerTyped(std::uint8_t) {}

InputMark Platform::inputMark() {
  // Counting up first makes the first mark's events 1, so it differs from a default InputMark too.
  return {++marksGiven_, 0, 0};
}

InputMark Platform::inputMarkWithoutTheTick(const InputMark&) {
  return inputMark();
}

void detail::noPlatformInstalled() {
  std::abort();  // a program or test forgot to install one
}

void install(Platform* platform) {
  detail::installed = platform;
}

}  // namespace kivo::platform
