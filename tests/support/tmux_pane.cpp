/*
 * Runs a program inside a private tmux server by launching a separate tmux client process for each
 * request. The scratch directory ties these calls together, since it holds the socket by which
 * each client finds the same server. The program's exit code travels through a file there, written
 * by the pane's shell and polled by waitForExit.
 */
#include "support/tmux_pane.h"

#include <poll.h>

#include <chrono>

namespace kivo::testing {

using namespace std::chrono_literals;

constexpr int pollPauseMs = 30;

TmuxPane::TmuxPane(std::string directory)
    : directory_(directory.empty() ? scratch_.path() : std::move(directory)) {}

TmuxPane::~TmuxPane() {
  // Runs before the members are destroyed, so the socket in the scratch directory still exists to
  // reach the server.
  tmux({"kill-server"});
}

TmuxPane::Result TmuxPane::tmux(std::vector<std::string> arguments) {
  // An own socket and an empty configuration keep the user's tmux sessions and settings out of the
  // test.
  arguments.insert(arguments.begin(), {"-S", scratch_.path() + "/tmux", "-f", "/dev/null"});
  ChildProcess process({tmuxProgram, arguments, directory_, {}});
  process.closeStdin();
  process.readUntilClosed(5s);
  const std::optional<int> exitCode = process.waitForExit(5s);
  return {exitCode, process.output()};
}

bool TmuxPane::start(const std::string& command, const std::vector<std::string>& arguments,
                     int columns, int rows) {
  // The lone ";" arguments separate tmux commands within one client call, so both options are set
  // before the session and its pane exist. With remain-on-exit the last screen can still be
  // captured after the program ends.
  std::vector<std::string> call = {
      "start-server",
      ";",
      "set-option",
      "-g",
      "status",
      "off",
      ";",
      "set-option",
      "-g",
      "remain-on-exit",
      "on",
      ";",
      "new-session",
      "-d",
      "-x",
      std::to_string(columns),
      "-y",
      std::to_string(rows),
      "-s",
      "pane",
      "-c",
      directory_,
      "/bin/sh",
      "-c",
      "TERM=xterm-256color " + command + "; echo $? >'" + exitCodeFile() + "'",
      "sh"};
  // The "sh" before these fills $0, so the first argument becomes $1.
  call.insert(call.end(), arguments.begin(), arguments.end());
  return tmux(call).exitCode == 0;
}

void TmuxPane::send(const std::string& key) {
  tmux({"send-keys", "-t", "pane", key});
}

std::string TmuxPane::screen(std::optional<int> from, std::optional<int> to) {
  std::vector<std::string> call = {"capture-pane", "-p", "-t", "pane"};
  if (from) call.insert(call.end(), {"-S", std::to_string(*from)});
  if (to) call.insert(call.end(), {"-E", std::to_string(*to)});
  return tmux(call).output;
}

std::optional<int> TmuxPane::waitForExit(int polls) {
  for (int poll = 0; poll < polls; ++poll) {
    const std::string code = readHostFile(exitCodeFile());
    // The shell creates the file before echo fills it, so only a closing newline proves the number
    // complete: "12\n" gives 12, an empty file another look.
    if (!code.empty() && code.back() == '\n') return std::stoi(code);
    ::poll(nullptr, 0, pollPauseMs);
  }
  return std::nullopt;
}

std::string TmuxPane::exitCodeFile() const {
  return scratch_.path() + "/exit-code";
}

}  // namespace kivo::testing
