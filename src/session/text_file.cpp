#include "session/text_file.h"

#include "platform/ascii.h"
#include "platform/dos_error.h"

namespace kivo {

int TextFileReader::peek() {
  if (position_ == end_ && !exhausted_) {
    position_ = 0;
    if (readSite_) {
      end_ = file_.readOrFail(buffer_, *readSite_);
    } else if (file_.read(buffer_, end_) != dos::ok) {
      end_ = 0;
    }
    exhausted_ = end_ == 0;
  }
  if (position_ == end_) return endOfFile;
  // The mark stays where it is, so every later read sees the end as well.
  if (buffer_[position_] == ascii::endOfFileMark) return endOfFile;
  return buffer_[position_];
}

int TextFileReader::get() {
  const int ch = peek();
  if (ch != endOfFile) ++position_;
  return ch;
}

Text TextFileReader::readLine(std::size_t room) {
  Text line;
  for (int ch = peek(); ch != endOfFile && ch != ascii::cr && ch != ascii::lf; ch = peek()) {
    if (line.length() < room) line += static_cast<std::uint8_t>(ch);
    get();
  }
  skipLine();
  return line;
}

// CR LF, a lone CR and a lone LF (files written on the host) all end a line.
void TextFileReader::skipLine() {
  for (int ch = get(); ch != endOfFile; ch = get()) {
    if (ch == ascii::lf) return;
    if (ch == ascii::cr) {
      if (peek() == ascii::lf) get();
      return;
    }
  }
}

}  // namespace kivo
