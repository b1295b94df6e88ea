#include "platform/host/host_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pthread.h>
#define NCURSES_WIDECHAR 1
#include <ncurses.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/key_translation.h"

namespace kivo::platform::host {

namespace {

// The PC's colour order (blue first) in the terminal's (red first).
constexpr std::array<short, 8> terminalColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                 COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                 COLOR_YELLOW, COLOR_WHITE};

constexpr int escapeDelayMilliseconds = 25;
// Unchanged cells between two changed ones that are drawn again rather than moved over.
constexpr int shortGap = 6;

// What a fatal signal needs to give the sysop a usable terminal back, set up while calm:
// only async-signal-safe calls touch it then.
HostTerminal* liveTerminal = nullptr;
// -1 means there is nothing to restore.
volatile std::sig_atomic_t fatalTtyFd = -1;
termios savedModes{};
char resetSequence[256] = {};
std::size_t resetLength = 0;

constexpr std::array<int, 9> fatalSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL, SIGABRT,
                                             SIGQUIT, SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, fatalSignals.size()> previousFatal{};
std::array<bool, fatalSignals.size()> fatalInstalled{};

void restoreTerminalNow() {
  const int fd = fatalTtyFd;
  if (fd < 0) return;
  tcsetattr(fd, TCSANOW, &savedModes);
  if (resetLength > 0) {
    [[maybe_unused]] const ssize_t ignored = write(fd, resetSequence, resetLength);
  }
}

extern "C" void onFatalSignal(int signal, siginfo_t* info, void*) {
  restoreTerminalNow();
  // A further fatal signal then finds nothing to restore and does not write to the terminal again.
  fatalTtyFd = -1;
  for (std::size_t i = 0; i < fatalSignals.size(); ++i)
    if (fatalSignals[i] == signal) sigaction(signal, &previousFatal[i], nullptr);
  // A fault happens again on return and reaches the previous handler; a sent signal is sent
  // again.
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

void installFatalHandlers() {
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    if (fatalInstalled[i]) continue;
    struct sigaction current {};
    sigaction(fatalSignals[i], nullptr, &current);
    const bool request =
        fatalSignals[i] == SIGTERM || fatalSignals[i] == SIGINT || fatalSignals[i] == SIGHUP;
    // The door's own request handlers end it in order; only where nobody listens do these
    // signals kill, and then the terminal is put back first.
    if (request && !(current.sa_flags & SA_SIGINFO) && current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(fatalSignals[i], &action, &previousFatal[i]);
    fatalInstalled[i] = true;
  }
}

void removeFatalHandlers() {
  for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
    // Signals left to the door's own handlers have no saved action here, and restoring one would
    // overwrite those handlers.
    if (!fatalInstalled[i]) continue;
    sigaction(fatalSignals[i], &previousFatal[i], nullptr);
    fatalInstalled[i] = false;
  }
}

// A capability of the terminal, with its parameters filled in; empty when it has none.
std::string capability(const char* name, int first = -1, int second = -1) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  if (first < 0) return value;
  const char* filled = second < 0 ? tiparm(value, first) : tiparm(value, first, second);
  return filled != nullptr ? filled : std::string();
}

void appendCapability(const char* name) {
  char* value = tigetstr(name);
  // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a string
  // capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  const std::size_t length = std::strlen(value);
  // A sequence that does not fit is left out whole, so no half escape sequence is sent. With 250
  // bytes stored, one of 6 is refused, since 256 is not below the buffer's size.
  if (resetLength + length >= sizeof resetSequence) return;
  std::memcpy(resetSequence + resetLength, value, length);
  resetLength += length;
}

// exit() does not destroy automatic objects, so this reaches a terminal that is still open through
// liveTerminal.
void restoreAtExit() {
  if (liveTerminal != nullptr) liveTerminal->shutdown();
}

// st_rdev names the device itself, so two different paths to one terminal match. Files and pipes
// do not count as a match.
bool sameDevice(int a, int b) {
  struct stat first {
  }, second{};
  if (fstat(a, &first) != 0 || fstat(b, &second) != 0) return false;
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev;
}

// The caller's line is the door's controlling terminal (a BBS's standard-I/O door on a
// pseudo-terminal): /dev/tty opened is a device of its own, so only the session tells.
bool isControllingTerminal(int fd) {
  return isatty(fd) && tcgetsid(fd) == getsid(0);
}

