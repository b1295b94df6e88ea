/*
 * Converts between code page 437 bytes and Unicode, and writes code points as UTF-8. One table of
 * glyphs, indexed by byte, serves both directions: output reads it directly, while the way back
 * searches a sorted list made from it on first use. A changed glyph therefore needs changing in
 * one place only. The two directions differ for control codes: as output they become pictures, as
 * input they stay control codes.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <utility>

namespace kivo::platform {

// The position is the byte value, so an entry can't be moved or left out without shifting all that
// follow. Bytes 0x01 to 0x1F have their screen pictures here, and byte 0 is drawn as a space.
const std::array<char32_t, 256> cp437Glyphs = {
    // 0x00
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    // 0x10
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    // 0x30
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    // 0x40
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    // 0x50
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    // 0x60
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    // 0x70
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    // 0x90
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    // 0xA0
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    // 0xC0
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    // 0xD0
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    // 0xF0
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

namespace {

// Glyphs above ASCII, sorted by code point, for the way back.
struct ReverseTable {
  // Has room for every byte, but only the first `count` entries are filled; searches must stop
  // there, because the rest are zero and would break the order.
  std::array<std::pair<char32_t, std::uint8_t>, 256> entries{};
  std::size_t count = 0;
  ReverseTable() {
    for (int byte = 0; byte < 256; ++byte) {
      const char32_t glyph = cp437Glyphs[byte];
      // This also leaves out byte 0, whose glyph is a space: U+0020 must come back as 0x20.
      if (glyph < 0x80) continue;  // ASCII types as itself
      entries[count++] = {glyph, static_cast<std::uint8_t>(byte)};
    }
    // The binary search in unicodeToCp437 depends on this order.
    std::sort(entries.begin(), entries.begin() + count);
  }
};

// Built on the first call and kept for all later ones.
const ReverseTable& reverseTable() {
  static const ReverseTable table;
  return table;
}

}  // namespace

// The byte that shows a code point, or nothing when the code page lacks it, as with the euro sign.
std::optional<std::uint8_t> unicodeToCp437(char32_t codePoint) {
  // Control codes pass unchanged too: U+000D gives 0x0D, the same byte that the note sign U+266A
  // finds through the table.
  if (codePoint < 0x80) return static_cast<std::uint8_t>(codePoint);
  const ReverseTable& table = reverseTable();
  const auto* begin = table.entries.data();
  const auto* end = begin + table.count;
  const auto* found = std::lower_bound(
      begin, end, codePoint, [](const auto& entry, char32_t key) { return entry.first < key; });
  // The search stops at the first glyph not below the one wanted, which may be a larger one or the
  // end, so equality has to be checked.
  if (found == end || found->first != codePoint) return std::nullopt;
  return found->second;
}

// Appends one to four bytes: the lead byte tells how many, and each later one carries six bits.
// The code point is not checked, so callers must pass a valid one.
void appendUtf8(std::string& out, char32_t codePoint) {
  auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    // U+00E9 becomes C3 A9: 3 is left after the shift, and the low six bits are 0x29.
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // U+2588, the full block, becomes E2 96 88.
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    // No glyph of the table gets this far; it serves other callers' code points above U+FFFF.
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

std::string cp437ToUtf8(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  // Each glyph of the table lies below U+10000 and takes at most three bytes, so the string never
  // has to grow in the loop.
  out.reserve(count * 3);
  // Every byte is drawn, none is obeyed: 0x0A comes out as its picture and not as a line break.
  for (std::size_t i = 0; i < count; ++i) appendUtf8(out, cp437Glyphs[bytes[i]]);
  return out;
}

}  // namespace kivo::platform
