#pragma once
// The FOSSIL driver of the host: COM1 to COM8 (DX 0 to 7), each reaching its caller over the
// link its setting KIVO_COM1 ... KIVO_COM8 names. A port without a setting, with a setting
// that is not understood, or whose link cannot be opened, does not answer the init call.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/host/caller_link.h"
#include "platform/host/host_waiter.h"
#include "platform/host/session_recording.h"
#include "platform/platform.h"

namespace kivo::platform::host {

class HostFossilDriver : public FossilDriver {
 public:
  static constexpr std::size_t ports = 8;
  using Setting = std::function<const char*(const char* name)>;

  // `setting` reads a host setting (the environment by default). With a waiter, bytes from a
  // caller and a lost carrier end the door's wait at once.
  explicit HostFossilDriver(HostWaiter* waiter = nullptr, Setting setting = {});
  ~HostFossilDriver() override;
  HostFossilDriver(const HostFossilDriver&) = delete;
  HostFossilDriver& operator=(const HostFossilDriver&) = delete;

  void call(FossilRegisters& registers) override;
  std::size_t transmitRun(std::uint16_t port, std::span<const std::uint8_t> bytes) override;
  std::optional<WindowSize> windowSize(std::uint16_t port) override {
    CallerLink* open = link(port);
    return open != nullptr ? open->windowSize() : std::nullopt;
  }

  // The link of a port, once its init call opened it.
  CallerLink* link(std::size_t port) { return port < ports ? links_[port].get() : nullptr; }
  // What the door sends its callers also goes to `recording` from now on (null: no more).
  void record(SessionRecording* recording) { recording_ = recording; }
  // A setting names the caller on the door's standard input: the sysop's terminal is not it.
  bool callerOnStdio() const;

 private:
  CallerLink* openPort(std::size_t port);
  [[gnu::noinline]] void otherCall(FossilRegisters& registers, std::size_t port,
                                   std::uint8_t function, CallerLink* link);

  HostWaiter* waiter_;
  Setting setting_;
  SessionRecording* recording_ = nullptr;
  std::array<std::unique_ptr<CallerLink>, ports> links_;
};

}  // namespace kivo::platform::host
