/*
 * Turns a batch of terminal input into the bytes a BIOS keyboard read would give. translateKeys
 * walks the batch once from left to right: key names go to emitNamed, an ESC with input behind it
 * goes to decodeSequence or emitAlt, and the rest goes to emitCharacter. All of them append to one
 * output vector. Modifiers travel as xterm's bits until emitExtended settles on one code. Nothing
 * is remembered between batches, so the inputs of one escape sequence must arrive in the same
 * batch.
 */
#include "platform/host/key_translation.h"

#include <array>
#include <optional>
#include <string_view>

#include "platform/ascii.h"
#include "platform/cp437.h"
#include "platform/scan_codes.h"

namespace kivo::platform::host {

namespace {

using ascii::esc;

// A decimal number typed at the terminal, one digit more: it stops at a ceiling no key
// reaches, however many digits follow.
constexpr int numberCeiling = 99999;
// The ceiling also keeps the arithmetic inside an int: the largest product is 99999 * 10 + 9 =
// 999999, which becomes 99999 again.
int withDigit(int number, char32_t digit) {
  const int next = number * 10 + static_cast<int>(digit - '0');
  return next > numberCeiling ? numberCeiling : next;
}

// The order matters: F1 to F12 come first and without gaps, because functionKey, decodeSequence
// and codesOf turn numbers into keys, and back, by arithmetic.
enum class Key {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  up,
  down,
  left,
  right,
  home,
  end,
  pageUp,
  pageDown,
  insert,
  del,
  center,
  backTab
};

// xterm's modifier bits, one less than the parameter it sends.
constexpr int shiftBit = 1, altBit = 2, ctrlBit = 4;

// The scan codes of one key, one for each modifier. Combinations have no code of their own.
struct ExtendedCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

ExtendedCodes codesOf(Key key) {
  using namespace scan;
  // clang-format off
  switch (key) {  //           plain     shift     ctrl          alt
    case Key::f11:      return {f11,      shiftF11, ctrlF11,      altF11};
    case Key::f12:      return {f12,      shiftF12, ctrlF12,      altF12};
    // From here down Shift repeats the plain code; only the function keys have separate shifted
    // codes.
    case Key::up:       return {up,       up,       ctrlUp,       altUp};
    case Key::down:     return {down,     down,     ctrlDown,     altDown};
    case Key::left:     return {left,     left,     ctrlLeft,     altLeft};
    case Key::right:    return {right,    right,    ctrlRight,    altRight};
    case Key::home:     return {home,     home,     ctrlHome,     altHome};
    case Key::end:      return {end,      end,      ctrlEnd,      altEnd};
    case Key::pageUp:   return {pageUp,   pageUp,   ctrlPageUp,   altPageUp};
    case Key::pageDown: return {pageDown, pageDown, ctrlPageDown, altPageDown};
    case Key::insert:   return {insert,   insert,   ctrlInsert,   altInsert};
    case Key::del:      return {del,      del,      ctrlDel,      altDel};
    case Key::center:   return {center,   center,   ctrlCenter,   center};
    case Key::backTab:  return {backTab,  backTab,  backTab,      backTab};
    // clang-format on
    default: {  // F1 .. F10, each block in order
      // F3 gives n = 2 and so f1 + 2, which needs each block of scan codes to be consecutive. A
      // new Key without a case above would land here and get a code past the block.
      const auto n = static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(Key::f1));
      return {static_cast<std::uint8_t>(f1 + n), static_cast<std::uint8_t>(shiftF1 + n),
              static_cast<std::uint8_t>(ctrlF1 + n), static_cast<std::uint8_t>(altF1 + n)};
    }
  }
}

// One modifier wins, Alt before Ctrl before Shift: Ctrl-Shift-Up arrives as 5 (4 + 1) and is
// reported as Ctrl-Up.
void emitExtended(std::vector<std::uint8_t>& out, Key key, int modifiers) {
  const ExtendedCodes codes = codesOf(key);
  std::uint8_t code = codes.plain;
  if (modifiers & altBit)
    code = codes.alt;
  else if (modifiers & ctrlBit)
    code = codes.ctrl;
  else if (modifiers & shiftBit)
    code = codes.shift;
  // The zero tells the reader that the next byte is a scan code and not a character, so the two
  // must stay together and in this order.
  out.push_back(0);
  out.push_back(code);
}

// Scan codes of the keys an Alt combination reports, by ASCII character.
std::optional<std::uint8_t> altScanCode(char32_t ch) {
  using namespace scan;
  // Each string follows its keyboard row, so a letter's position is its distance from the row's
  // first scan code: 'e' is at 2 and gives altQ + 2.
  static constexpr std::string_view topRow = "qwertyuiop";  // Alt-Q ..
  static constexpr std::string_view homeRow = "asdfghjkl";  // Alt-A ..
  static constexpr std::string_view bottomRow = "zxcvbnm";  // Alt-Z ..
  // Alt with a capital letter reports the same key as with the small one.
  if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
  // Keeps the narrowing to char from changing the character: U+0171 would otherwise become 0x71
  // and pass for 'q'.
  if (ch < 0x80) {
    const char c = static_cast<char>(ch);
    if (auto at = topRow.find(c); at != std::string_view::npos) return altQ + at;
    if (auto at = homeRow.find(c); at != std::string_view::npos) return altA + at;
    if (auto at = bottomRow.find(c); at != std::string_view::npos) return altZ + at;
    // '0' is left to the switch, since on the keyboard it follows '9' and does not precede '1'.
    if (c >= '1' && c <= '9') return alt1 + (c - '1');
    // clang-format off
    switch (c) {
      case '0':  return alt0;
      case '-':  return altMinus;
      case '=':  return altEquals;
      case '[':  return altLeftBracket;
      case ']':  return altRightBracket;
      case ';':  return altSemicolon;
      case '\'': return altQuote;
      case '`':  return altBacktick;
      case '\\': return altBackslash;
      case ',':  return altComma;
      case '.':  return altPeriod;
      case '/':  return altSlash;
      case '\r':
      case '\n': return altEnter;
      case ascii::del:
      case ascii::bs: return altBackspace;
      case '\t': return altTab;
      default: break;
    }
    // clang-format on
  }
  return std::nullopt;
}

// Terminals differ in what Enter and Backspace send, so CR and LF both become CR, and DEL and BS
// both become BS.
void emitCharacter(std::vector<std::uint8_t>& out, char32_t ch) {
  switch (ch) {
    case '\r':
    case '\n':
      out.push_back(ascii::cr);
      return;
    case ascii::del:
    case ascii::bs:
      out.push_back(ascii::bs);
      return;
    // Ctrl-@ has to go out in the extended form, because a single 0 would be read as the prefix of
    // the next byte.
    case ascii::nul:
      out.push_back(0);
      out.push_back(scan::ctrlAt);
      return;
    default:
      break;
  }
  // A character with no place in CP437 is dropped without a substitute.
  if (const auto byte = unicodeToCp437(ch)) out.push_back(*byte);
}

// A character that has no Alt code is typed as itself, so Alt-! gives a plain '!'.
void emitAlt(std::vector<std::uint8_t>& out, char32_t ch) {
  if (const auto scan = altScanCode(ch)) {
    out.push_back(0);
    out.push_back(*scan);
  } else {
    emitCharacter(out, ch);
  }
}

// KEY_F(27) shows the arithmetic: 26 / 12 = 2 selects Ctrl and 26 % 12 = 2 selects F3. The upper
// limit of 63 keeps the block index at 5 or less. The block's modifiers are added to those passed
// in, so an Alt prefix is kept.
std::optional<Key> functionKey(int n, int& modifiers) {
  // ncurses numbers modified function keys in blocks of twelve: shift, ctrl, ctrl-shift,
  // alt, alt-shift.
  if (n < 1 || n > 63) return std::nullopt;
  static constexpr std::array<int, 6> blockModifiers = {
      0, shiftBit, ctrlBit, ctrlBit | shiftBit, altBit, altBit | shiftBit};
  modifiers |= blockModifiers[static_cast<std::size_t>((n - 1) / 12)];
  return static_cast<Key>((n - 1) % 12);
}

// The modifiers here are those the name itself implies; emitNamed joins them to the ones its
// caller found.
struct NamedKey {
  std::string_view name;
  Key key;
  int modifiers;
};

// These names are compared whole, so "kUP" without a digit is found here as Shift-Up, while "kUP5"
// falls through to the stems below.
constexpr std::array<NamedKey, 30> namedKeys = {{
    {"KEY_UP", Key::up, 0},
    {"KEY_DOWN", Key::down, 0},
    {"KEY_LEFT", Key::left, 0},
    {"KEY_RIGHT", Key::right, 0},
    {"KEY_HOME", Key::home, 0},
    {"KEY_END", Key::end, 0},
    {"KEY_PPAGE", Key::pageUp, 0},
    {"KEY_NPAGE", Key::pageDown, 0},
    {"KEY_IC", Key::insert, 0},
    {"KEY_DC", Key::del, 0},
    {"KEY_A1", Key::home, 0},
    {"KEY_A3", Key::pageUp, 0},
    {"KEY_B2", Key::center, 0},
    {"KEY_C1", Key::end, 0},
    {"KEY_C3", Key::pageDown, 0},
    {"KEY_FIND", Key::home, 0},
    {"KEY_SELECT", Key::end, 0},
    {"KEY_BTAB", Key::backTab, 0},
    {"KEY_SR", Key::up, shiftBit},
    {"KEY_SF", Key::down, shiftBit},
    {"KEY_SLEFT", Key::left, shiftBit},
    {"KEY_SRIGHT", Key::right, shiftBit},
    {"KEY_SHOME", Key::home, shiftBit},
    {"KEY_SEND", Key::end, shiftBit},
    {"KEY_SPREVIOUS", Key::pageUp, shiftBit},
    {"KEY_SNEXT", Key::pageDown, shiftBit},
    {"KEY_SIC", Key::insert, shiftBit},
    {"KEY_SDC", Key::del, shiftBit},
    {"kUP", Key::up, shiftBit},
    {"kDN", Key::down, shiftBit},
}};

// ncurses' extended names of modified keys: "kUP5" is Ctrl-Up; the digit is xterm's.
constexpr std::array<std::pair<std::string_view, Key>, 10> extendedStems = {{
    {"kUP", Key::up},
    {"kDN", Key::down},
    {"kLFT", Key::left},
    {"kRIT", Key::right},
    {"kHOM", Key::home},
    {"kEND", Key::end},
    {"kPRV", Key::pageUp},
    {"kNXT", Key::pageDown},
    {"kIC", Key::insert},
    {"kDC", Key::del},
}};

void emitNamed(std::vector<std::uint8_t>& out, std::string_view name, int modifiers) {
  if (name == "KEY_BACKSPACE") return emitCharacter(out, 8);
  if (name == "KEY_ENTER") return emitCharacter(out, 13);
  if (name.starts_with("KEY_F(") && name.ends_with(")")) {
    int n = 0;
    // "KEY_F(" takes six characters and the closing bracket one, so "KEY_F(12)" with its nine
    // leaves "12". Empty brackets leave n at 0, which functionKey refuses.
    for (char c : name.substr(6, name.size() - 7)) {
      if (c < '0' || c > '9') return;
      n = withDigit(n, static_cast<char32_t>(c));
    }
    if (const auto key = functionKey(n, modifiers)) emitExtended(out, *key, modifiers);
    return;
  }
  for (const NamedKey& named : namedKeys)
    if (named.name == name) return emitExtended(out, named.key, modifiers | named.modifiers);
  for (const auto& [stem, key] : extendedStems) {
    // The length must be exactly one more than the stem, so a longer name that merely begins alike
    // is not taken for this key.
    if (name.size() == stem.size() + 1 && name.starts_with(stem)) {
      const char digit = name.back();
      // xterm's digit is one more than the modifier bits: '5' - '1' = 4, which is Ctrl. The range
      // from 2 to 8 yields 1 to 7, just what the three bits can hold.
      if (digit >= '2' && digit <= '8') return emitExtended(out, key, modifiers | (digit - '1'));
    }
  }
  // Anything else (a resize, the mouse) is not a key.
}

// The final letters that name the same key after CSI and after SS3.
std::optional<Key> keyOfFinalLetter(char32_t final) {
  switch (final) {
    case 'A':
      return Key::up;
    case 'B':
      return Key::down;
    case 'C':
      return Key::right;
    case 'D':
      return Key::left;
    case 'E':
      return Key::center;
    case 'H':
      return Key::home;
    case 'F':
      return Key::end;
    case 'P':
      return Key::f1;
    case 'Q':
      return Key::f2;
    case 'R':
      return Key::f3;
    case 'S':
      return Key::f4;
    default:
      return std::nullopt;
  }
}

// Decodes a CSI or SS3 sequence starting after its introducer at `at`; answers how many
// inputs it took, 0 when what follows is not a sequence.
std::size_t decodeSequence(std::span<const KeyInput> batch, std::size_t at, char32_t introducer,
                           int modifiers, std::vector<std::uint8_t>& out) {
  // Answers 0 both beyond the batch and for an input that is a named key. No comparison below
  // matches 0, so a sequence ends there without a bounds check at every step.
  auto charAt = [&](std::size_t i) -> char32_t {
    return i < batch.size() && batch[i].keyName.empty() ? batch[i].character : 0;
  };
  if (introducer == 'O') {
    const char32_t final = charAt(at);
    if (final == 'M') {  // the keypad's Enter
      emitCharacter(out, 13);
      return 1;
    }
    if (const std::optional<Key> key = keyOfFinalLetter(final)) {
      emitExtended(out, *key, modifiers);
      return 1;
    }
    if (final >= 'j' && final <= 'y') {  // the keypad in application mode
      // The sixteen letters from 'j' to 'y' stand for these characters in order: 'q' is 7 places
      // after 'j' and gives '1'.
      static constexpr std::string_view keypad = "*+,-./0123456789";
      out.push_back(static_cast<std::uint8_t>(keypad[final - 'j']));
      return 1;
    }
    // Nothing was emitted or taken, so translateKeys goes on to read the ESC and the 'O' as Alt-O.
    return 0;
  }

  // The Linux console's F1..F5: ESC [ [ A..E.
  if (charAt(at) == '[') {
    const char32_t letter = charAt(at + 1);
    if (letter >= 'A' && letter <= 'E') {
      // Relies on F1 to F5 opening the enum: 'C' - 'A' = 2 is F3.
      emitExtended(out, static_cast<Key>(letter - 'A'), modifiers);
      return 2;
    }
    return 0;
  }

  // Parameters after the fourth are counted but not stored; the code below looks only at the first
  // two.
  std::array<int, 4> parameters{};
  std::size_t count = 0;
  bool any = false;
  std::size_t i = at;
  // For "1;5A" the loop stores 1 and 5, counts two parameters and stops at 'A'. Four inputs are
  // taken, and 5 - 1 = 4 makes it Ctrl-Up.
  for (;; ++i) {
    const char32_t c = charAt(i);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= parameters.size()) parameters[count - 1] = withDigit(parameters[count - 1], c);
      any = true;
    } else if (c == ';') {
      // A semicolon with no digit before it still closes a first, empty parameter, so in ";5" the
      // 5 is the second.
      if (count == 0) count = 1;
      ++count;
    } else if (c >= 0x20 && c <= 0x3F) {
      // other parameter or intermediate bytes: not a key, but still part of the sequence
    } else {
      break;
    }
  }
  const char32_t final = charAt(i);
  // What was read of a broken sequence counts as taken, so that its digits are not typed as text,
  // while the input that broke it is left for the main loop. With nothing read the answer is 0 and
  // the caller sees Alt-[.
  if (final < 0x40 || final > 0x7E) return i > at ? i - at : 0;  // cut short: dropped
  const std::size_t taken = i - at + 1;
  // A first parameter that is absent or zero counts as 1.
  const int first = any && parameters[0] > 0 ? parameters[0] : 1;
  // xterm's modifier parameters run from 2 to 16; any other is no modifier.
  if (count >= 2 && parameters[1] > 1 && parameters[1] <= 16) modifiers |= parameters[1] - 1;

  std::optional<Key> key = keyOfFinalLetter(final);
  switch (final) {
    case 'Z':
      key = Key::backTab;
      break;
    case '~':
      switch (first) {
        case 1:
        case 7:
          key = Key::home;
          break;
        case 2:
          key = Key::insert;
          break;
        case 3:
          key = Key::del;
          break;
        case 4:
        case 8:
          key = Key::end;
          break;
        case 5:
          key = Key::pageUp;
          break;
        case 6:
          key = Key::pageDown;
          break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          key = static_cast<Key>(first - 11);
          // Numbers 11 to 15 are F1 to F5: 15 - 11 = 4 is F5.
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          // The numbering skips 16, hence the second offset: 17 - 17 + 5 = 5 is F6, and 21 gives
          // 9, F10.
          key = static_cast<Key>(first - 17 + 5);
          break;
        case 23:
          key = Key::f11;
          break;
        case 24:
          key = Key::f12;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // A complete sequence that names no known key emits nothing but is still taken, so its
  // characters do not show up as typing.
  if (key) emitExtended(out, *key, modifiers);
  return taken;
}

}  // namespace