// ncursesw draws Unicode only under a UTF-8 character type.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  // The environment's locale is kept when it is UTF-8 already; otherwise C.UTF-8 replaces its
  // character type.
  if (std::string_view(nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

// ncurses keeps pair 0 for the terminal's default colours, so 128 or 64 pairs of our own need one
// more than that. 256 colours with 256 pairs give sixteen; 8 colours with exactly 64 pairs give
// eightSharedDefault, where pair 0 has to serve as well.
ColourDepth colourDepthFor(int colours, int colourPairs) {
  if (colours >= 16 && colourPairs > 128) return ColourDepth::sixteen;
  if (colours >= 8 && colourPairs > 64) return ColourDepth::eight;
  if (colours >= 8 && colourPairs >= 64) return ColourDepth::eightSharedDefault;
  return ColourDepth::none;
}

// Gives the screen as UTF-8 lines without trailing blanks. Empty rows at the top and bottom are
// dropped, those in between are kept.
std::string lastScreenText(const TextScreen& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row < TextScreen::rows; ++row) {
    std::string line;
    std::size_t visible = 0;
    for (int column = 0; column < TextScreen::columns; ++column) {
      const std::uint8_t attribute = screen.attrAt(column, row);
      // Text in its own background colour is blanked. The intensity bit counts: 0x11 (1 on 1) is
      // hidden, 0x19 (9 on 1) is not.
      const bool hidden = (attribute & 0x0F) == ((attribute >> 4) & 0x07);
      const char32_t glyph = hidden ? U' ' : cp437ToUnicode(screen.charAt(column, row));
      if (glyph == U' ' || glyph == U'\u00A0') {
        line += ' ';
        continue;
      }
      appendUtf8(line, glyph);
      // Counts bytes, not columns, because a glyph may take several bytes in UTF-8; the resize
      // below cuts after the last visible glyph.
      visible = line.size();
    }
    line.resize(visible);
    rows.push_back(line);
  }
  std::size_t first = 0;
  std::size_t last = rows.size();
  while (first < last && rows[first].empty()) ++first;
  while (last > first && rows[last - 1].empty()) --last;
  std::string text;
  for (std::size_t row = first; row < last; ++row) text += rows[row] + "\n";
  return text;
}

// Splits a PC attribute into blink (bit 7), background (bits 4 to 6), intensity (bit 3) and
// foreground (bits 0 to 2). For 0x1E at depth sixteen, foreground 6 becomes yellow 3 + 8 = 11,
// background 1 becomes blue 4, and the pair is 1 + 16 + 6 + 8 = 31. At depth eight it is bold with
// pair 8 + 6 + 1 = 15.
CellStyle cellStyleOf(std::uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x07;
  const bool intense = (attribute & 0x08) != 0;
  const int background = (attribute >> 4) & 0x07;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::sixteen:
      style.foreground = static_cast<short>(terminalColour[foreground] + (intense ? 8 : 0));
      style.background = terminalColour[background];
      style.pair = static_cast<short>(1 + background * 16 + foreground + (intense ? 8 : 0));
      break;
    case ColourDepth::eight:
    case ColourDepth::eightSharedDefault: {
      style.foreground = terminalColour[foreground];
      style.background = terminalColour[background];
      style.bold = intense;
      int pair = background * 8 + foreground;
      if (depth == ColourDepth::eight) {
        ++pair;
      } else if (pair == 7) {
        pair = 0;  // light grey on black: the terminal's own pair
      } else if (pair == 0) {
        // Black on black takes number 7, which light grey on black has left free, so the 64
        // combinations keep distinct pairs.
        pair = 7;
      }
      style.pair = static_cast<short>(pair);
      break;
    }
    case ColourDepth::none:
      style.bold = intense;
      // Without colours, a background other than black can be shown only by reversing the cell.
      style.reverse = background != 0;
      break;
  }
  return style;
}

HostTerminal::HostTerminal(TextScreen& screen, HostWaiter* waiter, const char* screenSetting,
                           int callerFd)
    : screen_(screen), waiter_(waiter) {
  // Without a terminal the object still works as a key queue: injectKeys(), keyPressed() and
  // readKey() go on serving keys_.
  if (!open(screenSetting, callerFd)) return;
  liveTerminal = this;
  static bool exitHandlerRegistered = false;
  // One registration serves the whole process, since the exit handler looks up liveTerminal when
  // it runs.
  if (!exitHandlerRegistered) {
    std::atexit(restoreAtExit);
    exitHandlerRegistered = true;
  }
  installFatalHandlers();
  listen();
  refresh();
}

HostTerminal::~HostTerminal() {
  shutdown();
}

