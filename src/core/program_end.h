#pragma once
// Program end: one path for every stop. `halt` ends the program with an exit code,
// `runtimeError` ends it with an error number and the location of the failing operation.
// Either way the exit procedure runs exactly once, and a halt inside it ends it there.

#include <cstdint>
#include <optional>

namespace kivo {

// Where a fatal error happened, shown as XXXX:XXXX: the module (high word) and the
// operation within it (low word).
struct ErrorLocation {
  std::uint16_t module = 0;
  std::uint16_t operation = 0;
  friend bool operator==(const ErrorLocation&, const ErrorLocation&) = default;
};

// The module numbers of error locations, one per kit module that can fail fatally.
namespace errorModule {
inline constexpr std::uint16_t programEnd = 0x0100;
inline constexpr std::uint16_t levelList = 0x1200;
inline constexpr std::uint16_t levelDisplay = 0x1300;
inline constexpr std::uint16_t session = 0x2100;
inline constexpr std::uint16_t exitInfo = 0x2200;
inline constexpr std::uint16_t bbsDetection = 0x2300;
inline constexpr std::uint16_t raConfig = 0x2400;
inline constexpr std::uint16_t nodeFiles = 0x2500;
inline constexpr std::uint16_t systemLog = 0x2600;
inline constexpr std::uint16_t dropFile = 0x2700;
inline constexpr std::uint16_t fossilPort = 0x3100;
inline constexpr std::uint16_t consoleDevice = 0x3200;
inline constexpr std::uint16_t colourCursor = 0x4100;
inline constexpr std::uint16_t terminalEmulator = 0x4200;
inline constexpr std::uint16_t markup = 0x4300;
inline constexpr std::uint16_t displayFiles = 0x4400;
inline constexpr std::uint16_t textMacros = 0x4500;
inline constexpr std::uint16_t statusLine = 0x5100;
inline constexpr std::uint16_t inputMonitor = 0x5200;
inline constexpr std::uint16_t hotKeys = 0x5300;
inline constexpr std::uint16_t childPrograms = 0x5400;
inline constexpr std::uint16_t pagingStatus = 0x5500;
inline constexpr std::uint16_t languageFile = 0x6100;
inline constexpr std::uint16_t promptTexts = 0x6200;
inline constexpr std::uint16_t textFormat = 0x7100;
}  // namespace errorModule

[[noreturn]] void halt(int exitCode);
[[noreturn]] void runtimeError(int errorCode, ErrorLocation location);

// The fatal error the program is ending on, while the exit procedure runs.
struct FatalError {
  int code = 0;
  ErrorLocation location;
};
std::optional<FatalError> endingOnFatalError();

using ExitProcedure = void (*)();
void setExitProcedure(ExitProcedure procedure);

// Runs the program's body and then the exit procedure, once; answers the exit code.
int runProgram(void (*body)());

}  // namespace kivo
