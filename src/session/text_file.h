#pragma once
// Reading a DOS text file byte by byte through 128-byte blocks, the way text-file reads of the
// door's files see it: the end-of-file mark (^Z) ends the file, and a read that fails ends the
// program (or, where that is no error, the file).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/program_end.h"
#include "core/text.h"
#include "util/dos_file.h"

namespace kivo {

class TextFileReader {
 public:
  static constexpr int endOfFile = -1;

  TextFileReader(DosFile& file, ErrorLocation readSite) : file_(file), readSite_(readSite) {}
  // For a file whose failed read is no error: the file ends there.
  explicit TextFileReader(DosFile& file) : file_(file) {}

  // The next byte without taking it; endOfFile at the end of the file or at its mark.
  int peek();
  int get();
  bool atEnd() { return peek() == endOfFile; }
  // The rest of the current line; the first `room` characters are kept, the line end is taken.
  Text readLine(std::size_t room = Text::maxLength);
  // Takes everything up to and including the next line end.
  void skipLine();

 private:
  DosFile& file_;
  std::optional<ErrorLocation> readSite_;
  std::array<std::uint8_t, 128> buffer_{};
  std::size_t position_ = 0;
  std::size_t end_ = 0;
  bool exhausted_ = false;
};

}  // namespace kivo