bool HostTerminal::open(const char* screenSetting, int callerFd) {
  if (screenSetting != nullptr && std::string_view(screenSetting) == "none") return false;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!isatty(fd) ||
      (callerFd >= 0 && (sameDevice(fd, callerFd) || isControllingTerminal(callerFd)))) {
    ::close(fd);
    return false;
  }
  std::FILE* file = fdopen(fd, "r+");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  chooseUtf8Locale();
  tcgetattr(fd, &savedModes);

  // ncurses takes the request signals when nobody has: they belong to the door.
  constexpr std::array<int, 4> requests = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  std::array<struct sigaction, requests.size()> before{};
  for (std::size_t i = 0; i < requests.size(); ++i) sigaction(requests[i], nullptr, &before[i]);
  ::screen* terminal = newterm(nullptr, file, file);
  for (std::size_t i = 0; i < requests.size(); ++i) sigaction(requests[i], &before[i], nullptr);
  if (terminal == nullptr) {
    std::fclose(file);
    return false;
  }
  terminal_ = terminal;
  file_ = file;
  canvas_ = std::make_unique<Canvas>();
  ttyFd_ = fd;
  set_term(terminal_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(escapeDelayMilliseconds);
  curs_set(1);
  setUpColours();
  lastCellScrolls_ = tigetflag("am") > 0 && tigetflag("xenl") <= 0;
  ansiMoves_ = capability("cup") == "\x1b[%i%p1%d;%p2%dH";
  if (!ansiMoves_) {
    canvas_->moves.reserve(TextScreen::rows * TextScreen::columns);
    for (int row = 0; row < TextScreen::rows; ++row)
      for (int column = 0; column < TextScreen::columns; ++column)
        canvas_->moves.push_back(capability("cup", row, column));
  }

  const char* leaveAlternate = tigetstr("rmcup");
  alternateScreen_ = leaveAlternate != nullptr && leaveAlternate != reinterpret_cast<char*>(-1) &&
                     *leaveAlternate != 0;
  resetLength = 0;
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmkx");
  appendCapability("rmcup");
  fatalTtyFd = fd;
  return true;
}

void HostTerminal::setUpColours() {
  depth_ = ColourDepth::none;
  if (has_colors() && start_color() != ERR && !capability("setaf", 0).empty() &&
      !capability("setab", 0).empty())
    depth_ = colourDepthFor(COLORS, COLOR_PAIRS);
  // Each colour's sequence made once: a look is these joined.
  std::array<std::string, 16> foregrounds, backgrounds;
  if (depth_ != ColourDepth::none) {
    const int colours = depth_ == ColourDepth::sixteen ? 16 : 8;
    for (int colour = 0; colour < colours; ++colour) {
      foregrounds[static_cast<std::size_t>(colour)] = capability("setaf", colour);
      backgrounds[static_cast<std::size_t>(colour)] = capability("setab", colour);
    }
  }
  const std::string normal = capability("sgr0"), bold = capability("bold"),
                    blink = capability("blink"), reverse = capability("rev"),
                    terminalColours = capability("op");
  for (int attribute = 0; attribute < 256; ++attribute) {
    const CellStyle style = cellStyleOf(static_cast<std::uint8_t>(attribute), depth_);
    std::string& look = canvas_->looks[static_cast<std::size_t>(attribute)];
    look = normal;
    if (style.bold) look += bold;
    if (style.blink) look += blink;
    if (style.reverse) look += reverse;
    if (depth_ == ColourDepth::none) continue;
    if (style.pair == 0) {
      look += terminalColours;  // light grey on black: the terminal's own colours
    } else {
      look += foregrounds[static_cast<std::size_t>(style.foreground)];
      look += backgrounds[static_cast<std::size_t>(style.background)];
    }
  }
}

void HostTerminal::listen() {
  if (waiter_ == nullptr || !presenting()) return;
  waiter_->addWakeSource(ttyFd_, [this] { pump(); });
  waiter_->addBeforeBlocking(this, [this] { refresh(); });
}

void HostTerminal::stopListening() {
  if (waiter_ == nullptr) return;
  // Needs ttyFd_ as it was registered, so shutdown() calls this before resetting it.
  waiter_->removeWakeSource(ttyFd_);
  waiter_->removeBeforeBlocking(this);
}

void HostTerminal::takeFrame(Frame& frame) const {
  // Row by row from wherever scrolling keeps them: the screen's own order stays untouched.
  for (int row = 0; row < TextScreen::rows; ++row)
    std::memcpy(&frame.cells[TextScreen::offset(0, row)], screen_.rowCells(row),
                TextScreen::bytesPerRow);
  frame.lines = LINES;
  frame.columns = COLS;
  frame.cursorColumn = std::min(screen_.cursorColumn(), COLS - 1);
  frame.cursorRow = std::min(screen_.cursorRow(), LINES - 1);
}