std::vector<std::uint8_t> translateKeys(std::span<const KeyInput> batch) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < batch.size()) {
    const KeyInput& input = batch[i];
    if (!input.keyName.empty()) {
      emitNamed(out, input.keyName, 0);
      ++i;
      continue;
    }
    if (input.character != esc || i + 1 >= batch.size()) {
      emitCharacter(out, input.character);
      ++i;
      continue;
    }
    // ESC with more behind it: a sequence, or Alt with the next key.
    const KeyInput& next = batch[i + 1];
    if (!next.keyName.empty()) {
      emitNamed(out, next.keyName, altBit);
      i += 2;
      continue;
    }
    const char32_t ch = next.character;
    if ((ch == '[' || ch == 'O') && i + 2 < batch.size()) {
      // An answer of 0 falls through to the Alt reading at the end of the loop.
      if (const std::size_t taken = decodeSequence(batch, i + 2, ch, 0, out)) {
        i += 2 + taken;
        continue;
      }
    }
    if (ch == esc && i + 2 < batch.size()) {
      // Some terminals send Alt with a function key as ESC before the key's own sequence.
      const KeyInput& third = batch[i + 2];
      if (!third.keyName.empty()) {
        emitNamed(out, third.keyName, altBit);
        i += 3;
        continue;
      }
      if ((third.character == '[' || third.character == 'O') && i + 3 < batch.size()) {
        if (const std::size_t taken = decodeSequence(batch, i + 3, third.character, altBit, out)) {
          i += 3 + taken;
          continue;
        }
      }
      out.push_back(27);  // Esc pressed twice
      // Only the first ESC is taken; the second is read anew with what follows it. ESC ESC x thus
      // gives Esc and then Alt-X.
      ++i;
      continue;
    }
    emitAlt(out, ch);
    i += 2;
  }
  return out;
}

std::vector<KeyInput> typedInputOf(std::string_view utf8) {
  std::vector<KeyInput> inputs;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow, and the mask on the next line keeps its payload
    // bits: 0x1F for one, 0x0F for two, 0x07 for three. The bytes C3 A9 give 3, then 3 * 64 + 0x29
    // = 0xE9.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    ++i;
    for (; extra > 0 && i < utf8.size(); --extra, ++i)
      ch = (ch << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    inputs.push_back(KeyInput::typed(ch));
  }
  return inputs;
}

}  // namespace kivo::platform::host
