/*
 * Checks the bytes that pass between a door and its watchers, mostly by a round trip: an encoder
 * makes a frame, FrameDecoder cuts it out of the stream, and applyFrame, helloOf or statusOf reads
 * it. Screen changes are relative, so a watcher needs a whole screen first and then each change in
 * order. The door's faster path, appendChanges, is held against encodeChanges as the reference.
 * Malformed frames must be refused without touching the image. The last test covers who may
 * attach, by user id.
 */
#include "platform/host/watch_protocol.h"

#include <gtest/gtest.h>

#include <functional>

namespace kivo::platform::host::watch {
namespace {

// Fails unless the bytes hold exactly one whole frame. If there is none, the caller still gets an
// empty Frame, so the test goes on to report its other checks.
Frame onlyFrameOf(const std::vector<std::uint8_t>& bytes) {
  FrameDecoder decoder;
  decoder.feed(bytes);
  auto frame = decoder.next();
  EXPECT_TRUE(frame.has_value());
  EXPECT_FALSE(decoder.next().has_value()) << "one frame only";
  return frame.value_or(Frame{});
}

// Blanks with attribute 0x07: even offsets hold the glyph, odd ones the attribute.
ScreenImage sampleImage() {
  ScreenImage image;
  for (std::size_t i = 0; i < image.cells.size(); ++i)
    image.cells[i] = static_cast<std::uint8_t>(i % 2 == 0 ? ' ' : 0x07);
  return image;
}

struct ChangeCase {
  const char* name;
  std::function<void(ScreenImage&)> change;
  std::uint8_t type;          // the frame that carries it
  std::size_t maxFrameBytes;  // what it may cost on the socket
};

TEST(WatchProtocol, ChangesCarryTheAfterImageAndCostLittle) {
  // A frame costs 3 bytes of head and 6 for cursor and window, and each run adds 4 bytes of header
  // and its data. One changed byte therefore takes 3 + 6 + 5 = 14.
  const std::vector<ChangeCase> cases = {
      {"one cell", [](ScreenImage& s) { s.cells[2 * 81] = 'X'; }, frameType::changes, 3 + 6 + 5},
      {"an attribute only", [](ScreenImage& s) { s.cells[1] = 0x1F; }, frameType::changes, 14},
      {"a word, one run",
       [](ScreenImage& s) {
         // Five glyphs span 9 bytes, since the 4 unchanged attributes between them travel along;
         // separate runs would need 5 each, 25 in all.
         for (int i = 0; i < 5; ++i) s.cells[static_cast<std::size_t>(2 * (300 + i))] = 'a';
       },
       frameType::changes, 3 + 6 + 4 + 9},
      {"the two corners",
       [](ScreenImage& s) {
         s.cells[0] = '1';
         s.cells[3999] = 0x4E;
       },
       frameType::changes, 3 + 6 + 2 * 5},
      {"the cursor only",
       [](ScreenImage& s) {
         s.cursorColumn = 79;
         s.cursorRow = 24;
       },
       frameType::changes, 3 + 6},
      {"the window",
       [](ScreenImage& s) {
         s.left = 2;
         s.top = 3;
         s.right = 40;
         s.bottom = 23;
         s.cursorColumn = 1;
         s.cursorRow = 2;
       },
       frameType::changes, 3 + 6},
      {"every cell",
       [](ScreenImage& s) {
         // One run over everything would cost 4 bytes more than the whole screen, so the frame
         // type changes.
         for (auto& byte : s.cells) byte = static_cast<std::uint8_t>(byte + 1);
       },
       frameType::screen, 3 + 6 + 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenImage before = sampleImage();
    ScreenImage after = before;
    c.change(after);
    const auto bytes = encodeChanges(before, after);
    EXPECT_LE(bytes.size(), c.maxFrameBytes);
    const Frame frame = onlyFrameOf(bytes);
    EXPECT_EQ(frame.type, c.type);
    ScreenImage watcher = before;
    // The frame is applied to what the watcher had before, so the result proves that it carries
    // enough to reach the new image.
    ASSERT_TRUE(applyFrame(frame, watcher));
    EXPECT_EQ(watcher, after);
  }
}

// A screen with text on every row, so that a scroll moves cells that differ.
TextScreen writtenScreen() {
  TextScreen screen;
  // Row r gets 40 + r letters, at most 64, so no line reaches column 80, where it might wrap or
  // scroll. Letters and attributes differ from row to row, which makes a misplaced row visible.
  for (int row = 0; row < TextScreen::rows; ++row) {
    screen.textAttr = static_cast<std::uint8_t>(0x10 + row);
    screen.gotoXY(1, row + 1);
    for (int column = 0; column < 40 + row; ++column)
      screen.write(static_cast<std::uint8_t>('A' + (row + column) % 26));
  }
  return screen;
}

// Sets the byte at `offset` (screen order) to something it was not.
void changeByte(TextScreen& screen, std::size_t offset) {
  // The offset is split into row and column and goes through rowCells, because after a scroll the
  // rows need not lie in screen order.
  std::uint8_t& byte = screen.rowCells(
      static_cast<int>(offset / TextScreen::bytesPerRow))[offset % TextScreen::bytesPerRow];
  // XOR with a value other than zero changes any byte.
  byte = static_cast<std::uint8_t>(byte ^ 0x5A);
}

// The watched door's shortcut reads the screen where its rows lie and compares row by row;
// what it sends must be what comparing two whole images decides, byte for byte.
TEST(WatchProtocol, ChangesReadOffTheScreenAreThoseOfTwoWholeImages) {
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> change;
    // By default the watcher has seen the screen as it was; a case can replace that.
    std::function<void(ScreenImage&)> watcherSaw = [](ScreenImage&) {};
  };
  const std::size_t row = TextScreen::bytesPerRow;
  const std::vector<Case> cases = {
      {"nothing", [](TextScreen&) {}},
      {"one glyph", [](TextScreen& s) { s.write('#'); }},
      {"an attribute only",
       [](TextScreen& s) {
         s.gotoXY(1, 1);
         s.textAttr = 0x4F;
         // Writes the glyph that is already there, so the cell differs in its attribute alone,
         // although the cursor moves too.
         s.write(s.charAt(0, 0));
       }},
      {"the cursor only", [](TextScreen& s) { s.gotoXY(30, 12); }},
      {"the window only", [](TextScreen& s) { s.window(1, 1, 80, 23); }},
      {"a row's end and the next row's start, three bytes apart: one run",
       [row](TextScreen& s) {
         // Offsets 799 and 803 have three unchanged bytes between them. Sending those costs less
         // than a second run header of 4, so the runs are joined, even across the row's end.
         changeByte(s, 5 * row - 1);
         changeByte(s, 5 * row + 3);
       }},
      {"four bytes apart: two runs",
       [row](TextScreen& s) {
         // With 799 and 804 the gap is four bytes, as much as a header, and the tie goes to two
         // runs.
         changeByte(s, 5 * row - 1);
         changeByte(s, 5 * row + 4);
       }},
      {"the first and the last byte",
       [](TextScreen& s) {
         changeByte(s, 0);
         changeByte(s, TextScreen::memorySize - 1);
       }},
      {"the whole screen scrolled, its rows kept out of order",
       [](TextScreen& s) {
         s.gotoXY(1, 25);
         s.write('\n');
         s.write('z');
       }},
      {"a window's rows scrolled cell by cell",
       [](TextScreen& s) {
         s.window(10, 5, 50, 15);
         // The window is 11 rows high, so this is its bottom row and the newline scrolls the
         // window, not the whole screen.
         s.gotoXY(1, 11);
         s.write('\n');
       }},
      {"a cleared screen", [](TextScreen& s) { s.clrScr(); }},
      {"every fifth byte: the whole screen is no larger",
       [](TextScreen& s) {
         // 800 runs of 4 + 1 bytes make 4000, the same as all the cells, and at a tie the whole
         // screen is sent.
         for (std::size_t at = 0; at < TextScreen::memorySize; at += 5) changeByte(s, at);
       }},
      {"every sixth byte: still the runs",
       [](TextScreen& s) {
         // 667 runs of 5 bytes make 3335, still below 4000.
         for (std::size_t at = 0; at < TextScreen::memorySize; at += 6) changeByte(s, at);
       }},
      {"a watcher that saw another screen", [](TextScreen& s) { s.write('q'); },
       [](ScreenImage& image) { image.cells.fill(0xFF); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen = writtenScreen();
    ScreenImage shown = imageOf(screen);
    c.watcherSaw(shown);
    // A copy is needed because appendChanges brings shown up to date in place.
    const ScreenImage before = shown;
    c.change(screen);
    // What was queued before stays in front.
    std::vector<std::uint8_t> out = {0xAB, 0xCD};
    const bool appended = appendChanges(shown, screen, out);
    // Only now is the screen read in order: the shortcut met its rows where they were kept.
    const ScreenImage after = imageOf(screen);
    std::vector<std::uint8_t> expected = {0xAB, 0xCD};
    const auto changes = encodeChanges(before, after);
    expected.insert(expected.end(), changes.begin(), changes.end());
    // The answer tells whether anything was appended; with no change the queue stays as it was.
    EXPECT_EQ(appended, !changes.empty());
    EXPECT_EQ(out, expected);
    // shown must end as the new screen, or the next comparison would start from an old one.
    EXPECT_EQ(shown, after);
  }
}

TEST(WatchProtocol, NothingChangedSendsNothing) {
  EXPECT_TRUE(encodeChanges(sampleImage(), sampleImage()).empty());
}

TEST(WatchProtocol, AWholeScreenReplacesWhatTheWatcherHad) {
  ScreenImage door = sampleImage();
  door.cells[100] = 0xDB;
  door.cursorColumn = 10;
  door.cursorRow = 5;
  ScreenImage watcher;  // anything at all
  // 0xFF in each cell differs from the door's cells, so any cell that was not replaced would show.
  watcher.cells.fill(0xFF);
  ASSERT_TRUE(applyFrame(onlyFrameOf(encodeScreen(door)), watcher));
  EXPECT_EQ(watcher, door);
}

TEST(WatchProtocol, FramesArriveWholeHoweverTheStreamIsCut) {
  const Hello hello{4242, 3, "/bbs/node3"};
  ScreenImage door = sampleImage();
  std::vector<std::uint8_t> stream = encodeHello(hello);
  const auto screen = encodeScreen(door);
  stream.insert(stream.end(), screen.begin(), screen.end());
  ScreenImage later = door;
  later.cells[6] = 'Z';
  const auto changes = encodeChanges(door, later);
  stream.insert(stream.end(), changes.begin(), changes.end());
  // The zero byte shows that keys travel by length and are not ended by a zero.
  const auto keys = encodeKeys(std::vector<std::uint8_t>{0, 0x3B, 13});
  stream.insert(stream.end(), keys.begin(), keys.end());

  // Pieces of 1 and 2 bytes cut even the 3-byte head, while the full size delivers four frames in
  // one feed, so next has to be called until it gives nothing.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()}) {
    SCOPED_TRACE(piece);
    FrameDecoder decoder;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter; a subspan past the end would be undefined.
      decoder.feed(std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
      while (auto frame = decoder.next()) frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(helloOf(frames[0]), hello);
    ScreenImage watcher;
    // The whole screen has to come first, as the changes in frames[2] only make sense on top of
    // it.
    ASSERT_TRUE(applyFrame(frames[1], watcher));
    ASSERT_TRUE(applyFrame(frames[2], watcher));
    EXPECT_EQ(watcher, later);
    EXPECT_EQ(frames[3].type, frameType::keys);
    EXPECT_EQ(frames[3].payload, (std::vector<std::uint8_t>{0, 0x3B, 13}));
  }
}

TEST(WatchProtocol, AFrameNoDoorSendsLeavesTheImageAlone) {
  const auto changesFrame = [](std::vector<std::uint8_t> payload) {
    return Frame{frameType::changes, std::move(payload)};
  };
  // The first six bytes are cursor column and row from 0, then the window's left, top, right and
  // bottom from 1. A run is an offset and a length, low byte first: 0x9F, 0x0F is 3999, the last
  // cell byte, so a length of 2 goes past the end.
  const std::vector<std::pair<const char*, Frame>> cases = {
      {"a run past the last cell", changesFrame({0, 0, 1, 1, 80, 25, 0x9F, 0x0F, 2, 0, 'a', 7})},
      {"a run longer than the frame", changesFrame({0, 0, 1, 1, 80, 25, 0, 0, 9, 0, 'a'})},
      {"a cut run header", changesFrame({0, 0, 1, 1, 80, 25, 0, 0})},
      {"the cursor off the screen", changesFrame({80, 0, 1, 1, 80, 25})},
      {"a window turned inside out", changesFrame({0, 0, 50, 1, 40, 25})},
      {"a window past the screen", changesFrame({0, 0, 1, 1, 80, 26})},
      {"no place", changesFrame({0, 0})},
      {"a screen short of cells", Frame{frameType::screen, {0, 0, 1, 1, 80, 25, 'a', 7}}},
      {"keys", Frame{frameType::keys, {0, 0, 1, 1, 80, 25}}},
  };
  for (const auto& [name, frame] : cases) {
    SCOPED_TRACE(name);
    ScreenImage watcher = sampleImage();
    EXPECT_FALSE(applyFrame(frame, watcher));
    // Refusal must leave no partial result, so a frame has to be checked before anything of it is
    // kept.
    EXPECT_EQ(watcher, sampleImage());
  }
}

TEST(WatchProtocol, AnImageCopiedIntoAScreenKeepsTheDoorsWindowAndCursor) {
  TextScreen door;
  door.window(5, 3, 60, 20);
  door.gotoXY(7, 4);
  door.textAttr = 0x1E;
  door.write('Q');
  TextScreen mirror;
  // The door's window is not the full screen and its cursor not at the start, so a mirror that
  // kept its own defaults would fail below.
  applyImage(imageOf(door), mirror);
  EXPECT_EQ(mirror.memory(), door.memory());
  EXPECT_EQ(mirror.cursorColumn(), door.cursorColumn());
  EXPECT_EQ(mirror.cursorRow(), door.cursorRow());
  EXPECT_EQ(mirror.windowLeft(), 5);
  EXPECT_EQ(mirror.windowTop(), 3);
  EXPECT_EQ(mirror.windowRight(), 60);
  EXPECT_EQ(mirror.windowBottom(), 20);
}

TEST(WatchProtocol, AStatusArrivesAsSentAndCostsLittle) {
  const std::vector<Status> cases = {
      {},
      {true, true, 60, 754, "John Doe", "Johnny", "vexlum", "telnet"},
      {true, false, 0xFFFF, 0xFFFF, "\x80\xFF name", "", "d", "serial"},
  };
  for (const Status& status : cases) {
    SCOPED_TRACE(status.userName);
    const auto bytes = encodeStatus(status);
    // 3 bytes of head, 5 of fixed fields, a length byte for each of the four texts, then the
    // texts. The empty status therefore takes 12 bytes.
    EXPECT_EQ(bytes.size(), 3 + 5 + 4 + status.userName.size() + status.handle.size() +
                                status.door.size() + status.link.size());
    const Frame frame = onlyFrameOf(bytes);
    EXPECT_EQ(frame.type, frameType::status);
    EXPECT_EQ(statusOf(frame), status);
    ScreenImage image = sampleImage();
    EXPECT_FALSE(applyFrame(frame, image)) << "a status is no screen";
  }
  // A text longer than a length byte holds is cut, never wrapped into the next field.
  Status longName{true, false, 1, 2, std::string(300, 'x'), "h", "door", "stdio"};
  // 300 does not fit a length byte and would wrap to 44. The fields after the name are checked
  // too, since a wrong length would shift them.
  const auto decoded = statusOf(onlyFrameOf(encodeStatus(longName)));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->userName, std::string(255, 'x'));
  EXPECT_EQ(decoded->handle, "h");
  EXPECT_EQ(decoded->link, "stdio");
  EXPECT_EQ(onlyFrameOf(encodeStatusWanted()).type, frameType::statusWanted);
}

TEST(WatchProtocol, AMalformedStatusIsRefused) {
  // The payload has 14 bytes: 5 fixed ones, then each text behind its length, so payload[5] is the
  // length of "ab".
  const auto good = onlyFrameOf(encodeStatus({true, false, 5, 6, "ab", "c", "d", "e"}));
  const std::vector<std::pair<const char*, std::function<void(Frame&)>>> cases = {
      {"another type", [](Frame& f) { f.type = frameType::hello; }},
      {"too short", [](Frame& f) { f.payload.resize(4); }},
      {"a text running past the end", [](Frame& f) { f.payload[5] = 200; }},
      {"a text missing",
       [](Frame& f) {
         // Two bytes go, "e" and its length, which leaves three whole texts and no fourth.
         f.payload.pop_back();
         f.payload.pop_back();
       }},
      {"bytes after the last text", [](Frame& f) { f.payload.push_back('x'); }},
  };
  for (const auto& [name, spoil] : cases) {
    SCOPED_TRACE(name);
    // Each case spoils its own copy, so the faults do not add up.
    Frame frame = good;
    spoil(frame);
    EXPECT_FALSE(statusOf(frame).has_value());
  }
}

TEST(WatchProtocol, OnlyTheDoorsUserAndRootMayAttach) {
  struct Case {
    uid_t watcher, door;
    bool allowed;
  };
  // User 0 may watch any door and other users only their own; a door run by root does not open
  // itself to 65534.
  for (const Case c : {Case{1000, 1000, true}, Case{0, 1000, true}, Case{1001, 1000, false},
                       Case{65534, 0, false}, Case{0, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.watcher) + " on " + std::to_string(c.door));
    EXPECT_EQ(watcherAllowed(c.watcher, c.door), c.allowed);
  }
}

}  // namespace
}  // namespace kivo::platform::host::watch
