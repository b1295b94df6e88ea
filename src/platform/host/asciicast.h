#pragma once
// Session recordings in the asciicast v2 format (asciinema's): a header line, a JSON object,
// then one line per event, [seconds, "o", text] for what the caller was sent. The text is the
// door's CP437 as Unicode glyphs, so that any asciicast player shows the art, but for the
// bytes the caller's terminal acts on (NUL, BEL, BS, LF, CR, ESC), which stay controls; read
// back, the glyphs give the very bytes again.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kivo::platform::host::asciicast {

// The CP437 bytes as the text of a JSON string, quotes included.
std::string quotedText(std::span<const std::uint8_t> cp437);
// A UTF-8 string as a JSON string, quotes included (invalid bytes as U+FFFD).
std::string quoted(const std::string& utf8);
// The text of an event (UTF-8) as the CP437 bytes it was made from; a character the code page
// lacks becomes '?'.
std::vector<std::uint8_t> cp437Of(const std::string& utf8);

// A JSON value, as far as a recording needs one.
struct Value {
  enum class Kind { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<Value> array;
  std::map<std::string, Value> object;
  const Value* member(const std::string& name) const;
};

// One line of JSON, whole; nothing when it is not valid JSON (`error` then says where), nested
// deeper than a recording ever is, or followed by anything but blanks.
std::optional<Value> parse(const std::string& line, std::string& error);

struct Header {
  int width = 80;
  int height = 25;
  std::int64_t timestamp = 0;
  std::string door;  // as the recording names them; never shown raw
  std::string node;
  // The rows of the door's local screen that the caller's output took (the status line's are
  // the sysop's own): 1 to 25, all of them when the recording does not say.
  int rows = 25;
};
struct Event {
  double seconds = 0;
  char type = 'o';
  std::string text;  // UTF-8
};

// The header line of a recording; nothing (and `error`) when it is not one of version 2.
std::optional<Header> parseHeader(const std::string& line, std::string& error);
// An event line; nothing (and `error`) when it is not one.
std::optional<Event> parseEvent(const std::string& line, std::string& error);

}  // namespace kivo::platform::host::asciicast
