/*
 * Names fields at fixed byte offsets inside raw record images, so a record is read or written as
 * one block and bytes without a name keep their values. Non-const indexed accessors refer into the
 * image, while the const ones return a loaded value. The offsets and sizes are the file format: a
 * changed one makes the code read or write the wrong bytes.
 */
#pragma once
// The Remote Access files the kit reads: CONFIG.RA, MODEM.RA, LIMITS.RA and USERON.BBS.

#include "core/byte_image.h"

namespace kivo {

struct RaConfigImage : ByteImage<6331> {
  static constexpr std::size_t weekdays = 7;
  static constexpr std::size_t functionKeys = 10;

  KIVO_FIELD(std::uint16_t, configVersion, 0)
  // Paging hours per weekday, Sunday = 0.
  TextFieldRef pagingStart(std::size_t day) { return {bytes.data() + 595 + 6 * day, 5}; }
  // Six bytes per day, one more than the text's room. `day` must stay below weekdays: 7 would give
  // 595 + 42 = 637, where pagingEnd starts.
  Text pagingStart(std::size_t day) const { return loadText(bytes.data() + 595 + 6 * day, 5); }
  TextFieldRef pagingEnd(std::size_t day) { return {bytes.data() + 637 + 6 * day, 5}; }
  Text pagingEnd(std::size_t day) const { return loadText(bytes.data() + 637 + 6 * day, 5); }
  KIVO_TEXT_FIELD(textFilesDir, 812, 60)
  KIVO_TEXT_FIELD(messageBaseDir, 995, 60)
  KIVO_TEXT_FIELD(systemPath, 1056, 60)
  KIVO_TEXT_FIELD(logPath, 1410, 60)
  KIVO_FIELD(std::uint8_t, directVideo, 1475)
  KIVO_FIELD(std::uint8_t, snowCheck, 1476)
  KIVO_FIELD(std::uint8_t, commandMacroAllowed, 1496)
  KIVO_FIELD(std::uint8_t, statusForeground, 1524)
  KIVO_FIELD(std::uint8_t, statusBackground, 1525)
  KIVO_FIELD(std::uint8_t, chatMarkForeground, 1528)
  KIVO_FIELD(std::uint8_t, chatMarkBackground, 1529)
  KIVO_FIELD(std::uint8_t, perNodeFiles, 1538)
  KIVO_FIELD(std::uint8_t, compactLog, 1547)
  // The sysop's Alt-Fn command, n = 1 to 10.
  TextFieldRef sysopFunctionKeys(std::size_t n) { return {bytes.data() + 1552 + 61 * (n - 1), 60}; }
  // Counted from 1, unlike the weekdays: key 1 is at 1552 and key 10 at 1552 + 61 * 9 = 2101.
  Text sysopFunctionKeys(std::size_t n) const {
    return loadText(bytes.data() + 1552 + 61 * (n - 1), 60);
  }
  KIVO_FIELD(std::uint8_t, shellOption, 3026)
  KIVO_TEXT_FIELD(activityDir, 3027, 60)
};

struct ModemConfigImage : ByteImage<1159> {
  KIVO_FIELD(std::uint8_t, sendBreak, 10)
  KIVO_TEXT_FIELD(connectSuffix, 843, 60)
};

// Records follow one another in the file, and setSecurityLevel steps through them by this size.
struct LimitsRecord : ByteImage<80> {
  // One more than the speeds table in limitForSpeed; change both together.
  static constexpr std::size_t speedCount = 11;
  KIVO_FIELD(std::uint16_t, securityLimit, 0)
  KIVO_FIELD(std::uint16_t, dailyMinutes, 2)
  // One value per connect speed: 300, 1200, 2400, 4800, 7200, 9600, 12000, 14400, 16800,
  // 19200, and any other speed.
  FieldRef<std::uint16_t> speedValues(std::size_t i) {
    // Index 10, the last, lies at 4 + 20 = 24, right before localValue at 26.
    return FieldRef<std::uint16_t>(bytes.data() + 4 + 2 * i);
  }
  std::uint16_t speedValues(std::size_t i) const {
    return loadLittleEndian<std::uint16_t>(bytes.data() + 4 + 2 * i);
  }
  KIVO_FIELD(std::uint16_t, localValue, 26)
};

// writeUserOnRecord puts back the whole record, so it must start from the one that was read or the
// unnamed bytes would be lost.
struct UserOnRecord : ByteImage<214> {
  KIVO_TEXT_FIELD(name, 0, 35)
  KIVO_TEXT_FIELD(alias, 36, 35)
  KIVO_FIELD(std::uint8_t, line, 72)
  KIVO_TEXT_FIELD(city, 75, 25)
};

}  // namespace kivo
