#pragma once
// The system's text value: at most 255 bytes of code page 437, like the length-prefixed
// strings of the BBS's files. Appending past 255 bytes cuts, so "at most N characters"
// rules fall out of ordinary string building.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace kivo {

class Text {
 public:
  static constexpr std::size_t maxLength = 255;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Text() = default;
  // Copies move only the characters in use: texts are passed by value on the output path.
  Text(const Text& other) : length_(other.length_) {
    std::memcpy(chars_.data(), other.chars_.data(), length_);
  }
  Text& operator=(const Text& other) {
    length_ = other.length_;
    std::memmove(chars_.data(), other.chars_.data(), length_);
    return *this;
  }
  Text(const char* chars) : Text(std::string_view(chars)) {}  // NOLINT: texts are written inline
  Text(std::string_view chars);                               // NOLINT
  static Text ofBytes(std::span<const std::uint8_t> bytes);
  static Text ofChar(std::uint8_t ch);

  std::size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  const std::uint8_t* data() const { return chars_.data(); }
  std::span<const std::uint8_t> bytes() const { return {chars_.data(), length_}; }
  std::string_view view() const { return {reinterpret_cast<const char*>(chars_.data()), length_}; }
  std::string str() const { return std::string(view()); }

  // 0-based; reading past the end gives byte 0.
  std::uint8_t operator[](std::size_t index) const {
    return index < length_ ? chars_[index] : std::uint8_t{0};
  }
  std::uint8_t& at(std::size_t index) { return chars_[index]; }

  Text& operator+=(const Text& other);
  Text& operator+=(std::uint8_t ch);
  Text& operator+=(char ch) { return *this += static_cast<std::uint8_t>(ch); }
  friend Text operator+(Text left, const Text& right) { return left += right; }

  // Sets the length, cut at 255; new bytes are zero.
  void resize(std::size_t length);
  Text left(std::size_t count) const;
  Text mid(std::size_t position, std::size_t count = maxLength) const;
  void erase(std::size_t position, std::size_t count = maxLength);
  void insert(std::size_t position, const Text& other);
  std::size_t find(const Text& needle, std::size_t from = 0) const;
  std::size_t find(std::uint8_t ch, std::size_t from = 0) const;

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) {
    return a.view() <=> b.view();
  }

 private:
  std::uint8_t length_ = 0;
  // Only the first length_ bytes have a meaning; the rest is never read.
  std::array<std::uint8_t, maxLength> chars_;
};

}  // namespace kivo
