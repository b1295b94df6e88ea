#include "app/door.h"

#include <array>

#include <kivo/kivo.h>

#include "app/level_display.h"
#include "app/level_list.h"

namespace vexlum {

using kivo::Text;

namespace {

constexpr char notFoundMessage[] = "Error! VEX_LUM.CFG not found!";
constexpr char activityText[] = "User in [VeX] LUM GAUGER";
constexpr char startDisplayFile[] = "GAUGE";
const Text logText = "-=\xF0\xFE VEX LUM GAUGER \xFE\xF0=- eXeCuTeD! Code by ZeNiTh";
constexpr char closingBanner[] = "[VEX] LuM GaUGeR! CoDeD By ZeNiTh";

constexpr int promptColumn = 35;
constexpr int promptRow = 22;

// "PReSS eNTeR" with a highlight sweeping across it, one frame each 70 ms.
Text pressEnterFrame(int frame) {
  static const char word[] = "PReSS eNTeR";
  // The colour of each letter in frames 2 to 12; `none` ends the frame, `blank` is the space
  // between the words, written without a colour code.
  constexpr int none = 0, blank = -1;
  static const int colours[11][11] = {
      {7, none},
      {15, 7, none},
      {7, 15, 7, none},
      {8, 7, 15, 7, none},
      {8, 8, 7, 15, 7, none},
      {8, 8, 8, 7, 15, blank, none},
      {8, 8, 8, 8, 7, blank, 15, 7, none},
      {8, 8, 8, 8, 8, blank, 7, 15, 7, none},
      {8, 8, 8, 8, 8, blank, 8, 7, 15, 7, none},
      {8, 8, 8, 8, 8, blank, 8, 8, 7, 15, 7},
      {8, 8, 8, 8, 8, blank, 8, 8, 8, 7, 15},
  };
  if (frame == 1) return Text("`f8:") + word;
  Text text;
  for (int i = 0; i < 11; ++i) {
    const int colour = colours[frame - 2][i];
    if (colour == none) break;
    if (colour == blank) {
      text += ' ';
      continue;
    }
    text += "`f" + kivo::intToStr(colour) + ":";
    text += word[i];
  }
  return text;
}

void mainSequence() {
  using namespace kivo;
  if (!fileExists(levelListFileName)) {
    writeLine();
    setForeground(3);
    writeLine(notFoundMessage);
    halt(0);
  }
  startSession();
  setActivity(activityText);
  showDisplayFile(startDisplayFile, {}, 0);
  clearScreen();
  moveCursor(1, 1);
  showStatusPage(8);
  lockStatusPage(true);
  enableSysopHotKeys(false);
  logLine(logText);
  readLevelList();
  showLevelList();
  for (std::size_t k = 1; k <= LevelList::entryCount; ++k) {
    if (levelList().entries[k - 1].level == std::int32_t{caller().securityLevel()})
      markLevel(static_cast<int>(k));
  }
  // Built once: the prompt loop only sends them, one a tick.
  static const std::array<Text, 12> pressEnterFrames = [] {
    std::array<Text, 12> frames;
    for (int frame = 1; frame <= 12; ++frame) frames[frame - 1] = pressEnterFrame(frame);
    return frames;
  }();
  do {
    for (int frame = 1; frame <= 12; ++frame) {
      delayMonitored(70);
      moveCursor(promptColumn, promptRow);
      write(pressEnterFrames[frame - 1]);
    }
  } while (!pollInput());
  closeLevelList();
  clearScreen();
  for (const std::uint8_t colour : {0, 8, 7, 15}) {
    setForeground(colour);
    moveCursor(1, 1);
    delayMonitored(150);
    write(closingBanner);
  }
  // The caller's terminal goes on from a line of its own after the door (telnet's "Connection
  // closed" among it).
  writeLine();
  delayMonitored(200);
  halt(0);
}

void doorProgram() {
  resetLevelDisplay();
  kivo::startProgram();
  mainSequence();
}

}  // namespace

int runDoor() {
  const int exitCode = kivo::runProgram(doorProgram);
  // Files still open when the program ends are closed by the system, as DOS did.
  closeLevelList();
  return exitCode;
}

}  // namespace vexlum
