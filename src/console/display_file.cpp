#include "console/display_file.h"

#include <algorithm>
#include <vector>

#include "comm/fossil_port.h"
#include "comm/text_stream.h"
#include "console/input_monitor.h"
#include "lang/prompt_texts.h"
#include "platform/ascii.h"
#include "platform/dos_error.h"
#include "state/session_state.h"
#include "term/end_of_text.h"
#include "util/dos_file.h"
#include "util/multitasker.h"
#include "util/text_format.h"

namespace kivo {

namespace {

// The file is read in large pieces (one search for the end-of-file mark each) and written in
// the output's own blocks, cut where pieces of one block each would cut it: where a block
// starts decides what it does (a centring code), and a stop key is looked for between blocks.
constexpr std::size_t blockSize = TextStream::bufferSize;
constexpr std::size_t pieceSize = 512 * blockSize;
constexpr std::uint16_t morePromptNumber = 68;
// The page prompt's answer keys are its first three characters, then a blank.
constexpr std::size_t promptKeyCount = 3;
constexpr std::size_t promptTextStart = 4;

// The path a display file was opened by, for telling it from the files being shown.
PathName openedPath;

bool tryCandidate(DosFile& file, const PathName& path) {
  file.open(path, platform::Access::read, platform::Sharing::denyWrite);
  if (file.isOpen()) openedPath = path;
  return file.isOpen();
}

// A directory as DOS names it whatever the spelling, for telling two search places apart.
PathName searchPlace(const PathName& dir) {
  return upperCase(addBackslash(fullPath(dir)));
}

void findCandidate(DosFile& file, const Text& name) {
  const bool ansi = state.ansi;
  const bool avatar = state.avatar;
  const Text languageDir = addBackslash(state.languageRecord.languageTextDir());
  tryCandidate(file, languageDir + name + ".KVO");
  if (state.exitInfo.ripGraphics() != 0) tryCandidate(file, languageDir + name + ".RIP");
  if (avatar && !file.isOpen()) tryCandidate(file, languageDir + name + ".AVT");
  if (ansi && !file.isOpen()) tryCandidate(file, languageDir + name + ".ANS");
  if ((!ansi && !avatar) || !file.isOpen()) tryCandidate(file, languageDir + name + ".ASC");
  // The door's directory is often the current one, or the language's: a place already
  // searched the same way would answer the same again. A RIP caller's look in the language's
  // directory drops a .KVO it found, and so does a plain caller's (it takes only the .ASC
  // there): a later place's own search of that directory shows it.
  std::vector<PathName> searched;
  const bool languageSearchedAsOthers = state.exitInfo.ripGraphics() == 0 && (ansi || avatar);
  if (languageSearchedAsOthers) searched.push_back(searchPlace(languageDir));
  const PathName textFilesDir = addBackslash(state.config.textFilesDir());
  for (const PathName& dir : {state.doorDir, PathName{}, textFilesDir}) {
    if (file.isOpen()) break;
    const PathName place = searchPlace(dir);
    if (std::find(searched.begin(), searched.end(), place) != searched.end()) continue;
    searched.push_back(place);
    if (!file.isOpen()) tryCandidate(file, dir + name + ".KVO");
    if (avatar && !file.isOpen()) tryCandidate(file, dir + name + ".AVT");
    if (ansi && !file.isOpen()) tryCandidate(file, dir + name + ".ANS");
    if (!file.isOpen()) tryCandidate(file, dir + name + ".ASC");
  }
  if (!file.isOpen()) tryCandidate(file, name);
}

bool namesItsFile(const Text& name) {
  return name.find(std::uint8_t{'\\'}) != Text::npos ||
         name.find(std::uint8_t{'/'}) != Text::npos || name.find(std::uint8_t{'.'}) != Text::npos;
}

// The page prompt; a text too short to hold its three keys gives way to the built-in one.
Text morePrompt() {
  Text prompt = promptText(morePromptNumber).left(80);
  if (prompt.length() < promptKeyCount) prompt = "YN= Continue? [Yes/no/=]";
  return prompt;
}

class Pager {
 public:
  Pager(const Text& prompt, bool paging) : prompt_(prompt), paging_(paging) {
    const std::uint16_t length = state.exitInfo.screenLength();
    // A page of fewer than two lines could never show a byte before its pause.
    if (length < 2) paging_ = false;
    screenLength_ = length;
  }
  bool paging() const { return paging_; }

  // How many bytes of the piece fit before the page is full.
  std::size_t count(const std::uint8_t* bytes, std::size_t available) {
    std::size_t used = 0;
    while (used < available && lines_ < screenLength_) {
      const std::uint8_t byte = bytes[used++];
      if (columns_ == 80) {
        ++lines_;
        columns_ = 0;
        continue;
      }
      switch (byte) {
        case 7:
          break;
        case 8:
          if (columns_ > 1) --columns_;
          break;
        case 10:
          ++lines_;
          break;
        case 12:
          lines_ = 0;
          columns_ = 0;
          break;
        case 13:
          columns_ = 1;
          break;
        default:
          ++columns_;
      }
    }
    return used;
  }
  bool pageFull() const { return lines_ == screenLength_; }

