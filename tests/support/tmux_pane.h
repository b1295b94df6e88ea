#pragma once
// A real terminal for the built programs: a tmux server of the test's own with one program in
// its only pane, keys sent with send-keys and the screen read back with capture-pane.

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kivo::testing {

inline constexpr char tmuxProgram[] = "/usr/bin/tmux";

class TmuxPane {
 public:
  // The pane's program starts in `directory` (empty: a scratch directory of the test's own).
  explicit TmuxPane(std::string directory = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  struct Result {
    std::optional<int> exitCode;
    std::string output;
  };
  Result tmux(std::vector<std::string> arguments);

  // Runs the shell command `command` (its $1, $2 ... from `arguments`) in a pane of `columns`
  // x `rows` with no status bar and TERM=xterm-256color; its exit code is kept for
  // waitForExit (tmux does not always collect it from a dead pane).
  bool start(const std::string& command, const std::vector<std::string>& arguments, int columns,
             int rows);
  void send(const std::string& key);
  // The pane's screen, or the rows `from` to `to` (0-based) of it.
  std::string screen(std::optional<int> from = std::nullopt, std::optional<int> to = std::nullopt);
  // The exit code of the pane's program once it has ended, within `polls` looks 30 ms apart.
  std::optional<int> waitForExit(int polls);

 private:
  std::string exitCodeFile() const;

  TempDirectory scratch_;  // the server's socket and the exit code, gone with the test
  std::string directory_;
};

}  // namespace kivo::testing
