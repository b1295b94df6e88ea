#pragma once
// The caller's modem through the FOSSIL driver. Every operation is inert without a port.

#include <cstdint>
#include <optional>
#include <span>

#include "core/text.h"
#include "platform/platform.h"

namespace kivo {

namespace fossilFunction = platform::fossilFunction;
namespace fossilStatus = platform::fossilStatus;

using platform::fossilSignature;

void setComPort(std::uint16_t port);
void fossilInit();
void fossilDeinit();
std::uint16_t portStatus();
void sendChar(std::uint8_t ch);
// sendChar for each byte in turn.
void sendBytes(std::span<const std::uint8_t> bytes);
void sendString(const Text& text);
std::uint8_t receiveChar();
bool remoteCharWaiting();
bool carrierPresent();
// Waits, 30 seconds at most, until the output has gone out or carrier is gone. `between`,
// when given, runs between status reads; its true ends the wait.
void waitOutputDrained(bool (*between)() = nullptr);
void purgeOutput();
void setDtr(bool raise);
// The caller's window as its program last reported it on the line, when it did.
std::optional<platform::WindowSize> callerWindowSize();

}  // namespace kivo
