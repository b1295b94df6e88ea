#pragma once
// The ANSI art every benchmark shows: the repository's test art (KIVO_BENCH_ART names another
// folder), each file up to its end-of-file mark, after which comes its SAUCE record.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ascii.h"

inline std::vector<std::string> benchArt() {
  std::vector<std::string> art;
  const char* chosen = std::getenv("KIVO_BENCH_ART");
  const std::filesystem::path folder = chosen != nullptr
                                           ? std::filesystem::path(chosen)
                                           : std::filesystem::path(KIVO_TESTDATA) / "art";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ans") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    art.push_back(bytes.substr(0, bytes.find(static_cast<char>(kivo::ascii::endOfFileMark))));
  }
  return art;
}
