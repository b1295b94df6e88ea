#pragma once
// What DOS, the BIOS, the FOSSIL driver, the text screen, the keyboard, the multitasker and
// the speaker were to the kit. The kit calls only these interfaces; the host (Linux) and the
// simulated platform (tests) implement them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/path_name.h"
#include "core/text.h"

namespace kivo::platform {

class TextScreen;

// ---- Files -------------------------------------------------------------------------------

// `append` writes only, and every write lands at the file's end at that moment, so lines that
// several nodes add to one log never overwrite each other.
enum class Access : std::uint8_t { read, write, readWrite, append };
// DOS sharing modes; `compatibility` behaves as deny-none between doors.
enum class Sharing : std::uint8_t { compatibility, denyAll, denyWrite, denyRead, denyNone };

using FileHandle = int;

// DOS attribute bits of a directory entry.
namespace attr {
inline constexpr std::uint8_t readOnly = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volumeLabel = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
inline constexpr std::uint8_t anyFile = 0x3F;
}  // namespace attr

struct SearchRecord {
  Text name;  // the entry's own name, as stored
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint32_t packedTime = 0;  // DOS date (high word) and time (low word)
  std::uint64_t cursor = 0;      // the search's own position, for findNext
  PathName pattern;
  std::uint8_t wanted = 0;
};

// Every call answers 0 or a DOS error number. Paths are DOS paths: drive letters, backslashes,
// any letter case. Only plain files open: a directory, a pipe or a device is "access denied",
// save a character device opened to be written (a log sent to a terminal).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file.
  virtual int open(const PathName& path, Access access, Sharing sharing, FileHandle& handle) = 0;
  // Creates a file, or empties an existing one, open for reading and writing.
  virtual int create(const PathName& path, Sharing sharing, FileHandle& handle) = 0;
  // Opens a file, creating it empty when it is missing, in one step (DOS's extended open): an
  // existing file keeps its bytes, also one that another program creates at the same moment.
  virtual int openOrCreate(const PathName& path, Access access, Sharing sharing,
                           FileHandle& handle) = 0;
  virtual int read(FileHandle handle, std::span<std::uint8_t> into, std::size_t& got) = 0;
  virtual int write(FileHandle handle, std::span<const std::uint8_t> bytes,
                    std::size_t& written) = 0;
  // Writes `bytes` over the start of the file open as `handle` for writing, all in one step:
  // whoever opens the file finds it as it was or with every one of them, never with part. The
  // bytes after them stay, and so do the file's name, owner and mode; the handle goes on to
  // stand for the file, positioned after them. On failure the file is as it was.
  virtual int replaceStart(FileHandle handle, std::span<const std::uint8_t> bytes) = 0;
  // As replaceStart, but `bytes` become the whole file: nothing of the old one stays after them.
  virtual int replaceWhole(FileHandle handle, std::span<const std::uint8_t> bytes) = 0;
  virtual int seek(FileHandle handle, std::uint32_t position) = 0;
  virtual int size(FileHandle handle, std::uint32_t& size) = 0;
  virtual int close(FileHandle handle) = 0;
  virtual int remove(const PathName& path) = 0;
  // Directory search: `pattern` may hold * and ?; `attributes` as DOS: normal files always,
  // hidden, system, directories and the volume label only when asked for.
  virtual int findFirst(const PathName& pattern, std::uint8_t attributes, SearchRecord& record) = 0;
  virtual int findNext(SearchRecord& record) = 0;
  // The current directory of the current drive, as DOS reports it ("C:\NODE1").
  virtual int currentDirectory(PathName& directory) = 0;
  virtual int changeDirectory(const PathName& directory) = 0;
};

// ---- Clock -------------------------------------------------------------------------------

// BIOS ticks run at 1193180/65536 per second; the count returns to 0 at midnight.
inline constexpr std::uint32_t ticksPerDay = 0x1800B0;
// The ticks of the door's minute, 60 seconds of them cut to whole ticks.
inline constexpr std::uint16_t ticksPerMinute = 1092;

// The ticks from the reading `start` to the reading `now`, a day's ticks added when the count
// has gone back at midnight between them.
constexpr std::uint32_t ticksBetween(std::uint32_t start, std::uint32_t now) {
  return now >= start ? now - start : now + ticksPerDay - start;
}

struct DosDate {
  std::uint16_t year = 1980;
  std::uint8_t month = 1, day = 1;
  std::uint8_t dayOfWeek = 0;  // 0 = Sunday
};
struct DosTime {
  std::uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t biosTicks() = 0;
  virtual DosDate date() = 0;
  virtual DosTime time() = 0;
  // A plain wait: nothing is polled meanwhile.
  virtual void delay(std::uint32_t milliseconds) = 0;
  // Gives up the processor until the next tick or until input may be waiting; never spins.
  virtual void releaseTimeSlice() = 0;
};

// ---- Keyboard ----------------------------------------------------------------------------

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool keyPressed() = 0;
  // The BIOS form: an extended key reads as 0, then its scan code on the next call.
  // Only called after keyPressed() said yes.
  virtual std::uint8_t readKey() = 0;
};

// ---- FOSSIL driver -----------------------------------------------------------------------

struct FossilRegisters {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  // A call's function number and its byte argument; an answer's byte.
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
};

// The driver's functions the door calls, by their number in AH.
namespace fossilFunction {
inline constexpr std::uint8_t transmit = 0x01;      // AL = the byte; waits for room
inline constexpr std::uint8_t receive = 0x02;       // waits for a byte, answered in AL
inline constexpr std::uint8_t status = 0x03;        // answers the status word in AX
inline constexpr std::uint8_t initialise = 0x04;    // BX = 0: no break-key flag
inline constexpr std::uint8_t deinitialise = 0x05;  // lets the port go
inline constexpr std::uint8_t setDtr = 0x06;        // AL = 1 raises DTR, 0 lowers it
inline constexpr std::uint8_t purgeOutput = 0x09;   // drops the output not yet sent
inline constexpr std::uint8_t sendBreak = 0x1A;     // AL = 1 starts a break, 0 ends it
}  // namespace fossilFunction

