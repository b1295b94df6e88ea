#pragma once
// The simulated machine the kit runs on in tests: virtual time that only moves when the door
// waits, scripted keys, a recording FOSSIL driver, an in-memory screen and file system.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_files.h"
#include "platform/text_screen.h"

namespace kivo::platform::sim {

// Virtual time: the BIOS tick count and the date behind it, a day of ticksPerDay equal ticks.
class SimClock : public Clock {
 public:
  std::uint32_t biosTicks() override;
  DosDate date() override;
  DosTime time() override;
  void delay(std::uint32_t milliseconds) override;
  void releaseTimeSlice() override;

  // Sets the wall clock; ticks follow from the time of day.
  void set(int year, int month, int day, int hour, int minute, int second = 0);
  void advanceTicks(std::uint64_t ticks);
  // Ticks since the simulation started, never wrapping: what tests measure durations in.
  std::uint64_t elapsedTicks() const { return elapsedTicks_; }
  std::uint64_t timeSlicesReleased() const { return timeSlicesReleased_; }
  // Called after every move of the clock, with the new elapsed tick count: tests deliver
  // scripted input at a chosen moment through it.
  std::function<void(std::uint64_t)> onAdvance;

 private:
  void advanceMicroseconds(std::uint64_t microseconds);
  void releaseTimeSliceWithoutCounting();
  std::int64_t dayNumber_ = 0;          // days since 1980-01-01
  std::uint64_t microsecondOfDay_ = 0;  // time of day
  std::uint64_t elapsedTicks_ = 0;
  std::uint64_t tickRemainder_ = 0;  // microseconds not yet a whole tick, times ticksPerDay
  std::uint64_t timeSlicesReleased_ = 0;
};

class SimKeyboard : public Keyboard {
 public:
  bool keyPressed() override { return !keys_.empty(); }
  std::uint8_t readKey() override;
  void type(const std::string& keys);
  // An extended key: 0, then the scan code.
  void typeExtended(std::uint8_t scanCode);
  std::size_t pending() const { return keys_.size(); }

 private:
  std::deque<std::uint8_t> keys_;
};

// No FOSSIL driver loaded: nothing answers the init call.
class SimFossilDriver : public FossilDriver {
 public:
  void call(FossilRegisters& registers) override;
  std::vector<FossilRegisters> calls;  // every call as it arrived, while `recording`
  bool recording = true;  // off where only the answers matter and output runs to megabytes
  // Replaced by a test that plays a driver.
  std::function<void(FossilRegisters&)> respond;
  std::optional<WindowSize> windowSize(std::uint16_t port) override {
    return reportWindow ? reportWindow(port) : std::nullopt;
  }
  std::function<std::optional<WindowSize>(std::uint16_t port)> reportWindow;
};

class SimEnvironment : public Environment {
 public:
  std::optional<std::string> variable(const Text& name) override;
  PathName programPath() override { return program; }
  // The simulated command line gives DOS paths.
  PathName givenPath(const std::string& path) override { return PathName(path); }
  std::map<std::string, std::string> variables;
  PathName program = "C:\\DOORS\\VEXLUM.EXE";
};

class SimSignals : public ProcessSignals {
 public:
  bool hangUpRequested() override { return hangUp; }
  bool quitRequested() override { return quit; }
  bool hangUp = false;
  bool quit = false;
};

class SimSpeaker : public Speaker {
 public:
  void bell() override { ++bells; }
  void off() override { ++offCalls; }
  int bells = 0;
  int offCalls = 0;
};

// Records every program started; what a child does is the test's `effect`, which may change
// files, move the clock or answer a DOS error. An empty program name is never found.
class SimProcessRunner : public ProcessRunner {
 public:
  struct Run {
    Text program;
    std::vector<Text> arguments;
    PathName currentDirectory;  // where the child started
  };
  explicit SimProcessRunner(FileSystem& files) : files_(files) {}
  int run(const Text& program, const std::vector<Text>& arguments) override;
  Text commandInterpreter() override { return interpreter; }

  std::vector<Run> runs;
  std::function<int(const Run&)> effect;
  Text interpreter;

 private:
  FileSystem& files_;
};

class SimPlatform : public Platform {
 public:
  SimPlatform();
  FileSystem& files() override { return fileSystem; }
  Clock& clock() override { return simClock; }
  TextScreen& screen() override { return textScreen; }
  Keyboard& keyboard() override { return simKeyboard; }
  FossilDriver& fossil() override { return fossilDriver; }
  Environment& environment() override { return simEnvironment; }
  ProcessSignals& signals() override { return simSignals; }
  Speaker& speaker() override { return simSpeaker; }
  ProcessRunner& processes() override { return simProcesses; }
  void localOnlyText(std::span<const std::uint8_t> bytes) override {
    localOnlyWritten.append(bytes.begin(), bytes.end());
  }

  // The screen as text: row 1 to 25 (1-based), trailing blanks cut.
  std::string screenRow(int row) const;

  SimFileSystem fileSystem;
  SimClock simClock;
  TextScreen textScreen;
  SimKeyboard simKeyboard;
  SimFossilDriver fossilDriver;
  SimEnvironment simEnvironment;
  SimSignals simSignals;
  SimSpeaker simSpeaker;
  SimProcessRunner simProcesses{fileSystem};
  std::string localOnlyWritten;  // every byte of localOnlyText, in order
};

}  // namespace kivo::platform::sim
