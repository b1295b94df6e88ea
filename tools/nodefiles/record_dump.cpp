/*
 * Lists the records of node files as "name = value" lines. Field positions are not kept in a
 * table: probe finds each one by writing through the record classes' own accessors, so the listing
 * follows those classes. recordLayouts builds and sorts the layouts once, layoutForFile picks one
 * by file name, and dumpRecords cuts the bytes into records whose fields formatField renders.
 * Short records are filled up with zeros before a field is read, because formatField does no
 * bounds checks.
 */
#include "nodefiles/record_dump.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "platform/ascii.h"
#include "session/exit_info_record.h"
#include "session/ra_records.h"

namespace kivo::nodefiles {
namespace {

// How a numeric field is to be printed. Number leaves the choice between signed and unsigned to
// the accessor's type; text fields ignore this setting.
enum class Show { Number, Bits, Hex };

// Left undefined on purpose of use: an accessor that returns neither a TextFieldRef nor a FieldRef
// stops the build inside probe.
template <class>
struct NumberOf;
template <class T>
struct NumberOf<FieldRef<T>> {
  using type = T;
};

// Finds where and how wide a field is by writing through the kit's accessor into a blank
// record and looking at which bytes changed.
template <class Record, class Access>
FieldInfo probe(std::string name, Access access, Show show = Show::Number) {
  // The searches below look for nonzero bytes, so a new Record has to start out as all zeros.
  Record record;
  auto ref = access(record);
  using Ref = decltype(ref);
  FieldInfo info;
  info.name = std::move(name);
  std::size_t expectedChanged = 0;
  if constexpr (std::is_same_v<Ref, TextFieldRef>) {
    // The longest possible text makes the field store as much as it can hold, which reveals its
    // capacity.
    ref = Text(std::string(Text::maxLength, 'x'));
    info.type = FieldType::Text;
  } else {
    using T = typename NumberOf<Ref>::type;
    // Every byte of the field must become nonzero to be seen. For a 16-bit field the zero is
    // promoted to int, inverted to -1 and cast back to 0xFFFF, so both bytes read 0xFF.
    ref = static_cast<T>(~std::make_unsigned_t<T>{0});
    info.size = sizeof(T);
    expectedChanged = sizeof(T);
    info.type = show == Show::Bits    ? FieldType::Bits
                : show == Show::Hex   ? FieldType::Hex
                : std::is_signed_v<T> ? FieldType::Signed
                                      : FieldType::Unsigned;
  }
  const auto first =
      std::find_if(record.bytes.begin(), record.bytes.end(), [](std::uint8_t b) { return b != 0; });
  // A logic_error, since this depends on the layouts and accessors and not on the file being
  // listed.
  if (first == record.bytes.end()) throw std::logic_error("field " + info.name + " not found");
  info.offset = static_cast<std::size_t>(first - record.bytes.begin());
  if (info.type == FieldType::Text) {
    // A text field begins with its length byte, which now holds the capacity. With room for 35
    // characters, size is 35 and 36 bytes have changed.
    info.size = *first;
    expectedChanged = info.size + 1;
  }
  const auto changed = static_cast<std::size_t>(std::count_if(
      record.bytes.begin(), record.bytes.end(), [](std::uint8_t b) { return b != 0; }));
  // Catches an accessor that changes more or fewer bytes than its type or length byte accounts
  // for, such as three where a 16-bit number should change two.
  if (changed != expectedChanged) throw std::logic_error("field " + info.name + " is not whole");
  return info;
}

// The printed name and the accessor come from the same token, so they cannot drift apart. Each
// function using these macros must first declare R as its record class.
#define KIVO_DUMP(name) probe<R>(#name, [](R& r) { return r.name(); })
#define KIVO_DUMP_AS(name, show) \
  probe<R>(                      \
      #name, [](R& r) { return r.name(); }, show)
// The index is captured by value and also goes into the name, giving for example "pagingStart[0]".
#define KIVO_DUMP_AT(name, index) \
  probe<R>(#name "[" + std::to_string(index) + "]", [=](R& r) { return r.name(index); })

RecordLayout exitInfoLayout() {
  using R = ExitInfoRecord;
  // The third value tells dumpRecords whether the file is a row of records; false means a single
  // one. The order of the fields here is free, as recordLayouts sorts them by offset.
  return {"EXITINFO.BBS",
          R::size,
          false,
          {
              KIVO_DUMP(baudRate),
              KIVO_DUMP(totalCalls),
              KIVO_DUMP(lastCaller),
              KIVO_DUMP(userName),
              KIVO_DUMP(location),
              KIVO_DUMP(infoLine1),
              KIVO_DUMP(infoLine2),
              KIVO_DUMP(infoLine3),
              KIVO_DUMP(handle),
              KIVO_DUMP(comment),
              KIVO_DUMP(dataPhone),
              KIVO_DUMP(voicePhone),
              KIVO_DUMP(lastCallTime),
              KIVO_DUMP(lastCallDate),
              KIVO_DUMP_AS(attributes1, Show::Bits),
              KIVO_DUMP_AS(attributes2, Show::Bits),
              KIVO_DUMP_AS(flagsA, Show::Bits),
              KIVO_DUMP_AS(flagsB, Show::Bits),
              KIVO_DUMP_AS(flagsC, Show::Bits),
              KIVO_DUMP_AS(flagsD, Show::Bits),
              KIVO_DUMP(netmailCredit),
              KIVO_DUMP(messagesPosted),
              KIVO_DUMP(securityLevel),
              KIVO_DUMP(highRead),
              KIVO_DUMP(timesCalled),
              KIVO_DUMP(uploads),
              KIVO_DUMP(downloads),
              KIVO_DUMP(uploadK),
              KIVO_DUMP(downloadK),
              KIVO_DUMP(minutesUsedToday),
              KIVO_DUMP(screenLength),
              KIVO_DUMP(groupNumber),
              KIVO_DUMP(firstCallDate),
              KIVO_DUMP(birthDate),
              KIVO_DUMP(thirdDate),
              KIVO_DUMP(languageNumber),
              KIVO_DUMP(dateFormat),
              KIVO_DUMP(namedUser),
              KIVO_DUMP(macroWord1),
              KIVO_DUMP(macroWord2),
              KIVO_DUMP(macroChar),
              KIVO_DUMP(fileGroup),
              KIVO_DUMP(gender),
              KIVO_DUMP(messageGroup),
              KIVO_DUMP(eventPending),
              KIVO_DUMP(eventTime),
              KIVO_DUMP(eventErrorLevel),
              KIVO_DUMP(minutesLeft),
              KIVO_DUMP(commandNumberR),
              KIVO_DUMP(macroWord3),
              KIVO_DUMP(limitForBaud),
              KIVO_DUMP(exitTime),
              KIVO_DUMP(wantsChat),
              KIVO_DUMP(errorFreeConnect),
              KIVO_DUMP(sysopNext),
              KIVO_DUMP(emsiSession),
              KIVO_DUMP(emsiText1),
              KIVO_DUMP(emsiText2),
              KIVO_DUMP(statusPage),
              KIVO_DUMP(ripGraphics),
          }};
}

RecordLayout configLayout() {
  using R = RaConfigImage;
  RecordLayout layout{"CONFIG.RA", R::size, false, {KIVO_DUMP_AS(configVersion, Show::Hex)}};
  auto& f = layout.fields;
  // Days count from 0, while the function keys further down count from 1; the printed indexes
  // follow the accessors.
  for (std::size_t day = 0; day < R::weekdays; ++day) f.push_back(KIVO_DUMP_AT(pagingStart, day));
  for (std::size_t day = 0; day < R::weekdays; ++day) f.push_back(KIVO_DUMP_AT(pagingEnd, day));
  f.insert(f.end(), {
                        KIVO_DUMP(textFilesDir),
                        KIVO_DUMP(messageBaseDir),
                        KIVO_DUMP(systemPath),
                        KIVO_DUMP(logPath),
                        KIVO_DUMP(directVideo),
                        KIVO_DUMP(snowCheck),
                        KIVO_DUMP(commandMacroAllowed),
                        KIVO_DUMP(statusForeground),
                        KIVO_DUMP(statusBackground),
                        KIVO_DUMP(chatMarkForeground),
                        KIVO_DUMP(chatMarkBackground),
                        KIVO_DUMP(perNodeFiles),
                        KIVO_DUMP(compactLog),
                    });
  for (std::size_t n = 1; n <= R::functionKeys; ++n)
    f.push_back(KIVO_DUMP_AT(sysopFunctionKeys, n));
  f.push_back(KIVO_DUMP(shellOption));
  f.push_back(KIVO_DUMP(activityDir));
  return layout;
}

RecordLayout modemLayout() {
  using R = ModemConfigImage;
  return {"MODEM.RA", R::size, false, {KIVO_DUMP(sendBreak), KIVO_DUMP(connectSuffix)}};
}

RecordLayout limitsLayout() {
  using R = LimitsRecord;
  // Here the file holds many records, so dumpRecords numbers them and repeats these fields for
  // each.
  RecordLayout layout{
      "LIMITS.RA", R::size, true, {KIVO_DUMP(securityLimit), KIVO_DUMP(dailyMinutes)}};
  for (std::size_t i = 0; i < R::speedCount; ++i)
    layout.fields.push_back(KIVO_DUMP_AT(speedValues, i));
  layout.fields.push_back(KIVO_DUMP(localValue));
  return layout;
}

RecordLayout userOnLayout() {
  using R = UserOnRecord;
  return {"USERON.BBS",
          R::size,
          true,
          {KIVO_DUMP(name), KIVO_DUMP(alias), KIVO_DUMP(line), KIVO_DUMP(city)}};
}

#undef KIVO_DUMP
#undef KIVO_DUMP_AS
#undef KIVO_DUMP_AT

std::string lowered(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Only printable ASCII is shown as it is; a byte such as 0x82 comes out as \x82, so control codes
// and high characters cannot disturb the terminal.
std::string quoted(const Text& text) {
  std::string out = "\"";
  for (const std::uint8_t c : text.bytes()) {
    if (c >= ascii::space && c < ascii::del) {
      out += static_cast<char>(c);
    } else {
      // Room for the backslash, the x, two digits and the terminating zero.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out + "\"";
}

// Any size other than 1 or 2 reads four bytes, so numeric fields must be 1, 2 or 4 bytes wide. The
// size comes from probe, which takes it from the accessor's type.
std::uint32_t unsignedAt(const std::uint8_t* at, std::size_t size) {
  switch (size) {
    case 1:
      return at[0];
    case 2:
      return loadLittleEndian<std::uint16_t>(at);
    default:
      return loadLittleEndian<std::uint32_t>(at);
  }
}

// Loading at the field's own signed width lets the widening to 32 bits carry the sign: the bytes
// FF FF give -1, where unsignedAt gives 65535.
std::int32_t signedAt(const std::uint8_t* at, std::size_t size) {
  switch (size) {
    case 1:
      return loadLittleEndian<std::int8_t>(at);
    case 2:
      return loadLittleEndian<std::int16_t>(at);
    default:
      return loadLittleEndian<std::int32_t>(at);
  }
}

}  // namespace

const std::vector<RecordLayout>& recordLayouts() {
  // Built on the first call and kept until the program ends, so the pointers layoutForFile hands
  // out stay valid.
  static const std::vector<RecordLayout> layouts = [] {
    std::vector<RecordLayout> all = {exitInfoLayout(), configLayout(), modemLayout(),
                                     limitsLayout(), userOnLayout()};
    // Fields are then listed in the order they have in the file; the stable sort keeps the written
    // order for equal offsets.
    for (RecordLayout& layout : all)
      std::stable_sort(layout.fields.begin(), layout.fields.end(),
                       [](const FieldInfo& a, const FieldInfo& b) { return a.offset < b.offset; });
    return all;
  }();
  return layouts;
}

const RecordLayout* layoutForFile(std::string_view fileName) {
  // Both separators count, so DOS and host paths work alike: in "C:\RA\exitinfo.bbs" the last one
  // is at 5, and the rest matches "EXITINFO.BBS" once both are lowered.
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string base =
      lowered(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  for (const RecordLayout& layout : recordLayouts())
    if (lowered(layout.fileName) == base) return &layout;
  // Callers must be ready for null, the answer for a file name without a layout.
  return nullptr;
}

// `record` must reach to the end of the field, including the length byte of a text. dumpRecords
// ensures this by passing a full-size record.
std::string formatField(const FieldInfo& field, std::span<const std::uint8_t> record) {
  const std::uint8_t* at = record.data() + field.offset;
  std::string value;
  switch (field.type) {
    case FieldType::Unsigned:
      value = std::to_string(unsignedAt(at, field.size));
      break;
    case FieldType::Signed:
      value = std::to_string(signedAt(at, field.size));
      break;
    case FieldType::Bits: {
      const std::uint32_t bits = unsignedAt(at, field.size);
      value = std::to_string(bits) + " (bits ";
      // Highest bit first. For one byte the count starts at 8 and the body sees 7 down to 0, so
      // the value 5 prints as "5 (bits 00000101)".
      for (std::size_t bit = 8 * field.size; bit-- > 0;) value += (bits >> bit) & 1 ? '1' : '0';
      value += ')';
      break;
    }
    case FieldType::Hex: {
      char hex[16];
      // Two digits per byte keep the leading zeros: 0x0200 in a two-byte field prints as "0x0200".
      // Four bytes need 11 characters with the prefix and the terminating zero, which fits.
      std::snprintf(hex, sizeof hex, "0x%0*X", static_cast<int>(2 * field.size),
                    static_cast<unsigned>(unsignedAt(at, field.size)));
      value = hex;
      break;
    }
    case FieldType::Text:
      // `at` is the length byte, and size is the capacity without it.
      value = quoted(loadText(at, field.size));
      break;
  }
  return field.name + " = " + value;
}

std::string dumpRecords(const RecordLayout& layout, std::span<const std::uint8_t> bytes) {
  std::string out;
  const std::size_t size = layout.recordSize;
  // Copies the part into a zeroed record of full size, so a short part still has every field and
  // bytes beyond the record are dropped.
  auto listRecord = [&](std::span<const std::uint8_t> part, const char* indent) {
    std::vector<std::uint8_t> record(size, 0);
    std::copy_n(part.begin(), std::min(part.size(), size), record.begin());
    for (const FieldInfo& field : layout.fields) out += indent + formatField(field, record) + "\n";
  };
  // For a single-record file, a wrong length only adds a note; the fields are listed regardless,
  // even for an empty file.
  if (!layout.manyRecords) {
    if (bytes.size() < size)
      out += "# the file has " + std::to_string(bytes.size()) + " of " + std::to_string(size) +
             " bytes; the rest is listed as zero\n";
    else if (bytes.size() > size)
      out += "# the file has " + std::to_string(bytes.size() - size) +
             " bytes after the record; they are not listed\n";
    listRecord(bytes, "");
    return out;
  }
  if (bytes.empty()) out += "# no records\n";
  // The last record may be cut short. With 10-byte records, 25 bytes give records at 0, 10 and 20,
  // and record 2 is noted as having 5 of 10 bytes.
  for (std::size_t start = 0, index = 0; start < bytes.size(); start += size, ++index) {
    const std::size_t length = std::min(size, bytes.size() - start);
    if (length < size)
      out += "# record " + std::to_string(index) + " has " + std::to_string(length) + " of " +
             std::to_string(size) + " bytes; the rest is listed as zero\n";
    out += "record " + std::to_string(index) + ":\n";
    listRecord(bytes.subspan(start, length), "  ");
  }
  return out;
}

}  // namespace kivo::nodefiles
