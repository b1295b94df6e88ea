#pragma once
// Field-by-field listings of the BBS's record files. Every layout is a table of the fields by
// the names the door uses; the offsets and sizes in it are taken from the kit's own record
// accessors when the table is built, so a listing cannot disagree with what the door reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::nodefiles {

enum class FieldType {
  Unsigned,  // little-endian number of `size` bytes
  Signed,
  Bits,  // a byte of flags, shown as a number and its eight bits
  Hex,   // a number shown in hexadecimal (versions)
  Text,  // length byte + characters; `size` is the room
};

struct FieldInfo {
  std::string name;
  std::size_t offset = 0;
  FieldType type = FieldType::Unsigned;
  std::size_t size = 0;  // bytes of a number, room of a text
};

struct RecordLayout {
  std::string fileName;  // as the BBS writes it, e.g. "EXITINFO.BBS"
  std::size_t recordSize = 0;
  bool manyRecords = false;  // a file of records (LIMITS.RA) rather than one image
  std::vector<FieldInfo> fields;
};

const std::vector<RecordLayout>& recordLayouts();

// The layout for a file name or path (its last component, letter case ignored), or nullptr.
const RecordLayout* layoutForFile(std::string_view fileName);

// "name = value": numbers in decimal, texts in double quotes with printable ASCII as it is and
// every other byte as \xNN.
std::string formatField(const FieldInfo& field, std::span<const std::uint8_t> record);

// Every field of every record in `bytes`, one per line; records of a file of records are headed
// "record N:" with their fields indented. A short last record is listed as if padded with zeros
// after a note line starting with "#".
std::string dumpRecords(const RecordLayout& layout, std::span<const std::uint8_t> bytes);

}  // namespace kivo::nodefiles
