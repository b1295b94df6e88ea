/*
 * Reads the door's arguments into one DoorOptions value that the session later gets from
 * doorOptions(). answerCommandLine collects into a local copy and stores it, and sets KIVO_COM1
 * for a link, only once the whole line has been accepted, so an answered or refused line leaves
 * both as they were. A number coming back means the door ends with it; an empty optional means it
 * goes on. The stored value is a single object without a lock, replaced whole by an accepted line
 * or by setDoorOptions.
 */
#include "core/command_line.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

#ifndef KIVO_VERSION
#define KIVO_VERSION "3"
#endif

namespace kivo {

namespace {

DoorOptions options;

// Goes to printf as an argument, so a percent sign here needs no doubling. The defaults it gives
// for name, level and minutes repeat those in DoorOptions and have to change with them.
constexpr const char* kitOptions =
    "Started by Remote Access in the node directory, it reads the node's files there\n"
    "(EXITINFO.BBS, DORINFO1.DEF, CONFIG.RA ...) and writes EXITINFO.BBS back. Where there is\n"
    "no EXITINFO.BBS and no Remote Access (CONFIG.RA there or in $RA), it starts from the drop\n"
    "file there, DOOR32.SYS, DOOR.SYS, CHAIN.TXT or DORINFO1.DEF (in that order), and carries\n"
    "the minutes left and the security level back into it. KIVO_COMn names the caller's line\n"
    "(stdio, stdio,telnet, fd:N, tcp:HOST:PORT, tty:DEVICE[:BAUD]).\n"
    "  --dropfile PATH  start from this drop file (known by its name) wherever it is\n"
    "  --link SETTING   the caller is on this link, as KIVO_COMn takes it: the session is\n"
    "                   remote (on COM1) even where the drop file says local\n"
    "  --node N         the node number where the drop file names none (default 1)\n"
    "  --local          a local session on the sysop's terminal, without BBS files\n"
    "  --name NAME      the caller of a local session (default Sysop)\n"
    "  --level N        their security level (default 100)\n"
    "  --minutes N      their minutes left (default 60)\n"
    "  --help           this text\n"
    "  --version        the version\n";

std::string programName(const char* argv0) {
  // A null argv[0] becomes an empty path, because a string_view must not be built from a null
  // pointer.
  const std::string_view path = argv0 == nullptr ? "" : argv0;
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Reads into the widest unsigned type before the range test, so 256 for a byte is refused instead
// of wrapping to 0. The whole text must be digits: "12x", "-1" and an empty text fail. `value` is
// written only on success.
template <class T>
bool numberIn(const std::string& text, T low, T& value) {
  unsigned long long got = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), got);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (got < low || got > std::numeric_limits<T>::max()) return false;
  value = static_cast<T>(got);
  return true;
}

// Answers the exit code 1, so a caller can report and return in one statement.
int refuse(const std::string& name, const std::string& problem) {
  std::fprintf(stderr, "%s: %s (%s --help)\n", name.c_str(), problem.c_str(), name.c_str());
  return 1;
}

}  // namespace

std::optional<int> answerCommandLine(int argc, const char* const* argv, const DoorIdentity& door) {
  const std::string name = door.name.empty() ? programName(argc > 0 ? argv[0] : "") : door.name;
  DoorOptions read;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Answered as soon as it is reached: a bad option before it is refused first, and one after it
    // is not looked at.
    if (arg == "--help") {
      std::printf(
          "usage: %s [--dropfile PATH] [--link SETTING] [--node N]\n"
          "       %s --local [--name NAME] [--level N] [--minutes N] [--node N]\n%s%s",
          name.c_str(), name.c_str(), door.about.c_str(), kitOptions);
      return 0;
    }
    if (arg == "--version") {
      if (door.version.empty())
        std::printf("%s (kivo) %s\n", name.c_str(), KIVO_VERSION);
      else
        std::printf("%s %s (kivo %s)\n", name.c_str(), door.version.c_str(), KIVO_VERSION);
      return 0;
    }
    // Compared as a whole argument, so "--local=1" ends up as an unknown option.
    if (arg == "--local") {
      read.local = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) continue;  // the door's own
    // Only the first = divides, so a value may contain more of them. Without one, npos makes the
    // option the whole argument.
    const std::size_t eq = arg.find('=');
    const std::string option = arg.substr(0, eq);
    const bool known = option == "--dropfile" || option == "--link" || option == "--node" ||
                       option == "--name" || option == "--level" || option == "--minutes";
    if (!known) return refuse(name, "unknown option " + arg);
    std::string value;
    // "--node=5" and "--node 5" mean the same. The second form consumes the next argument whatever
    // it looks like, even one starting with "--".
    if (eq != std::string::npos)
      value = arg.substr(eq + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
      return refuse(name, option + " needs a value");
    if (option == "--dropfile") {
      read.dropFile = value;
    } else if (option == "--link") {
      read.link = value;
    } else if (option == "--name") {
      if (value.empty() || value.size() > 35)
        return refuse(name, "--name takes 1 to 35 characters");
      read.name = value;
    } else if (option == "--node") {
      // Parsed into a plain byte first, as read.node is an optional that stays empty when no
      // number was given.
      std::uint8_t node = 0;
      if (!numberIn<std::uint8_t>(value, 1, node)) return refuse(name, "--node takes 1 to 255");
      read.node = node;
    } else if (option == "--level") {
      if (!numberIn<std::uint16_t>(value, 0, read.level))
        return refuse(name, "--level takes 0 to 65535");
    } else if (!numberIn<std::uint16_t>(value, 1, read.minutes)) {
      // `known` let six options through and five are handled above, so this can only be --minutes.
      // A new option needs its branch before this one.
      return refuse(name, "--minutes takes 1 to 65535");
    }
  }
  // Tested after the loop, so the order of the options does not matter. An empty --link= still
  // counts as a link, while an empty drop file counts as none.
  if (read.local && (!read.dropFile.empty() || read.link))
    return refuse(name, "--local takes no drop file and no link");
  // The caller's link is the platform's to open: it reads KIVO_COM1 as it starts.
  if (read.link) ::setenv("KIVO_COM1", read.link->c_str(), 1);
  options = std::move(read);
  return std::nullopt;
}

// The reference follows later changes: a new set of options shows through it.
const DoorOptions& doorOptions() {
  return options;
}

// Only stores the options; a link among them does not reach KIVO_COM1 here.
void setDoorOptions(DoorOptions given) {
  options = std::move(given);
}

}  // namespace kivo
