#pragma once
// Record files of the BBS are byte images read by offset: little-endian numbers and
// length-prefixed texts. Bytes that no field names survive a read/write round trip.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/text.h"

namespace kivo {

template <class T>
T loadLittleEndian(const std::uint8_t* at) {
  static_assert(std::is_integral_v<T>);
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value =
        static_cast<std::make_unsigned_t<T>>(value | (std::make_unsigned_t<T>(at[i]) << (8 * i)));
  return static_cast<T>(value);
}

template <class T>
void storeLittleEndian(std::uint8_t* at, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// A length-prefixed text of `room` characters; a stored length above the room reads as the room.
inline Text loadText(const std::uint8_t* at, std::size_t room) {
  const std::size_t length = at[0] < room ? at[0] : room;
  return Text::ofBytes({at + 1, length});
}

// Stores at most `room` characters; the bytes after the text keep what they held.
inline void storeText(std::uint8_t* at, std::size_t room, const Text& text) {
  const std::size_t length = text.length() < room ? text.length() : room;
  at[0] = static_cast<std::uint8_t>(length);
  std::memcpy(at + 1, text.data(), length);
}

// A named number field of a record, read and written in place.
template <class T>
class FieldRef {
 public:
  explicit FieldRef(std::uint8_t* at) : at_(at) {}
  FieldRef(const FieldRef&) = default;
  operator T() const { return loadLittleEndian<T>(at_); }  // NOLINT: reads like the field
  // One field given another copies the value: `a.x() = b.x()` must not just repoint a temporary.
  FieldRef& operator=(const FieldRef& other) { return *this = T(other); }
  FieldRef& operator=(T value) {
    storeLittleEndian(at_, value);
    return *this;
  }
  FieldRef& operator+=(T delta) { return *this = static_cast<T>(T(*this) + delta); }
  FieldRef& operator-=(T delta) { return *this = static_cast<T>(T(*this) - delta); }

 private:
  std::uint8_t* at_;
};

// A named text field of a record, read and written in place.
class TextFieldRef {
 public:
  TextFieldRef(std::uint8_t* at, std::size_t room) : at_(at), room_(room) {}
  TextFieldRef(const TextFieldRef&) = default;
  // One field given another copies the text, cut to this field's room.
  TextFieldRef& operator=(const TextFieldRef& other) { return *this = other.value(); }
  operator Text() const { return loadText(at_, room_); }  // NOLINT: reads like the field
  Text value() const { return loadText(at_, room_); }
  TextFieldRef& operator=(const Text& text) {
    storeText(at_, room_, text);
    return *this;
  }

 private:
  std::uint8_t* at_;
  std::size_t room_;
};

template <std::size_t N>
struct ByteImage {
  static constexpr std::size_t size = N;
  std::array<std::uint8_t, N> bytes{};

  void clear() { bytes.fill(0); }
  friend bool operator==(const ByteImage&, const ByteImage&) = default;
};

}  // namespace kivo

// Field accessors of a record image: `record.minutesLeft()` reads, `record.minutesLeft() = 5`
// writes in place.
#define KIVO_FIELD(Type, name, offset)                              \
  ::kivo::FieldRef<Type> name() {                                   \
    return ::kivo::FieldRef<Type>(bytes.data() + (offset));         \
  }                                                                 \
  Type name() const {                                               \
    return ::kivo::loadLittleEndian<Type>(bytes.data() + (offset)); \
  }

#define KIVO_TEXT_FIELD(name, offset, room)                   \
  ::kivo::TextFieldRef name() {                               \
    return {bytes.data() + (offset), (room)};                 \
  }                                                           \
  ::kivo::Text name() const {                                 \
    return ::kivo::loadText(bytes.data() + (offset), (room)); \
  }
