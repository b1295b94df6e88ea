// libFuzzer target: any bytes as the session's .RAL file; every prompt read stays inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lang/language.h"
#include "lang/prompt_texts.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

// Puts the input on the simulated disk as the default language file, loads it and asks for prompts
// by number, then formats a date and closes. The platform is installed before loading and removed
// last.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kivo;
  resetSessionState();
  platform::sim::SimPlatform sim;
  platform::install(&sim);
  sim.fileSystem.makeDirectory("C:\\NODE1");
  sim.fileSystem.putFile("C:\\NODE1\\FUZZ.RAL", std::vector<std::uint8_t>(data, data + size));
  state.startDir = "C:\\NODE1\\";
  state.showLanguageWarnings = false;
  state.defaultRalFile = "C:\\NODE1\\FUZZ.RAL";
  loadLanguage();
  // Goes one past the count: 3 entries ask for prompts 0 to 4. The loop stops at 700, so the last
  // entry is asked for separately.
  const std::uint32_t last = state.ralEntryCount < 700 ? state.ralEntryCount + 1U : 700U;
  for (std::uint32_t n = 0; n <= last; ++n) promptText(static_cast<std::uint16_t>(n));
  promptText(state.ralEntryCount);
  formatDate("12-25-95", 4);
  closeLanguage();
  platform::install(nullptr);
  return 0;
}
