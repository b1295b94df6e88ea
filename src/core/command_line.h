#pragma once
// The command line of every door on the kit: what the kit answers itself (--help, --version)
// and the options a BBS or a sysop gives any door: the drop file, the caller's link, the node,
// a local session.

#include <cstdint>
#include <optional>
#include <string>

namespace kivo {

// The door as --help and --version name it.
struct DoorIdentity {
  std::string name{};     // empty: the program file's name
  std::string version{};  // empty: the kit's
  std::string about{};    // lines for --help after the usage line, each ending in "\n"
};

struct DoorOptions {
  std::string dropFile;              // --dropfile PATH, as given
  std::optional<std::string> link;   // --link SETTING: the caller is on it, as COM1
  std::optional<std::uint8_t> node;  // --node N: where the drop file names none
  bool local = false;                // --local: a session without BBS files
  std::string name = "Sysop";
  std::uint16_t level = 100;
  std::uint16_t minutes = 60;
};

// Reads the door's command line before anything starts (no file touched, no screen taken).
// Answers --help and --version on standard output, a bad option on standard error, and then
// the exit code the door ends with (0, or 1 for a bad option); else keeps the options for the
// session and answers nothing. Other arguments than options are the door's own.
std::optional<int> answerCommandLine(int argc, const char* const* argv,
                                     const DoorIdentity& door = {});

// The options the session starts from; the defaults when the door never read its command line.
const DoorOptions& doorOptions();
void setDoorOptions(DoorOptions options);

}  // namespace kivo
