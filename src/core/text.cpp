/*
 * Builds, joins and cuts texts, keeping the length at 255 or less by dropping what does not fit.
 * Every substring comes from mid, which left and insert rely on. Bytes past length_ hold nothing
 * defined, so growing a text has to write them first.
 */
#include "core/text.h"

#include <algorithm>
#include <cstring>

namespace kivo {

Text::Text(std::string_view chars) {
  length_ = static_cast<std::uint8_t>(std::min(chars.size(), maxLength));
  std::memcpy(chars_.data(), chars.data(), length_);
}

Text Text::ofBytes(std::span<const std::uint8_t> bytes) {
  return Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Text Text::ofChar(std::uint8_t ch) {
  Text text;
  text += ch;
  return text;
}

Text& Text::operator+=(const Text& other) {
  // With 200 characters held and 100 to add, room is 55: the result has 255 and the last 45 are
  // dropped.
  const std::size_t room = maxLength - length_;
  const std::size_t count = std::min(room, other.length());
  std::memmove(chars_.data() + length_, other.data(), count);
  length_ = static_cast<std::uint8_t>(length_ + count);
  return *this;
}

Text& Text::operator+=(std::uint8_t ch) {
  if (length_ < maxLength) chars_[length_++] = ch;
  return *this;
}

void Text::resize(std::size_t length) {
  length = std::min(length, maxLength);
  for (std::size_t i = length_; i < length; ++i) chars_[i] = 0;
  length_ = static_cast<std::uint8_t>(length);
}

Text Text::left(std::size_t count) const {
  return mid(0, count);
}

Text Text::mid(std::size_t position, std::size_t count) const {
  if (position >= length_) return {};
  return ofBytes({chars_.data() + position, std::min(count, length_ - position)});
}

void Text::erase(std::size_t position, std::size_t count) {
  if (position >= length_) return;
  count = std::min(count, length_ - position);
  // The tail slides down over the gap and may overlap itself: erasing 2 at position 1 of "abcdef"
  // moves the 3 bytes "def".
  std::memmove(chars_.data() + position, chars_.data() + position + count,
               length_ - position - count);
  length_ = static_cast<std::uint8_t>(length_ - count);
}

void Text::insert(std::size_t position, const Text& other) {
  position = std::min<std::size_t>(position, length_);
  // Built apart from *this, so `other` may be this very text; past 255 the end of the old text is
  // cut first.
  Text result = left(position);
  result += other;
  result += mid(position);
  *this = result;
}

std::size_t Text::find(const Text& needle, std::size_t from) const {
  const std::size_t at = view().find(needle.view(), from);
  return at == std::string_view::npos ? npos : at;
}

std::size_t Text::find(std::uint8_t ch, std::size_t from) const {
  const std::size_t at = view().find(static_cast<char>(ch), from);
  return at == std::string_view::npos ? npos : at;
}

}  // namespace kivo
