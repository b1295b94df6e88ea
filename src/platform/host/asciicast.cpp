#include "platform/host/asciicast.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/ascii.h"
#include "platform/cp437.h"

namespace kivo::platform::host::asciicast {

namespace {

// What the caller's terminal acts on: kept as controls in the text.
bool staysControl(std::uint8_t byte) {
  return byte == ascii::nul || byte == ascii::bel || byte == ascii::bs || byte == ascii::lf ||
         byte == ascii::cr || byte == ascii::esc;
}

void appendEscaped(std::string& out, char32_t codePoint) {
  switch (codePoint) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      break;
  }
  if (codePoint < 0x20 || codePoint == 0x7F) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
    out += escape;
    return;
  }
  appendUtf8(out, codePoint);
}

// The next code point of `text` from `at`; U+FFFD for a byte that starts no valid character.
char32_t nextCodePoint(const std::string& text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at++]);
  if (lead < 0x80) return lead;
  int more = 0;
  char32_t point = 0;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    point = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  const std::size_t start = at;
  for (int i = 0; i < more; ++i) {
    if (at >= text.size() || (static_cast<std::uint8_t>(text[at]) & 0xC0) != 0x80) {
      at = start;
      return 0xFFFD;
    }
    point = (point << 6) | (static_cast<std::uint8_t>(text[at++]) & 0x3F);
  }
  static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (point < least[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return 0xFFFD;
  return point;
}

// Deeper than a recording's header ({"env": {...}}) ever is.
constexpr int deepest = 8;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  std::optional<Value> whole(std::string& error) {
    Value value;
    if (!parseValue(value, 0) || (skipBlanks(), at_ != text_.size())) {
      error = (problem_.empty() ? std::string("unexpected character") : problem_) + " at column " +
              std::to_string(at_ + 1);
      return std::nullopt;
    }
    return value;
  }

 private:
  bool fail(const char* why) {
    if (problem_.empty()) problem_ = why;
    return false;
  }
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  bool literal(const char* word) {
    const std::string expected(word);
    if (text_.compare(at_, expected.size(), expected) != 0) return fail("unexpected word");
    at_ += expected.size();
    return true;
  }
  bool parseValue(Value& value, int depth) {
    if (depth > deepest) return fail("nested too deeply");
    skipBlanks();
    if (at_ >= text_.size()) return fail("unexpected end of line");
    const char c = text_[at_];
    if (c == '{') return parseObject(value, depth);
    if (c == '[') return parseArray(value, depth);
    if (c == '"') {
      value.kind = Value::Kind::string;
      return parseString(value.string);
    }
    if (c == 't' || c == 'f') {
      value.kind = Value::Kind::boolean;
      value.boolean = c == 't';
      return literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return literal("null");
    if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(value);
    return fail("unexpected character");
  }
  bool parseNumber(Value& value) {
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    const auto digits = [this] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ > from;
    };
    if (!digits()) return fail("bad number");
    if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return fail("bad number");
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digits()) return fail("bad number");
    }
    value.kind = Value::Kind::number;
    value.number = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
    return true;
  }
  bool hex4(char32_t& unit) {
    if (at_ + 4 > text_.size()) return fail("bad escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      unit <<= 4;
      if (h >= '0' && h <= '9')
        unit |= static_cast<char32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        unit |= static_cast<char32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        unit |= static_cast<char32_t>(h - 'A' + 10);
      else
        return fail("bad escape");
    }
    return true;
  }
  bool parseString(std::string& out) {
    ++at_;  // the opening quote
    for (;;) {
      if (at_ >= text_.size()) return fail("unterminated string");
      const auto c = static_cast<std::uint8_t>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string");
      if (c != '\\') {
        appendUtf8(out, nextCodePoint(text_, at_));
        continue;
      }
      if (++at_ >= text_.size()) return fail("bad escape");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t unit = 0;
          if (!hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDBFF && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            char32_t low = 0;
            if (!hex4(low)) return false;
            unit = low >= 0xDC00 && low <= 0xDFFF
                       ? 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)
                       : 0xFFFD;
          } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            unit = 0xFFFD;
          }
          appendUtf8(out, unit);
          break;
        }
        default:
          return fail("bad escape");
      }
    }
  }
  bool parseArray(Value& value, int depth) {
    value.kind = Value::Kind::array;
    ++at_;
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == ']') return ++at_, true;
    for (;;) {
      Value item;
      if (!parseValue(item, depth + 1)) return false;
      value.array.push_back(std::move(item));
      skipBlanks();
      if (at_ >= text_.size()) return fail("unterminated array");
      if (text_[at_] == ']') return ++at_, true;
      if (text_[at_++] != ',') return fail("expected , or ]");
    }
  }
  bool parseObject(Value& value, int depth) {
    value.kind = Value::Kind::object;
    ++at_;
    skipBlanks();
    if (at_ < text_.size() && text_[at_] == '}') return ++at_, true;
    for (;;) {
      skipBlanks();
      if (at_ >= text_.size() || text_[at_] != '"') return fail("expected a name");
      std::string name;
      if (!parseString(name)) return false;
      skipBlanks();
      if (at_ >= text_.size() || text_[at_++] != ':') return fail("expected :");
      Value item;
      if (!parseValue(item, depth + 1)) return false;
      value.object[name] = std::move(item);
      skipBlanks();
      if (at_ >= text_.size()) return fail("unterminated object");
      if (text_[at_] == '}') return ++at_, true;
      if (text_[at_++] != ',') return fail("expected , or }");
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
  std::string problem_;
};

bool wholeNumber(const Value* value, double least, double most) {
  return value != nullptr && value->kind == Value::Kind::number && value->number >= least &&
         value->number <= most && std::floor(value->number) == value->number;
}

// Whether a string anywhere in `value` (a name or a text) holds a control, C1's included: a
// header has none, and one that does was made to reach a terminal.
bool holdsControls(const Value& value) {
  const auto controls = [](const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const char32_t point = nextCodePoint(text, at);
      if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) return true;
    }
    return false;
  };
  if (value.kind == Value::Kind::string) return controls(value.string);
  for (const Value& item : value.array)
    if (holdsControls(item)) return true;
  for (const auto& [name, item] : value.object)
    if (controls(name) || holdsControls(item)) return true;
  return false;
}

}  // namespace

