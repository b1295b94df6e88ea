#pragma once
// The sysop's console: when the door has a terminal of its own (not the caller's line), the
// local screen's cell memory is mirrored there (CP437 glyphs as Unicode, the PC's 16 colours,
// blink, the cursor), each update only the cells it changed in one write with terminfo's
// sequences, and the sysop's keys come back as BIOS key codes; ncurses keeps the terminal's
// modes and reads its keys.
// While the door writes without waiting, a drawer thread draws a copy of the screen taken every
// few milliseconds, so that a slow terminal never holds the door or its caller; before every
// wait the door draws what is left itself, once the drawer is idle.
// Without one the screen lives in memory only, no key is ever pressed and the speaker is
// silent. The terminal is restored on shutdown(), at exit and on a fatal signal.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/host_waiter.h"
#include "platform/platform.h"
#include "platform/text_screen.h"

struct screen;  // ncurses' SCREEN

namespace kivo::platform::host {

// How the PC's attribute byte (bits 0-2 foreground, 3 intensity, 4-6 background, 7 blink)
// is drawn with what the terminal has.
enum class ColourDepth : std::uint8_t {
  none,                // bold for intensity, reverse for a background
  eightSharedDefault,  // 8 colours, 64 pairs: light grey on black is the terminal's pair 0
  eight,               // 8 colours, bold for a bright foreground
  sixteen,             // 16 foreground colours
};
ColourDepth colourDepthFor(int colours, int colourPairs);

// The screen's text as lines for a terminal in its normal state: CP437 as UTF-8, cells drawn
// in their own background colour as blanks, trailing blanks and the blank rows above and
// below the text left out.
std::string lastScreenText(const TextScreen& screen);

struct CellStyle {
  short pair = 0;                        // the colour pair drawn with
  short foreground = 0, background = 0;  // that pair's terminal colours
  bool bold = false, blink = false, reverse = false;
};
CellStyle cellStyleOf(std::uint8_t attribute, ColourDepth depth);

class HostTerminal : public Keyboard, public Speaker {
 public:
  // `screenSetting` is KIVO_SCREEN's value or null: "none" keeps the screen in memory;
  // otherwise /dev/tty is the sysop's terminal when it opens and is a terminal, unless it is
  // the very device of `callerFd` (the caller's line on stdio). With a waiter, a key wakes
  // the door at once and the screen is shown before every wait.
  HostTerminal(TextScreen& screen, HostWaiter* waiter, const char* screenSetting,
               int callerFd = -1);
  ~HostTerminal() override;
  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  bool presenting() const { return terminal_ != nullptr; }
  int inputFd() const { return presenting() ? ttyFd_ : -1; }

  // Draws the cells that changed since the last refresh, and the cursor, in one write;
  // nothing at all when nothing changed. Whatever the drawer has is drawn first.
  void refresh();
  // Around a child program: the terminal handed over in its normal state, and taken back
  // with a full redraw.
  void suspend();
  void resume();
  // The terminal restored for good; the screen stays in memory. With `leaveScreen`, a
  // terminal that leaves its alternate screen gets the last screen again as text, so that it
  // stays in view after the door has ended, as it did on the PC.
  void shutdown(bool leaveScreen = false);
  // Whether `fd` is the very terminal the screen is shown on.
  bool showsOn(int fd) const;

  // Keys typed elsewhere (a sysop watching the node) join the local keyboard's queue, after
  // what the terminal has already given.
  void injectKeys(std::span<const std::uint8_t> keys);

  // Which of its looks at the terminal is due: a new one means a look for input must be made.
  std::int64_t lookDue() const {
    return presenting() && !suspended_ ? HostWaiter::coarseMonotonicNanoseconds() / lookInterval
                                       : 0;
  }

  bool keyPressed() override;
  std::uint8_t readKey() override;
  void bell() override;
  void off() override {}

 private:
  // The screen as it is to be drawn, and the terminal's size (LINES, COLS) it is drawn on.
  struct Frame {
    std::array<std::uint8_t, TextScreen::memorySize> cells{};
    int cursorColumn = -1, cursorRow = -1;
    int lines = 0, columns = 0;
    bool operator==(const Frame&) const = default;
  };

  bool open(const char* screenSetting, int callerFd);
  void setUpColours();
  void pump();
  bool dueForALook();
  void takeFrame(Frame& frame) const;
  // The frame to the drawer thread, which draws it while the door goes on.
  void handOver();
  void drawerLoop();
  void waitForDrawer();
  void stopDrawer();
  // Draws `frame` over what was drawn (over nothing when `whole`): no ncurses call, so that
  // the drawer thread may do it.
  void draw(const Frame& frame, bool whole);
  void drawChanges(const Frame& frame, bool whole);
  void appendMove(int row, int column);
  void writeOut(const std::string& bytes);
  void handBackToCurses();
  void listen();
  void stopListening();

  TextScreen& screen_;
  HostWaiter* waiter_;
  ::screen* terminal_ = nullptr;
  std::FILE* file_ = nullptr;
  int ttyFd_ = -1;
  ColourDepth depth_ = ColourDepth::none;
  bool suspended_ = false;
  bool fullRedraw_ = true;
  bool alternateScreen_ = false;  // the terminal has one, which ncurses uses

  // The drawer and what it is handed; the door draws only while it is idle.
  std::thread drawer_;
  std::mutex drawerMutex_;
  std::condition_variable drawerWake_, drawerIdle_;
  bool framePending_ = false, drawing_ = false, stopDrawing_ = false;

  // The frames and the terminal's sequences, made only once a terminal shows the screen: a
  // door without one never touches their pages.
  struct Canvas {
    Frame taken;    // the door's copy of the screen at its last look
    Frame given;    // what the terminal shows once the drawer is idle
    Frame pending;  // handed to the drawer
    // What was drawn, kept by whoever draws.
    std::array<std::uint8_t, TextScreen::memorySize> drawn{};
    // The terminal's sequence that sets each attribute's look from nothing.
    std::array<std::string, 256> looks;
    std::vector<std::string> moves;  // without ANSI moves, the move to each cell, made once
  };
  std::unique_ptr<Canvas> canvas_;
  int drawnLook_ = -1;            // the look set now (-1: not known, after a full redraw)
  std::string out_;               // one update, written at once
  bool ansiMoves_ = false;        // the terminal's cursor moves are ANSI's
  bool lastCellScrolls_ = false;  // writing the bottom right cell scrolls the terminal
  std::uint64_t waitsAtLastLook_ = 0;
  int drawnCursorColumn_ = -1, drawnCursorRow_ = -1;
  std::deque<std::uint8_t> keys_;
  static constexpr std::int64_t lookInterval = 10'000'000;  // nanoseconds
  std::int64_t lastLook_ = -1;                              // the look due when the last was made
};

}  // namespace kivo::platform::host
