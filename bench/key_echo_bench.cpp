// How soon the kit answers a caller's key on the Linux platform: a door thread waits for keys
// as every door does (getKey: poll the input, release the time slice until the next tick or a
// readable link) and writes each one back; the caller sends a key over a socket and times the
// echo's arrival.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "comm/console_device.h"
#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "platform/host/host_platform.h"
#include "state/session_state.h"

namespace {

using namespace kivo;

constexpr char endKey = 'q';

void doorEchoingKeys(int linkFd) {
  const std::string link = "fd:" + std::to_string(linkFd);
  setenv("KIVO_COM1", link.c_str(), 1);
  setenv("KIVO_SCREEN", "none", 1);
  auto host = platform::host::HostPlatform::create();
  resetSessionState();
  platform::install(host.get());
  bindLocalConsoleStreams();
  state.started = true;
  state.localMode = false;
  state.exitInfo.minutesLeft() = 600;
  setComPort(0);
  fossilInit();
  installConsoleDevice();
  for (std::uint8_t key; (key = getKey()) != endKey;) write(Text::ofChar(key));
  waitOutputDrained();
  removeConsoleDevice();
  fossilDeinit();
  platform::install(nullptr);
}

bool readOne(int fd, char& byte) {
  pollfd polled{fd, POLLIN, 0};
  if (poll(&polled, 1, 5000) <= 0) return false;
  return read(fd, &byte, 1) == 1;
}

void KeyEchoOnTheHostPlatform(benchmark::State& run) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  std::thread door(doorEchoingKeys, pair[0]);
  // The door is waiting for keys once the first one comes back.
  char echoed = 0;
  if (write(pair[1], "x", 1) != 1 || !readOne(pair[1], echoed)) {
    run.SkipWithError("the door does not answer");
  }
  std::vector<double> microseconds;
  for (auto _ : run) {
    // Sent at a random point of the door's tick, as a caller's keys come.
    run.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(std::rand() % 55000));
    run.ResumeTiming();
    const auto sent = std::chrono::steady_clock::now();
    if (write(pair[1], "k", 1) != 1 || !readOne(pair[1], echoed)) {
      run.SkipWithError("no echo");
      break;
    }
    microseconds.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - sent).count());
  }
  if (write(pair[1], &endKey, 1) != 1) run.SkipWithError("cannot end the door");
  door.join();
  close(pair[0]);
  close(pair[1]);
  if (!microseconds.empty()) {
    std::sort(microseconds.begin(), microseconds.end());
    run.counters["medianMicroseconds"] = microseconds[microseconds.size() / 2];
    run.counters["maxMicroseconds"] = microseconds.back();
  }
}

BENCHMARK(KeyEchoOnTheHostPlatform)->Iterations(40)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
