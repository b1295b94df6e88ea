// The ",utf8" stage: CP437 to the caller as UTF-8, the caller's UTF-8 back as CP437; and what
// a purge leaves of the wire on each kind of link.

#include "platform/host/wire_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::platform::host {
namespace {

using namespace std::string_literals;

struct Case {
  std::string in;
  std::string out;
};

std::string toUtf8(const std::string& cp437) {
  std::string out;
  appendCp437AsUtf8(out, cp437.data(), cp437.size());
  return out;
}

TEST(Cp437AsUtf8, ControlsAndAsciiPassGlyphsBecomeUtf8) {
  const Case cases[] = {
      {std::string("\x1b[1;33mHi\a\b\t\r\n\x7f", 16),
       std::string("\x1b[1;33mHi\a\b\t\r\n\x7f", 16)},
      {std::string("\0\x01\x03\x1a", 4), std::string("\0\x01\x03\x1a", 4)},  // never ☺ ♥ →
      {"\xc9\xcd\xbb", "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"},              // ╔═╗
      {"\xb0\xb1\xb2\xdb", "\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88"},  // ░▒▓█
      {"\x82\xe1\xff", "\xc3\xa9\xc3\x9f\xc2\xa0"},                              // é ß no-break
  };
  for (const auto& c : cases) EXPECT_EQ(toUtf8(c.in), c.out) << c.in;
}

TEST(Utf8ToCp437, CharactersBecomeTheirBytesAndTheRestAQuestionMark) {
  const Case cases[] = {
      {"\x1b[A\r\x7f", "\x1b[A\r\x7f"},                      // keys as the terminal sends them
      {"\xe2\x95\x94\xc3\xa9\xe2\x96\x88", "\xc9\x82\xdb"},  // ╔ é █
      {"\xe2\x82\xac\xf0\x9f\x98\x80", "??"},                // € and an emoji: not in CP437
      {"\xe2\x99\xa5\xe2\x98\xba", "??"},                    // ♥ ☺: glyphs of controls
      {"\xc0\xaf\xe0\x80\xaf", "??"},                        // overlong slashes
      {"\xed\xa0\x80", "?"},                                 // a surrogate
      {"\x80"s + "a\xff", "?a?"},                            // stray bytes
      {"\xe2\x95"s + "a\xc3", "?a"},                         // broken off; the last one waits
  };
  for (const auto& c : cases) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.decode(c.in.data(), c.in.size(), out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

TEST(Utf8ToCp437, ASequenceSplitAcrossReadsDecodesWhole) {
  const std::string text = "a\xe2\x95\x90\xf0\x9f\x98\x80\xc3\xa9";  // a ═ emoji é
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    Utf8ToCp437 decoder;
    std::string out;
    decoder.decode(text.data(), cut, out);
    decoder.decode(text.data() + cut, text.size() - cut, out);
    EXPECT_EQ(out, "a\xcd?\x82") << "cut at " << cut;
  }
}

struct NoListener : WireCodec::Listener {
  void decoded(const char*, std::size_t) override {}
  void failed() override {}
};

struct PurgeCase {
  const char* what;
  bool telnet;
  bool utf8;
  std::string display;  // the door's CP437 bytes
  std::string caller;   // what the caller sent meanwhile (the codec answers it on the wire)
  std::size_t sent;     // how much of the wire (telnet's 15 bytes of offers first) went
  std::string left;     // what the purge leaves of the wire
};

// Only the door's bytes go: the unit the line stands in is finished, so that no UTF-8
// character or telnet command breaks off, and the answers to the caller's negotiations stay.
TEST(WireCodecPurge, DropsTheDoorsBytesAndKeepsTheStreamWhole) {
  const std::string offers = "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f"s;
  const PurgeCase cases[] = {
      {"a raw line", false, false, "hello\xff", "", 2, ""},
      {"a UTF-8 box drawing begun", false, true, "\xc9\xcd", "", 1, "\x95\x94"},
      {"a UTF-8 character whole", false, true, "\xc9\xcd", "", 3, ""},
      {"an escaped IAC begun", true, false,
       "a\xff"
       "b",
       "", 15 + 2, "\xff"},
      {"an escaped IAC whole", true, false,
       "a\xff"
       "b",
       "", 15 + 3, ""},
      {"the offers begun", true, false, "xyz", "", 1, offers.substr(1)},
      {"a verb sent without its option", true, false, "xyz", "", 2, offers.substr(2)},
      {"an answer behind the display", true, false, "data\xff", "\xff\xfd\x18", 15 + 2,
       "\xff\xfc\x18"},
      {"UTF-8 over telnet begun", true, true, "\xdb\xdb", "", 15 + 1, "\x96\x88"},
  };
  for (const PurgeCase& c : cases) {
    std::string wire;
    NoListener listener;
    WireCodec codec(c.telnet, c.utf8, wire, listener);
    codec.negotiate();
    codec.encode(c.display.data(), c.display.size());
    codec.decode(c.caller.data(), c.caller.size());
    codec.sent(wire.data(), c.sent);
    wire.erase(0, c.sent);
    codec.dropDisplay(wire);
    EXPECT_EQ(wire, c.left) << c.what;
  }
}

struct WindowListener : WireCodec::Listener {
  void decoded(const char* bytes, std::size_t size) override { keys.append(bytes, size); }
  void failed() override {}
  void windowSize(std::uint16_t width, std::uint16_t height) override {
    reports.push_back({width, height});
  }
  std::string keys;
  std::vector<std::pair<int, int>> reports;
};

// The door asks for the caller's window size and takes each report the caller's telnet makes,
// two bytes a side with a 255 in them doubled, cut across reads anywhere; none is a key.
TEST(WireCodecWindowSize, TheCallersReportsOfItsWindowAreTakenAndAreNoKeys) {
  std::string wire;
  WindowListener offered;
  WireCodec offering(true, false, wire, offered);
  offering.negotiate();
  EXPECT_NE(wire.find("\xff\xfd\x1f"s), std::string::npos);  // IAC DO NAWS

  struct Report {
    std::string bytes;
    std::vector<std::pair<int, int>> reports;
  };
  const Report cases[] = {
      {"\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"s, {{80, 24}}},
      {"\xff\xfa\x1f\x00\xff\xff\x01\x00\xff\xf0"s, {{255, 256}}},  // an escaped 255
      {"\xff\xfa\x1f\xff\xff\xff\xff\x00\x19\xff\xf0"s, {{65535, 25}}},
      {"\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfa\x1f\x00\x84\x00\x32\xff\xf0"s,
       {{80, 24}, {132, 50}}},                        // a resized window reports again
      {"\xff\xfa\x1f\x00\x50\x00\xff\xf0"s, {}},      // too short to be a size
      {"\xff\xfa\x18\x00\x50\x00\x18\xff\xf0"s, {}},  // another option's subnegotiation
  };
  for (const Report& c : cases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      std::string out;
      WindowListener listener;
      WireCodec codec(true, false, out, listener);
      const std::string bytes = "a" + c.bytes + "b";
      codec.decode(bytes.data(), cut + 1);
      codec.decode(bytes.data() + cut + 1, bytes.size() - cut - 1);
      EXPECT_EQ(listener.reports, c.reports) << "cut at " << cut;
      EXPECT_EQ(listener.keys, "ab") << "cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace kivo::platform::host