void HostTerminal::refresh() {
  if (!presenting() || suspended_) return;
  waitForDrawer();
  takeFrame(canvas_->taken);
  if (!fullRedraw_ && canvas_->taken == canvas_->given) return;
  set_term(terminal_);
  if (fullRedraw_) {
    // ncurses clears the terminal (and, after a child program, puts its modes back); its own
    // window stays blank and untouched, so it never draws over the cells drawn here.
    clearok(curscr, TRUE);
    wrefresh(stdscr);
    drawnLook_ = -1;
  }
  draw(canvas_->taken, fullRedraw_);
  canvas_->given = canvas_->taken;
  fullRedraw_ = false;
}

void HostTerminal::handOver() {
  if (fullRedraw_) {
    refresh();
    return;
  }
  takeFrame(canvas_->taken);
  if (canvas_->taken == canvas_->given) return;
  canvas_->given = canvas_->taken;
  {
    std::lock_guard lock(drawerMutex_);
    canvas_->pending = canvas_->taken;
    framePending_ = true;
  }
  if (!drawer_.joinable()) {
    // Signals are the door's thread's to take.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    drawer_ = std::thread([this] { drawerLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  drawerWake_.notify_one();
}

void HostTerminal::drawerLoop() {
  Frame frame;
  std::unique_lock lock(drawerMutex_);
  for (;;) {
    drawerWake_.wait(lock, [this] { return framePending_ || stopDrawing_; });
    if (!framePending_) return;
    frame = canvas_->pending;
    framePending_ = false;
    drawing_ = true;
    lock.unlock();
    draw(frame, false);
    lock.lock();
    drawing_ = false;
    if (!framePending_) drawerIdle_.notify_all();
  }
}

void HostTerminal::waitForDrawer() {
  if (!drawer_.joinable()) return;
  std::unique_lock lock(drawerMutex_);
  drawerIdle_.wait(lock, [this] { return !framePending_ && !drawing_; });
}

void HostTerminal::stopDrawer() {
  if (!drawer_.joinable()) return;
  {
    std::lock_guard lock(drawerMutex_);
    stopDrawing_ = true;
  }
  drawerWake_.notify_one();
  drawer_.join();
  stopDrawing_ = false;
}

void HostTerminal::draw(const Frame& frame, bool whole) {
  out_.clear();
  drawChanges(frame, whole);
  appendMove(frame.cursorRow, frame.cursorColumn);
  writeOut(out_);
  canvas_->drawn = frame.cells;
  drawnCursorColumn_ = frame.cursorColumn;
  drawnCursorRow_ = frame.cursorRow;
}

// Each run of changed cells after one move, each look only where it changes.
void HostTerminal::drawChanges(const Frame& frame, bool whole) {
  const auto& memory = frame.cells;
  const int rows = std::min(frame.lines, TextScreen::rows);
  const int columns = std::min(frame.columns, TextScreen::columns);
  for (int row = 0; row < rows; ++row) {
    const int rowStart = row * TextScreen::bytesPerRow;
    if (!whole && std::equal(memory.begin() + rowStart, memory.begin() + rowStart + columns * 2,
                             canvas_->drawn.begin() + rowStart))
      continue;
    auto changed = [&](int column) {
      const int at = rowStart + column * 2;
      return whole || memory[at] != canvas_->drawn[at] || memory[at + 1] != canvas_->drawn[at + 1];
    };
    int next = -1;  // the column the terminal's cursor is at, when known
    for (int column = 0; column < columns; ++column) {
      const int at = rowStart + column * 2;
      // A few cells as they are cost less than a move over them, and keep a line's text whole.
      if (!changed(column)) {
        int ahead = column + 1;
        while (ahead < columns && ahead <= column + shortGap && !changed(ahead)) ++ahead;
        if (column != next || ahead >= columns || ahead > column + shortGap) continue;
      }
      // A terminal that scrolls on its last cell never gets that one.
      if (lastCellScrolls_ && row == frame.lines - 1 && column == frame.columns - 1) continue;
      if (column != next) appendMove(row, column);
      if (memory[at + 1] != drawnLook_) {
        drawnLook_ = memory[at + 1];
        out_ += canvas_->looks[memory[at + 1]];
      }
      appendUtf8(out_, cp437ToUnicode(memory[at]));
      // Past the last column the terminal's cursor waits to wrap: moved anew.
      next = column + 1 < frame.columns ? column + 1 : -1;
    }
  }
}

void HostTerminal::appendMove(int row, int column) {
  if (!ansiMoves_) {
    out_ += canvas_->moves[static_cast<std::size_t>(row * TextScreen::columns + column)];
    return;
  }
  char move[16];
  const int length = std::snprintf(move, sizeof move, "\x1b[%d;%dH", row + 1, column + 1);
  out_.append(move, static_cast<std::size_t>(length));
}

// ncurses writes the terminal's normal state on its way out from where it thinks the cursor
// and the colours are: it is told the truth first.
void HostTerminal::handBackToCurses() {
  writeOut(capability("sgr0") + (depth_ == ColourDepth::none ? "" : capability("op")));
  drawnLook_ = -1;
  if (drawnCursorRow_ >= 0) mvcur(-1, -1, drawnCursorRow_, drawnCursorColumn_);
}

void HostTerminal::writeOut(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(ttyFd_, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno != EINTR) {
      return;  // a terminal gone: the screen stays in memory
    }
  }
}

