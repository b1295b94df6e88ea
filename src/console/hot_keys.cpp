#include "console/hot_keys.h"

#include "session/session_state.h"

namespace kivo {

// The hot keys are reachable but have no effect yet.
void quitHotKey() {}
void pagingHotKey() {}
void securityHotKey() {}
void lineNoiseHotKey() {}
void hangUpHotKey() {}
void shellHotKey() {}
void lockOutHotKey() {}
void nextOnHotKey() {}
void addMinuteHotKey() {}
void takeMinuteHotKey() {}
void functionKeyCommand(int) {}

namespace {
template <int N>
void functionKey() {
  functionKeyCommand(N);
}
}  // namespace

void fillHotKeyTable() {
  auto& slots = state.hotKeyTable.handlers;
  slots.fill(nullptr);
  slots[16] = quitHotKey;
  slots[24] = pagingHotKey;
  slots[31] = securityHotKey;
  slots[34] = lineNoiseHotKey;
  slots[35] = hangUpHotKey;
  slots[36] = shellHotKey;
  slots[38] = lockOutHotKey;
  slots[49] = nextOnHotKey;
  slots[72] = addMinuteHotKey;
  slots[80] = takeMinuteHotKey;
  slots[104] = functionKey<1>;
  slots[105] = functionKey<2>;
  slots[106] = functionKey<3>;
  slots[107] = functionKey<4>;
  slots[108] = functionKey<5>;
  slots[109] = functionKey<6>;
  slots[110] = functionKey<7>;
  slots[111] = functionKey<8>;
  slots[112] = functionKey<9>;
  slots[113] = functionKey<10>;
}

}  // namespace kivo
