#include "platform/sim/sim_platform.h"

#include <chrono>

#include "platform/day_ticks.h"

namespace kivo::platform::sim {

namespace {

std::chrono::sys_days epoch() {
  return std::chrono::sys_days{std::chrono::year{1980} / std::chrono::January / 1};
}

}  // namespace

std::uint32_t SimClock::biosTicks() {
  return ticksAtTimeOfDay(microsecondOfDay_);
}

DosDate SimClock::date() {
  const std::chrono::sys_days day = epoch() + std::chrono::days{dayNumber_};
  const std::chrono::year_month_day ymd{day};
  DosDate result;
  result.year = static_cast<std::uint16_t>(static_cast<int>(ymd.year()));
  result.month = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.month()));
  result.day = static_cast<std::uint8_t>(static_cast<unsigned>(ymd.day()));
  // Counts from Sunday as 0; day number 0, 1980-01-01, was a Tuesday and gives 2.
  result.dayOfWeek = static_cast<std::uint8_t>(std::chrono::weekday{day}.c_encoding());
  return result;
}

DosTime SimClock::time() {
  // 14:03:59 is 5,063,900 hundredths: dividing by 360,000 gives 14, by 6,000 gives 843, which
  // leaves 3 modulo 60, and by 100 gives 50,639, which leaves 59.
  const std::uint64_t centiseconds = microsecondOfDay_ / 10'000;
  DosTime result;
  result.hour = static_cast<std::uint8_t>(centiseconds / 360'000);
  result.minute = static_cast<std::uint8_t>(centiseconds / 6'000 % 60);
  result.second = static_cast<std::uint8_t>(centiseconds / 100 % 60);
  result.hundredths = static_cast<std::uint8_t>(centiseconds % 100);
  return result;
}

// Moves only the wall clock: elapsed ticks stay as they are and the listener is not called, so
// durations measured across a change of date hold.
void SimClock::set(int year, int month, int day, int hour, int minute, int second) {
  const std::chrono::sys_days date{std::chrono::year{year} / month / day};
  dayNumber_ = (date - epoch()).count();
  microsecondOfDay_ =
      ((static_cast<std::uint64_t>(hour) * 60 + minute) * 60 + second) * 1'000'000ULL;
}

void SimClock::advanceMicroseconds(std::uint64_t microseconds) {
  microsecondOfDay_ += microseconds;
  while (microsecondOfDay_ >= microsecondsPerDay) {
    microsecondOfDay_ -= microsecondsPerDay;
    ++dayNumber_;
  }
  // Scaling by ticksPerDay first keeps the fraction exact, so many short delays add up to the same
  // ticks as one long one.
  tickRemainder_ += microseconds * ticksPerDay;
  elapsedTicks_ += tickRemainder_ / microsecondsPerDay;
  tickRemainder_ %= microsecondsPerDay;
  // Comes last so that the listener sees the new time and tick count.
  if (onAdvance) onAdvance(elapsedTicks_);
}

void SimClock::advanceTicks(std::uint64_t ticks) {
  // Whole ticks from here: move to the next tick boundary of the day's count, then onwards.
  for (std::uint64_t i = 0; i < ticks; ++i) releaseTimeSliceWithoutCounting();
}

// The first step from the middle of a tick is shorter than a whole one. Test-driven ticks come
// here directly, so the released-slice count reflects only the program's own calls.
void SimClock::releaseTimeSliceWithoutCounting() {
  advanceMicroseconds(nextTickAt(microsecondOfDay_) - microsecondOfDay_);
}

void SimClock::delay(std::uint32_t milliseconds) {
  advanceMicroseconds(static_cast<std::uint64_t>(milliseconds) * 1000);
}

void SimClock::releaseTimeSlice() {
  ++timeSlicesReleased_;
  releaseTimeSliceWithoutCounting();
}

std::uint8_t SimKeyboard::readKey() {
  // An empty queue also gives 0, the same value that starts an extended key; keyPressed tells them
  // apart.
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void SimKeyboard::type(const std::string& keys) {
  for (char key : keys) keys_.push_back(static_cast<std::uint8_t>(key));
}

void SimKeyboard::typeExtended(std::uint8_t scanCode) {
  keys_.push_back(0);
  keys_.push_back(scanCode);
}

void SimFossilDriver::call(FossilRegisters& registers) {
  // Stored before the answer, which overwrites the registers in place.
  if (recording) calls.push_back(registers);
  if (respond) respond(registers);
}

std::optional<std::string> SimEnvironment::variable(const Text& name) {
  const auto found = variables.find(name.str());
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

SimPlatform::SimPlatform() {
  simClock.set(2024, 3, 5, 14, 3, 59);
  fileSystem.setCurrentDirectoryForTest("C:\\NODE1");
  textScreen.onBell = [this] { simSpeaker.bell(); };
}

std::string SimPlatform::screenRow(int row) const {
  std::string text;
  for (int column = 0; column < TextScreen::columns; ++column)
    text += static_cast<char>(textScreen.charAt(column, row - 1));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

int SimProcessRunner::run(const Text& program, const std::vector<Text>& arguments) {
  Run started{program, arguments, {}};
  files_.currentDirectory(started.currentDirectory);
  // Recorded before the name is checked, so a failed start shows up too. The effect gets the local
  // copy, which stays valid if it starts another program and the list grows.
  runs.push_back(started);
  if (program.empty()) return 2;
  return effect ? effect(started) : 0;
}

}  // namespace kivo::platform::sim