  // Answers true when the caller chose to stop.
  bool pause() {
    const std::uint8_t savedAttr = state.currentAttr;
    write("`A7:" + prompt_.mid(promptTextStart));
    const Text keys = upperCase(prompt_.left(promptKeyCount));
    std::uint8_t key = 0;
    for (;;) {
      key = toUpperChar(getKey());
      if (key == 0) {
        getKey();
      } else if (key == ascii::cr) {
        key = keys[0];
      }
      if (key == keys[0]) lines_ = 1;
      if (key == keys[2]) paging_ = false;
      if (keys.find(key) != Text::npos) break;
    }
    write("`A" + intToStr(savedAttr) + ":");
    for (std::size_t i = promptTextStart; i < prompt_.length(); ++i) write("\b \b");
    return key == keys[1];
  }

 private:
  Text prompt_;
  bool paging_;
  std::uint16_t screenLength_ = 0;
  std::uint16_t lines_ = 1;
  std::uint16_t columns_ = 1;
};

// A display that names a file being shown (itself, or a file that named it) does not show it
// again: otherwise it nests until the stack runs out, and a name repeated inside the file
// multiplies the displays at every level. A chain of different files ends at eight deep.
constexpr std::size_t maxFilesShown = 8;
std::vector<PathName> filesShown;  // outermost first, by upper-cased path

class ShownFile {
 public:
  explicit ShownFile(const PathName& key) { filesShown.push_back(key); }
  ~ShownFile() { filesShown.pop_back(); }
  ShownFile(const ShownFile&) = delete;
  ShownFile& operator=(const ShownFile&) = delete;
};

bool alreadyShown(const PathName& key) {
  return filesShown.size() >= maxFilesShown ||
         std::find(filesShown.begin(), filesShown.end(), key) != filesShown.end();
}

void endOutermost() {
  setStopKeys({});
  flushInput();
  state.displayActive = false;
}

// Whether the display waiting for its output to drain was given stop keys.
bool drainStopsOnKey = false;

// Between the drain's status reads the session stays watched (carrier, time, inactivity), and
// a stop key cuts the wait short.
bool watchWhileDraining() {
  if (drainStopsOnKey) return stopKeyPressed();
  pollInput();
  return false;
}

// Waits until the caller's output has gone out, within the drain limit: a stuck line does not
// keep the door.
void waitForDrain(const Text& stopKeys) {
  if (state.localMode) return;
  drainStopsOnKey = !stopKeys.empty();
  waitOutputDrained(watchWhileDraining);
}

}  // namespace

std::uint8_t showDisplayFile(const Text& name, const Text& stopKeys, std::uint8_t paging) {
  const bool nested = state.displayActive;
  state.displayActive = true;
  state.outerPaging = paging != 0;

  DosFile file;
  if (namesItsFile(name))
    tryCandidate(file, name);
  else
    findCandidate(file, name);
  const PathName shownKey = file.isOpen() ? upperCase(openedPath) : PathName{};
  if (!file.isOpen() || alreadyShown(shownKey)) {
    file.close();
    state.displayActive = nested;
    return 1;
  }
  const ShownFile beingShown(shownKey);

  Pager pager(morePrompt(), paging != 0);
  if (!nested) setStopKeys(stopKeys);
  std::vector<std::uint8_t> buffer(pieceSize);
  std::size_t start = 0;
  std::size_t end = 0;
  bool atEnd = false;
  EndOfText endOfText;
  for (;;) {
    if (atEnd && start == end) break;
    // Most looks between blocks come just after the output's own: nothing new, nothing to take.
    if (!stopKeys.empty() && (stopMarked() || !noKeySinceTheLastLook()) && stopKeyPressed()) break;
    if (start == end) {
      std::size_t got = 0;
      // A read error ends the display as the end of the file does. A paged display reads a
      // block at a time: the blocks after a pause start where they always did.
      const std::size_t readSize = pager.paging() ? blockSize : pieceSize;
      if (file.read({buffer.data(), readSize}, got) != dos::ok || got == 0) atEnd = true;
      start = 0;
      end = endOfText.scan(buffer.data(), got);
      if (end < got) atEnd = true;
      continue;
    }
    const std::size_t blockEnd = std::min(end, (start / blockSize + 1) * blockSize);
    const std::size_t shown =
        pager.paging() ? pager.count(buffer.data() + start, blockEnd - start) : blockEnd - start;
    writeBytes({buffer.data() + start, shown});
    start += shown;
    if (pager.paging() && pager.pageFull() && pager.pause()) {
      file.close();
      if (!nested) endOutermost();
      return 2;
    }
  }
  file.close();
  if (nested) return 0;

  std::uint8_t result = 0;
  if (!stopKeys.empty() && stopKeyPressed()) result = takeStopKey();
  waitForDrain(stopKeys);
  if (stopKeyPressed()) result = takeStopKey();
  endOutermost();
  return result;
}

}  // namespace kivo
