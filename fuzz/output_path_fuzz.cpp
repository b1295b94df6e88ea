// Arbitrary bytes through the door's output path to an ANSI or an AVATAR caller: no crash,
// no write outside the screen (the sanitizers watch), no hang, the cursor on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "comm/console_device.h"
#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace {
const std::uint8_t* input = nullptr;
std::size_t inputSize = 0;

// A macro may wait for a key that never comes and end the session: an orderly stop.
void writeInput() {
  for (std::size_t at = 1; at < inputSize; at += 100) {
    const std::size_t n = inputSize - at < 100 ? inputSize - at : 100;
    kivo::write(kivo::Text::ofBytes({input + at, n}));
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo;
  if (size == 0) return 0;
  platform::sim::SimPlatform sim;
  resetSessionState();
  platform::install(&sim);
  sim.fossilDriver.recording = false;
  sim.fossilDriver.respond = [](platform::FossilRegisters& r) {
    if (r.ah() == platform::fossilFunction::status)
      r.ax = platform::fossilStatus::carrierDetect | platform::fossilStatus::outputEmpty;
  };
  state.started = true;
  state.comPort = 0;
  state.ansi = (data[0] & 1) == 0;
  state.avatar = !state.ansi;
  state.exitInfo.statusPage() = (data[0] & 2) != 0 ? 10 : 1;
  if (state.exitInfo.statusPage() != 10) sim.textScreen.window(1, 1, 80, 23);
  bindLocalConsoleStreams();
  installConsoleDevice();
  input = data;
  inputSize = size;
  runProgram(writeInput);
  const auto& screen = sim.textScreen;
  if (screen.cursorColumn() < 0 || screen.cursorColumn() >= 80 || screen.cursorRow() < 0 ||
      screen.cursorRow() >= 25)
    std::abort();
  platform::install(nullptr);
  return 0;
}
