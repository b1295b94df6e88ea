// The whole output path with a remote caller attached: ANSI art written through the console
// device (AVATAR, mark-up, FOSSIL port, local emulator) to the host's FOSSIL driver, whose
// I/O thread puts it on a socket that a caller thread reads, speaking telnet. Beside it,
// libvterm (Debian's terminal emulator library, with its screen) reading the same bytes.

#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench_art.h"
#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "platform/host/host_fossil.h"
#include "platform/host/host_waiter.h"
#include "platform/sim/sim_platform.h"
#include "state/session_state.h"

namespace {

using namespace kivo;

// Writes every art file through the door's output, a text of at most 255 bytes at a time;
// answers the bytes written.
std::uint64_t writeArt(const std::vector<std::string>& art) {
  std::uint64_t bytes = 0;
  for (const std::string& file : art) {
    for (std::size_t at = 0; at < file.size(); at += 255)
      write(Text(std::string_view(file).substr(at, 255)));
    bytes += file.size();
  }
  return bytes;
}

// A driver that takes every byte as it comes, one status read and transmit each: what the
// caller must receive of one pass of the art.
class RecordingDriver : public platform::FossilDriver {
 public:
  void call(platform::FossilRegisters& registers) override {
    const std::uint8_t function = registers.ah();
    if (function == fossilFunction::initialise) registers.ax = platform::fossilSignature;
    if (function == fossilFunction::status)
      registers.ax = platform::fossilStatus::alwaysSet | platform::fossilStatus::carrierDetect |
                     platform::fossilStatus::outputRoom | platform::fossilStatus::outputEmpty;
    if (function == fossilFunction::transmit) sent += static_cast<char>(registers.al());
  }
  std::string sent;
};

class DriverPlatform : public platform::sim::SimPlatform {
 public:
  explicit DriverPlatform(platform::FossilDriver& driver) : driver_(driver) {}
  platform::FossilDriver& fossil() override { return driver_; }

 private:
  platform::FossilDriver& driver_;
};

void startRemoteSession(platform::Platform& machine) {
  resetSessionState();
  platform::install(&machine);
  bindLocalConsoleStreams();
  state.started = true;
  state.localMode = false;
  state.exitInfo.minutesLeft() = 600;  // the session must not run out of time meanwhile
  setComPort(0);
  fossilInit();
  installConsoleDevice();
}

void endRemoteSession() {
  removeConsoleDevice();
  fossilDeinit();
  platform::install(nullptr);
}

std::string callerBytesOfOnePass(const std::vector<std::string>& art) {
  RecordingDriver driver;
  DriverPlatform machine(driver);
  startRemoteSession(machine);
  writeArt(art);
  endRemoteSession();
  return driver.sent;
}

// The caller's terminal: telnet taken off (a doubled IAC is one byte of data, a command is
// none), each byte compared with what one pass after another must bring.
class CallerCheck {
 public:
  explicit CallerCheck(std::string expected) : expected_(std::move(expected)) {}
  void take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (commandBytesLeft_ > 0) {
        --commandBytesLeft_;
        if (commandBytesLeft_ == 0 && byte == 0xFF)
          data(byte);  // IAC IAC
        else if (afterIac_ && byte >= 0xFB)
          commandBytesLeft_ = 1;  // WILL WONT DO DONT x
        afterIac_ = false;
        continue;
      }
      if (byte == 0xFF) {
        commandBytesLeft_ = 1;
        afterIac_ = true;
        continue;
      }
      data(byte);
    }
  }
  std::uint64_t matched() const { return matched_; }
  std::uint64_t wrong() const { return wrong_; }

 private:
  void data(unsigned char byte) {
    if (static_cast<unsigned char>(expected_[at_]) == byte)
      ++matched_;
    else
      ++wrong_;
    at_ = (at_ + 1) % expected_.size();
  }
  std::string expected_;
  std::size_t at_ = 0;
  int commandBytesLeft_ = 0;
  bool afterIac_ = false;
  std::uint64_t matched_ = 0, wrong_ = 0;
};