void HostTerminal::pump() {
  if (!presenting() || suspended_) return;
  set_term(terminal_);
  std::vector<KeyInput> batch;
  for (;;) {
    wint_t ch = 0;
    const int kind = wget_wch(stdscr, &ch);
    if (kind == ERR) break;
    if (kind == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        // A resize is not a key. It is only marked here, so several in one batch cost a single
        // redraw after the loop.
        fullRedraw_ = true;
        continue;
      }
      const char* name = keyname(static_cast<int>(ch));
      if (name != nullptr) batch.push_back(KeyInput::key(name));
    } else {
      batch.push_back(KeyInput::typed(static_cast<char32_t>(ch)));
    }
  }
  for (std::uint8_t byte : translateKeys(batch)) keys_.push_back(byte);
  // The event count rises for real input, not for a batch that held nothing but resizes.
  if (!batch.empty()) HostWaiter::noteInput();
  if (fullRedraw_) refresh();
}

bool HostTerminal::keyPressed() {
  if (!presenting() || suspended_) return !keys_.empty();
  if (keys_.empty() && dueForALook()) {
    handOver();
    pump();
  }
  return !keys_.empty();
}

// While the door writes without waiting it asks for a key before every byte: a redraw and a
// read of the terminal then come every few milliseconds, not every byte. Every wait shows the
// screen and wakes on a key at once.
bool HostTerminal::dueForALook() {
  if (waiter_ == nullptr) return true;
  const std::int64_t due = lookDue();
  if (due == lastLook_) return false;
  lastLook_ = due;
  // A wait since the last look has polled the terminal and shown the screen before it.
  if (waiter_->waitCount() != waitsAtLastLook_) {
    waitsAtLastLook_ = waiter_->waitCount();
    return false;
  }
  return true;
}

// These bytes join the queue behind earlier keys without translation, and are taken even when no
// terminal is open.
void HostTerminal::injectKeys(std::span<const std::uint8_t> keys) {
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  if (!keys.empty()) HostWaiter::noteInput();
}

std::uint8_t HostTerminal::readKey() {
  // An empty queue gives 0 too, so keyPressed() is the way to tell whether a key is there.
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void HostTerminal::bell() {
  if (!presenting() || suspended_) return;
  waitForDrawer();
  set_term(terminal_);
  beep();
}

void HostTerminal::suspend() {
  if (!presenting() || suspended_) return;
  refresh();
  stopListening();
  set_term(terminal_);
  handBackToCurses();
  endwin();
  suspended_ = true;
}

void HostTerminal::resume() {
  if (!presenting() || !suspended_) return;
  suspended_ = false;
  set_term(terminal_);
  // The child may have written over the screen, so comparing with drawn_ would miss cells that
  // need drawing.
  fullRedraw_ = true;
  refresh();  // the first refresh after endwin puts the program's modes back
  listen();
}

bool HostTerminal::showsOn(int fd) const {
  return presenting() && sameDevice(ttyFd_, fd);
}

void HostTerminal::shutdown(bool leaveScreen) {
  if (!presenting()) return;
  stopDrawer();
  stopListening();
  set_term(terminal_);
  const bool shown = !suspended_;
  if (shown) {
    handBackToCurses();
    endwin();
  }
  fatalTtyFd = -1;
  removeFatalHandlers();
  delscreen(terminal_);
  terminal_ = nullptr;
  // Leaving the alternate screen took the door's last screen (and its last words) away.
  if (leaveScreen && shown && alternateScreen_) {
    const std::string text = lastScreenText(screen_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  std::fclose(file_);
  file_ = nullptr;
  ttyFd_ = -1;
  suspended_ = false;
  if (liveTerminal == this) liveTerminal = nullptr;
}

}  // namespace kivo::platform::host