std::string quotedText(std::span<const std::uint8_t> cp437) {
  std::string out = "\"";
  out.reserve(cp437.size() * 3 + 2);
  for (const std::uint8_t byte : cp437)
    appendEscaped(out, staysControl(byte) ? char32_t{byte} : cp437ToUnicode(byte));
  out += '"';
  return out;
}

std::string quoted(const std::string& utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) appendEscaped(out, nextCodePoint(utf8, at));
  out += '"';
  return out;
}

std::vector<std::uint8_t> cp437Of(const std::string& utf8) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t point = nextCodePoint(utf8, at);
    // The glyph of NUL is a blank: a NUL comes as the control itself.
    bytes.push_back(unicodeToCp437(point).value_or(std::uint8_t{'?'}));
  }
  return bytes;
}

const Value* Value::member(const std::string& name) const {
  if (kind != Kind::object) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &found->second;
}

std::optional<Value> parse(const std::string& line, std::string& error) {
  return Parser(line).whole(error);
}

std::optional<Header> parseHeader(const std::string& line, std::string& error) {
  const auto value = parse(line, error);
  if (!value) return std::nullopt;
  if (value->kind != Value::Kind::object) {
    error = "the header is not a JSON object";
    return std::nullopt;
  }
  const Value* version = value->member("version");
  if (!wholeNumber(version, 2, 2)) {
    error = "not an asciicast version 2 header";
    return std::nullopt;
  }
  if (holdsControls(*value)) {
    error = "the header holds control characters";
    return std::nullopt;
  }
  Header header;
  const Value* width = value->member("width");
  const Value* height = value->member("height");
  if (!wholeNumber(width, 1, 1000) || !wholeNumber(height, 1, 1000)) {
    error = "the header has no width and height";
    return std::nullopt;
  }
  header.width = static_cast<int>(width->number);
  header.height = static_cast<int>(height->number);
  if (const Value* timestamp = value->member("timestamp"); wholeNumber(timestamp, 0, 1e15))
    header.timestamp = static_cast<std::int64_t>(timestamp->number);
  if (const Value* env = value->member("env")) {
    if (const Value* door = env->member("KIVO_DOOR"); door && door->kind == Value::Kind::string)
      header.door = door->string;
    if (const Value* node = env->member("KIVO_NODE"); node && node->kind == Value::Kind::string)
      header.node = node->string;
    if (const Value* rows = env->member("KIVO_ROWS"); rows && rows->kind == Value::Kind::string) {
      const int count = std::atoi(rows->string.c_str());
      if (count >= 1 && count <= 25) header.rows = count;
    }
  }
  return header;
}

std::optional<Event> parseEvent(const std::string& line, std::string& error) {
  const auto value = parse(line, error);
  if (!value) return std::nullopt;
  if (value->kind != Value::Kind::array || value->array.size() != 3 ||
      value->array[0].kind != Value::Kind::number || value->array[1].kind != Value::Kind::string ||
      value->array[1].string.size() != 1 || value->array[2].kind != Value::Kind::string ||
      !std::isfinite(value->array[0].number) || value->array[0].number < 0) {
    error = "not an event: [seconds, \"o\", text] expected";
    return std::nullopt;
  }
  return Event{value->array[0].number, value->array[1].string[0], value->array[2].string};
}

}  // namespace kivo::platform::host::asciicast
