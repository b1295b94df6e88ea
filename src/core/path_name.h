#pragma once
// A DOS path as the door keeps and builds it: directories and file names of the host, held
// whole. A Linux node directory may run past the 255 bytes of a text; a path that goes into a
// field of the BBS's files or into a message becomes a text there, with that text's room.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/text.h"

namespace kivo {

class PathName {
 public:
  PathName() = default;
  PathName(const Text& text) : chars_(text.view()) {}  // NOLINT: texts name paths as well
  PathName(const char* chars) : chars_(chars) {}       // NOLINT: paths are written inline
  explicit PathName(std::string chars) : chars_(std::move(chars)) {}
  explicit PathName(std::string_view chars) : chars_(chars) {}

  std::size_t length() const { return chars_.size(); }
  bool empty() const { return chars_.empty(); }
  const std::string& str() const { return chars_; }
  std::string_view view() const { return chars_; }
  // 0-based; reading past the end gives byte 0, as a text does.
  std::uint8_t operator[](std::size_t index) const {
    return index < chars_.size() ? static_cast<std::uint8_t>(chars_[index]) : std::uint8_t{0};
  }

  PathName& operator+=(const PathName& other) {
    chars_ += other.chars_;
    return *this;
  }
  PathName& operator+=(char ch) {
    chars_ += ch;
    return *this;
  }
  friend PathName operator+(PathName left, const PathName& right) { return left += right; }

  friend bool operator==(const PathName& a, const PathName& b) = default;

 private:
  std::string chars_;
};

}  // namespace kivo