void OutputPathToARemoteCaller(benchmark::State& run) {
  const std::vector<std::string> art = benchArt();
  const std::string onePass = callerBytesOfOnePass(art);
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  const std::string link = "fd:" + std::to_string(pair[0]) + ",telnet";
  // The door's wait, as on the host platform: the driver sends a burst when the door blocks.
  platform::host::HostWaiter waiter;
  platform::host::HostFossilDriver driver(&waiter, [&link](const char* name) {
    return std::string(name) == "KIVO_COM1" ? link.c_str() : nullptr;
  });
  CallerCheck check(onePass);
  std::thread caller([fd = pair[1], &check] {
    char bytes[65536];
    for (ssize_t n; (n = read(fd, bytes, sizeof bytes)) > 0;)
      check.take(bytes, static_cast<std::size_t>(n));
  });

  DriverPlatform machine(driver);
  startRemoteSession(machine);

  std::uint64_t bytes = 0;
  std::uint64_t passes = 0;
  for (auto _ : run) {
    bytes += writeArt(art);
    ++passes;
  }
  waiter.beforeBlocking();
  waitOutputDrained();
  // The session's clock is virtual: its drain gives up after a few ticks that pass at once,
  // with the I/O thread still sending. The caller's last bytes are waited for in real time.
  const auto drainLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((portStatus() & platform::fossilStatus::outputEmpty) == 0 &&
         std::chrono::steady_clock::now() < drainLimit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  run.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  run.counters["driverWakeUps"] = static_cast<double>(driver.link(0)->kicks());
  run.counters["bytesPerWakeUp"] =
      static_cast<double>(bytes) /
      static_cast<double>(std::max<std::uint64_t>(1, driver.link(0)->kicks()));
  run.counters["bytesPerTake"] =
      static_cast<double>(bytes) /
      static_cast<double>(std::max<std::uint64_t>(1, driver.link(0)->takes()));

  endRemoteSession();
  shutdown(pair[0], SHUT_RDWR);
  caller.join();
  close(pair[1]);
  run.counters["callerBytesWrong"] = static_cast<double>(check.wrong());
  if (check.wrong() != 0 || check.matched() != passes * onePass.size())
    run.SkipWithError("the caller did not receive the bytes the output path sends");
}

// KIVO_BENCH_PASSES=N: exactly N passes, for counting instructions under callgrind.
void passesFromEnvironment(benchmark::internal::Benchmark* bench) {
  if (const char* passes = std::getenv("KIVO_BENCH_PASSES")) bench->Iterations(std::atoi(passes));
}

BENCHMARK(OutputPathToARemoteCaller)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(passesFromEnvironment);

// The same art in a session without a port: the stages and the local emulator alone, to show
// what the caller's driver calls (a status read and a transmit per byte) cost beside them.
void OutputPathWithoutACaller(benchmark::State& run) {
  const std::vector<std::string> art = benchArt();
  platform::sim::SimPlatform machine;
  resetSessionState();
  platform::install(&machine);
  bindLocalConsoleStreams();
  state.started = true;
  state.exitInfo.minutesLeft() = 600;
  state.localMode = true;
  setComPort(CommState::noPort);
  installConsoleDevice();
  std::uint64_t bytes = 0;
  for (auto _ : run) bytes += writeArt(art);
  run.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  removeConsoleDevice();
  platform::install(nullptr);
}

BENCHMARK(OutputPathWithoutACaller)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: an 80 x 25 libvterm screen fed the art as the caller receives it.
void LibvtermOnTheSameBytes(benchmark::State& run) {
  const std::vector<std::string> art = benchArt();
  VTerm* vt = vterm_new(25, 80);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  std::uint64_t bytes = 0;
  for (auto _ : run) {
    for (const std::string& file : art) {
      vterm_input_write(vt, file.data(), file.size());
      bytes += file.size();
    }
  }
  run.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  vterm_free(vt);
}

BENCHMARK(LibvtermOnTheSameBytes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(passesFromEnvironment);

}  // namespace