// AX as a call of `function` with the byte `al` loads it.
constexpr std::uint16_t fossilAx(std::uint8_t function, std::uint8_t al = 0) {
  return static_cast<std::uint16_t>(function << 8 | al);
}

// AX after function 04h when the driver took the port.
inline constexpr std::uint16_t fossilSignature = 0x1954;
// BX after function 04h: the driver's revision (5) and the highest function it knows (1Bh).
inline constexpr std::uint16_t fossilDriverInfo = 0x051B;
// AX after function 02h when no byte came in time (bit 15 set, no byte in AL).
inline constexpr std::uint16_t fossilReceiveTimedOut = 0x8000;

// The bits of the status word (function 03h) that the door reads and the drivers set.
namespace fossilStatus {
inline constexpr std::uint16_t alwaysSet = 0x0008;
inline constexpr std::uint16_t carrierDetect = 0x0080;
inline constexpr std::uint16_t dataWaiting = 0x0100;
inline constexpr std::uint16_t outputRoom = 0x2000;
inline constexpr std::uint16_t outputEmpty = 0x4000;
}  // namespace fossilStatus

// A size of the caller's window; 0 where the caller's program leaves one side unsaid.
struct WindowSize {
  std::uint16_t width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// Interrupt 14h: the function number in AH, the port in DX.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual void call(FossilRegisters& registers) = 0;
  // Queues, on a port whose carrier is up, as many of the bytes as its buffer takes at once,
  // each as its status read and transmit would; answers how many. What is left goes byte by
  // byte, so a driver without the shortcut answers 0.
  virtual std::size_t transmitRun(std::uint16_t /*port*/, std::span<const std::uint8_t> /*bytes*/) {
    return 0;
  }
  // The caller's window as the caller's own program last reported it (telnet's NAWS), in
  // columns and rows; nothing on a line that carries no such report.
  virtual std::optional<WindowSize> windowSize(std::uint16_t /*port*/) { return std::nullopt; }
};

// ---- The rest of the machine --------------------------------------------------------------

class Environment {
 public:
  virtual ~Environment() = default;
  // The whole value: RA and COMSPEC name paths, which may run past a text.
  virtual std::optional<std::string> variable(const Text& name) = 0;
  // Full DOS path of the running program file.
  virtual PathName programPath() = 0;
  // A path as the program's command line gives it (the host's own form, maybe relative to
  // where the program was started), as the DOS path the file system opens it by.
  virtual PathName givenPath(const std::string& path) = 0;
};

// Requests the operating system delivered to the process; the next monitoring pass acts.
class ProcessSignals {
 public:
  virtual ~ProcessSignals() = default;
  virtual bool hangUpRequested() = 0;  // the line was hung up: a lost carrier
  virtual bool quitRequested() = 0;    // an orderly end was asked for
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void bell() = 0;
  virtual void off() = 0;
};

// Program execution (DOS function 4Bh): the child runs while the door waits.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `program` (a DOS path, or a bare name) with `arguments` and waits until it ends.
  // Answers 0 when it ran, whatever its own exit code, or the DOS error that kept it from
  // starting (2: not found).
  virtual int run(const Text& program, const std::vector<Text>& arguments) = 0;
  // The command interpreter the platform offers when the environment names none.
  virtual Text commandInterpreter() = 0;
};

// What a look for input (keys, the caller's bytes, the line, the host's requests, the tick)
// would find, as far as the platform can tell without looking: two equal marks mean that
// nothing came between them. A platform that cannot tell never gives the same mark twice.
struct InputMark {
  std::uint64_t events = 0;
  std::uint32_t ticks = 0;
  std::int64_t looks = 0;
  bool operator==(const InputMark&) const = default;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual FileSystem& files() = 0;
  virtual Clock& clock() = 0;
  virtual TextScreen& screen() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual FossilDriver& fossil() = 0;
  virtual Environment& environment() = 0;
  virtual ProcessSignals& signals() = 0;
  virtual Speaker& speaker() = 0;
  // A platform without program execution starts nothing: every run answers "not found".
  virtual ProcessRunner& processes();
  // Text written to the local screen alone, with no console device in place: the door's
  // messages when it stops before its session. A copy for where the host keeps a door's
  // messages; by default it goes nowhere else.
  virtual void localOnlyText(std::span<const std::uint8_t> bytes);
  virtual InputMark inputMark();
  // The mark as a look for keys alone needs it: what input may have come is read again, the
  // tick is `last`'s (no key comes with a tick), so the clock is not read. By default, as a
  // platform that cannot tell, a new mark.
  virtual InputMark inputMarkWithoutTheTick(const InputMark& last);
  // A key of the caller's that the door took (a password's characters as its mask), for a
  // platform that records the session; by default it goes nowhere.
  virtual void callerTyped(std::uint8_t key);

 private:
  std::uint64_t marksGiven_ = 0;
};

namespace detail {
inline Platform* installed = nullptr;
[[noreturn]] void noPlatformInstalled();
}  // namespace detail

// The platform the kit runs on; installed once by the program's entry or by a test. Inline:
// the caller's line asks for it twice a byte.
inline Platform& current() {
  if (detail::installed == nullptr) [[unlikely]]
    detail::noPlatformInstalled();
  return *detail::installed;
}
void install(Platform* platform);

}  // namespace kivo::platform
