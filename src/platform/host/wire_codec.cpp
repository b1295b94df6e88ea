#include "platform/host/wire_codec.h"

#include <libtelnet.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace kivo::platform::host {

namespace {

// What the door offers at the start of a telnet session, and what it lets the caller do.
constexpr telnet_telopt_t telnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

void appendCp437AsUtf8(std::string& out, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80)
      out += static_cast<char>(byte);
    else
      appendUtf8(out, cp437ToUnicode(byte));
  }
}

void Utf8ToCp437::decode(const char* bytes, std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (missing_ > 0) {
      if ((byte & 0xC0) == 0x80) {
        codePoint_ = codePoint_ << 6 | (byte & 0x3F);
        if (--missing_ > 0) continue;
        const bool valid = codePoint_ >= least_ && codePoint_ <= 0x10FFFF &&
                           (codePoint_ < 0xD800 || codePoint_ > 0xDFFF);
        const auto glyph = valid ? unicodeToCp437(codePoint_) : std::nullopt;
        // On this link 0x01-0x1F and 0x7F are controls, not glyphs: a pasted heart is no Ctrl-C.
        const bool control = glyph && (*glyph < ascii::space || *glyph == ascii::del);
        out += glyph && !control ? static_cast<char>(*glyph) : '?';
        continue;
      }
      // The sequence broke off: it counts as one unknown character, and this byte starts anew.
      missing_ = 0;
      out += '?';
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if ((byte & 0xE0) == 0xC0) {
      codePoint_ = byte & 0x1F;
      least_ = 0x80;
      missing_ = 1;
    } else if ((byte & 0xF0) == 0xE0) {
      codePoint_ = byte & 0x0F;
      least_ = 0x800;
      missing_ = 2;
    } else if ((byte & 0xF8) == 0xF0) {
      codePoint_ = byte & 0x07;
      least_ = 0x10000;
      missing_ = 3;
    } else {
      out += '?';  // a continuation byte without its start, or no UTF-8 byte at all
    }
  }
}

WireCodec::WireCodec(bool telnet, bool utf8, std::string& wire, Listener& listener)
    : utf8_(utf8), wire_(wire), listener_(listener) {
  if (telnet) telnet_ = telnet_init(telnetOptions, telnetEvent, 0, this);
}

WireCodec::~WireCodec() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

void WireCodec::negotiate() {
  if (telnet_ == nullptr || negotiated_) return;
  negotiated_ = true;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

void WireCodec::encode(const char* bytes, std::size_t count) {
  // The door's bytes become UTF-8 before telnet escapes them; its counts stay in CP437.
  const char* out = bytes;
  std::size_t size = count;
  if (utf8_) {
    utf8Out_.clear();
    appendCp437AsUtf8(utf8Out_, bytes, count);
    out = utf8Out_.data();
    size = utf8Out_.size();
  }
  if (telnet_ != nullptr)
    telnet_send(telnet_, out, size);
  else
    wire_.append(out, size);
}

void WireCodec::decode(const char* bytes, std::size_t count) {
  if (telnet_ != nullptr)
    telnet_recv(telnet_, bytes, count);
  else
    fromTelnet(bytes, count);
}

void WireCodec::sendBreak() {
  if (telnet_ != nullptr) telnet_iac(telnet_, TELNET_BREAK);
}

namespace {

constexpr char iac = static_cast<char>(TELNET_IAC);

// WILL, WONT, DO and DONT take an option after them.
bool wantsOption(char command) {
  const auto byte = static_cast<unsigned char>(command);
  return byte >= TELNET_WILL && byte <= TELNET_DONT;
}

}  // namespace

void WireCodec::sent(const char* bytes, std::size_t count) {
  if (telnet_ == nullptr) return;
  for (std::size_t i = 0; i < count;) {
    if (sentUnit_ == SentUnit::whole) {
      const void* found = std::memchr(bytes + i, iac, count - i);
      if (found == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const char*>(found) - bytes) + 1;
      sentUnit_ = SentUnit::afterIac;
      continue;
    }
    const char byte = bytes[i++];
    sentUnit_ = sentUnit_ == SentUnit::afterIac && wantsOption(byte) ? SentUnit::afterVerb
                                                                     : SentUnit::whole;
  }
}

void WireCodec::dropDisplay(std::string& wire) const {
  std::size_t kept = 0;
  if (sentUnit_ == SentUnit::afterIac && !wire.empty())
    kept = wantsOption(wire[0]) ? 2 : 1;
  else if (sentUnit_ == SentUnit::afterVerb)
    kept = 1;
  // A UTF-8 character whose first bytes went: its continuation bytes follow.
  while (utf8_ && sentUnit_ == SentUnit::whole && kept < wire.size() &&
         (static_cast<unsigned char>(wire[kept]) & 0xC0) == 0x80)
    ++kept;
  kept = std::min(kept, wire.size());
  std::string protocol = wire.substr(0, kept);
  // Past that the wire holds whole units: the door's bytes (an IAC doubled) and commands.
  for (std::size_t i = kept; telnet_ != nullptr && i < wire.size();) {
    const std::size_t at = wire.find(iac, i);
    if (at == std::string::npos || at + 1 >= wire.size()) break;
    if (wire[at + 1] == iac) {
      i = at + 2;
      continue;
    }
    const std::size_t length = wantsOption(wire[at + 1]) ? 3 : 2;
    protocol.append(wire, at, length);
    i = at + length;
  }
  wire = std::move(protocol);
}

void WireCodec::fromTelnet(const char* bytes, std::size_t size) {
  if (!utf8_) {
    listener_.decoded(bytes, size);
    return;
  }
  utf8In_.clear();
  utf8Decoder_.decode(bytes, size, utf8In_);
  if (!utf8In_.empty()) listener_.decoded(utf8In_.data(), utf8In_.size());
}

void WireCodec::telnetEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto* codec = static_cast<WireCodec*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (!codec->inLongSubnegotiation_) codec->fromTelnet(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WARNING:
      // Past its buffer libtelnet gives a subnegotiation up and hands the rest on as data:
      // the rest is still the protocol's, up to the IAC SE that ends it. Debian's libtelnet
      // leaves a warning's code unset: the function that gave up names this one.
      if (event->error.func != nullptr && std::strcmp(event->error.func, "_buffer_byte") == 0)
        codec->inLongSubnegotiation_ = true;
      break;
    case TELNET_EV_IAC:
      if (event->iac.cmd == TELNET_SE) codec->inLongSubnegotiation_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION: {
      codec->inLongSubnegotiation_ = false;  // an IAC SB in the rest: its IAC SE ends both
      // Width and height, two bytes each, high first; libtelnet has undone the doubled IACs.
      const auto& sub = event->sub;
      if (sub.telopt == TELNET_TELOPT_NAWS && sub.size == 4) {
        const auto byte = [&sub](std::size_t i) {
          return static_cast<std::uint8_t>(sub.buffer[i]);
        };
        codec->listener_.windowSize(static_cast<std::uint16_t>(byte(0) << 8 | byte(1)),
                                    static_cast<std::uint16_t>(byte(2) << 8 | byte(3)));
      }
      break;
    }
    case TELNET_EV_SEND:
      codec->wire_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_ERROR:
      codec->listener_.failed();
      break;
    default:  // negotiations and commands are the protocol's, never the door's keys
      break;
  }
}

}  // namespace kivo::platform::host
