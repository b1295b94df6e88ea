#pragma once
// A started session with a caller on COM1 (carrier up) and the console device installed:
// what the door writes reaches the recorded caller line and the simulated local screen.

#include <gtest/gtest.h>

#include <string>

#include "comm/console_device.h"
#include "comm/text_stream.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace kivo::testing {

enum class Terminal { plain, ansi, avatar, both };
inline void PrintTo(Terminal terminal, std::ostream* out) {
  static constexpr const char* names[] = {"plain", "ansi", "avatar", "both"};
  *out << names[static_cast<int>(terminal)];
}

class TermSession {
 public:
  explicit TermSession(Terminal terminal = Terminal::ansi, bool statusLine = false) {
    resetSessionState();
    platform::install(&sim);
    sim.fossilDriver.respond = [](platform::FossilRegisters& r) {
      if (r.ah() == platform::fossilFunction::status)
        r.ax = platform::fossilStatus::carrierDetect | platform::fossilStatus::outputEmpty;
    };
    state.started = true;
    state.comPort = 0;
    state.localMode = false;
    state.ansi = terminal == Terminal::ansi || terminal == Terminal::both;
    state.avatar = terminal == Terminal::avatar || terminal == Terminal::both;
    state.exitInfo.statusPage() = statusLine ? 1 : 10;
    if (statusLine) sim.textScreen.window(1, 1, 80, 23);
    bindLocalConsoleStreams();
    installConsoleDevice();
  }
  ~TermSession() { platform::install(nullptr); }
  TermSession(const TermSession&) = delete;
  TermSession& operator=(const TermSession&) = delete;

  // The bytes the caller has received since the last call.
  std::string sent() {
    std::string bytes;
    for (std::size_t i = seen_; i < sim.fossilDriver.calls.size(); ++i) {
      const auto& call = sim.fossilDriver.calls[i];
      if (call.ah() == platform::fossilFunction::transmit) bytes += static_cast<char>(call.al());
    }
    seen_ = sim.fossilDriver.calls.size();
    return bytes;
  }
  void output(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 200) write(Text(bytes.substr(at, 200)));
  }
  std::string row(int r) const { return sim.screenRow(r); }
  int x() const { return sim.textScreen.whereX(); }
  int y() const { return sim.textScreen.whereY(); }
  std::uint8_t charAt(int column, int row) const {
    return sim.textScreen.charAt(column - 1, row - 1);
  }
  std::uint8_t attrAt(int column, int row) const {
    return sim.textScreen.attrAt(column - 1, row - 1);
  }

  platform::sim::SimPlatform sim;

 private:
  std::size_t seen_ = 0;
};

}  // namespace kivo::testing
