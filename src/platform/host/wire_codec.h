#pragma once
// What a caller's link carries, both ways. The ",utf8" stage is for a terminal that knows
// nothing of code page 437: the door's CP437 bytes go to the wire as UTF-8 and the caller's
// UTF-8 comes in as CP437, so that the kit, the local screen and every count of the driver
// deal in CP437 bytes alone. The ",telnet" stage escapes the door's bytes, answers the
// caller's negotiations and keeps the protocol's own bytes from ever becoming keys.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ascii.h"

struct telnet_t;
union telnet_event_t;

namespace kivo::platform::host {

// Appends the CP437 bytes as UTF-8: 0x00-0x1F and 0x7F as they are, since the caller's
// terminal acts on them (ESC, CR, LF, BS, BEL), 0x20-0x7E as ASCII, 0x80-0xFF as their glyph.
void appendCp437AsUtf8(std::string& out, const char* bytes, std::size_t count);

// The caller's UTF-8 as CP437, one character at a time, with a sequence split across reads
// kept until its last byte comes. ASCII stays itself; a character the code page lacks, the
// glyph of a control byte, a malformed or overlong sequence, or a stray byte becomes '?'.
class Utf8ToCp437 {
 public:
  void decode(const char* bytes, std::size_t count, std::string& out);

 private:
  char32_t codePoint_ = 0;
  char32_t least_ = 0;  // the smallest code point the sequence may encode
  int missing_ = 0;     // continuation bytes still to come
};

// One link's stages: the door's bytes to the wire, the wire's bytes to the door.
class WireCodec {
 public:
  // Where the caller's bytes go once decoded, and who hears that the stream failed.
  class Listener {
   public:
    virtual void decoded(const char* bytes, std::size_t size) = 0;
    // Telnet gave up on the stream: the caller is as good as gone.
    virtual void failed() = 0;
    // The caller's program reported the size of its window (telnet's NAWS).
    virtual void windowSize(std::uint16_t /*width*/, std::uint16_t /*height*/) {}

   protected:
    ~Listener() = default;
  };

  // Encoded bytes, and the replies to the caller's negotiations, are appended to `wire`.
  WireCodec(bool telnet, bool utf8, std::string& wire, Listener& listener);
  ~WireCodec();
  WireCodec(const WireCodec&) = delete;
  WireCodec& operator=(const WireCodec&) = delete;

  bool telnet() const { return telnet_ != nullptr; }
  // The door's offers at the start of a telnet session, made once however often it starts.
  // They ask the caller for its window's size, which it reports again whenever it changes.
  void negotiate();
  // The door's CP437 bytes: UTF-8 first, then telnet's escapes.
  void encode(const char* bytes, std::size_t count);
  void decode(const char* bytes, std::size_t count);
  void sendBreak();
  // These bytes of the wire went to the line: where in telnet's units the line now stands.
  void sent(const char* bytes, std::size_t count);
  // Drops the door's bytes from `wire`, what follows the bytes sent: the rest of a unit the
  // line stands in (a UTF-8 character, an escaped IAC, a command) stays, as do telnet's
  // commands, so that the caller's stream stays whole and its negotiations answered.
  void dropDisplay(std::string& wire) const;
  // A telnet line end is CR NUL or CR LF: one Enter. Asked of each byte as it is buffered,
  // answers whether it is the second half of one, to be dropped.
  bool secondOfLineEnd(std::uint8_t byte) {
    if (telnet_ == nullptr) return false;
    const bool follower = afterCr_ && (byte == ascii::nul || byte == ascii::lf);
    afterCr_ = byte == ascii::cr;
    return follower;
  }

 private:
  void fromTelnet(const char* bytes, std::size_t size);  // after telnet, before UTF-8
  static void telnetEvent(telnet_t* telnet, telnet_event_t* event, void* self);

  telnet_t* telnet_ = nullptr;
  bool negotiated_ = false;
  bool afterCr_ = false;
  // Inside a subnegotiation too long for libtelnet's buffer: its bytes are dropped.
  bool inLongSubnegotiation_ = false;
  // Where the bytes sent end in telnet's units: after an IAC, or after IAC and a verb that
  // wants its option. The door sends no subnegotiation.
  enum class SentUnit : std::uint8_t { whole, afterIac, afterVerb };
  SentUnit sentUnit_ = SentUnit::whole;
  bool utf8_ = false;
  Utf8ToCp437 utf8Decoder_;
  std::string utf8Out_, utf8In_;
  std::string& wire_;
  Listener& listener_;
};

}  // namespace kivo::platform::host
