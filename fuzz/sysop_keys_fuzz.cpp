// The sysop's terminal input: any bytes as what the terminal sent (0xFF starts one of ncurses'
// key names, up to a zero byte; 0xFE ends a batch read in one go; everything else is typed
// text in UTF-8) through the key translation, and the keys it gives as the sysop's keyboard of
// a session of the kit, with its hot keys and status pages, on the node as the BBS writes it.
// When the keys are used up the host asks the door to quit. No crash, no hang, no read outside.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/text_stream.h"
#include "core/program_end.h"
#include "platform/host/key_translation.h"
#include "session/session.h"
#include "support/fuzz_session.h"

namespace {

using namespace kivo;
using platform::host::KeyInput;

constexpr std::uint8_t keyNameMark = 0xFF;
constexpr std::uint8_t batchEnd = 0xFE;

std::string translated(const std::uint8_t* data, std::size_t size) {
  std::string keys;
  std::vector<KeyInput> batch;
  std::string typed;
  const auto flushTyped = [&] {
    for (KeyInput& input : platform::host::typedInputOf(typed)) batch.push_back(std::move(input));
    typed.clear();
  };
  const auto flushBatch = [&] {
    flushTyped();
    for (const std::uint8_t key : platform::host::translateKeys(batch))
      keys += static_cast<char>(key);
    batch.clear();
  };
  for (std::size_t at = 0; at < size; ++at) {
    if (data[at] == keyNameMark) {
      flushTyped();
      std::string name;
      while (++at < size && data[at] != 0) name += static_cast<char>(data[at]);
      batch.push_back(KeyInput::key(name));
    } else if (data[at] == batchEnd) {
      flushBatch();
    } else {
      typed += static_cast<char>(data[at]);
    }
  }
  flushBatch();
  return keys;
}

platform::sim::SimPlatform* machine = nullptr;
std::string sysopKeys;
bool keysGiven = false;

// The session's start empties the keyboard: the sysop types once it stands.
void sysopAtTheKeyboard() {
  startProgram();
  startSession();
  machine->simKeyboard.type(sysopKeys);
  keysGiven = true;
  for (;;) getKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sysopKeys = translated(data, size);
  testing::FuzzedNode node(nodefiles::NodeFiles{});
  machine = &node.door.sim;
  keysGiven = false;
  // Until the session stands the node's messages wait for Enter. Once the sysop's keys are used
  // up the host asks the door to quit, and the sysop leaves a prompt of a hot key (which reads
  // the keyboard unwatched) with Esc.
  machine->simClock.onAdvance = [](std::uint64_t) {
    if (machine->simKeyboard.keyPressed()) return;
    if (keysGiven) machine->simSignals.quit = true;
    machine->simKeyboard.type(keysGiven ? "\x1b" : "\r");
  };
  runProgram(sysopAtTheKeyboard);
  machine = nullptr;
  return 0;
}
