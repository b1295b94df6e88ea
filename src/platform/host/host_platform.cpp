/*
 * Builds the door's host services into one object and takes them down in a fixed order. The
 * services share one waiter and one text screen; environment settings read at construction decide
 * whether a watch server and a recording join them. Flushing the recording and naming the watch
 * socket happen in hooks that the waiter runs before it blocks, so a hook has to be removed before
 * the object it uses is freed. shutdown does this, then closes the terminal, and writes the
 * remaining messages to standard error after that.
 */
#include "platform/host/host_platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host_clock.h"
#include "platform/host/host_environment.h"
#include "platform/host/host_files.h"
#include "platform/host/host_fossil.h"
#include "platform/host/host_processes.h"
#include "platform/host/host_signals.h"
#include "platform/host/host_terminal.h"
#include "platform/host/host_waiter.h"
#include "platform/host/link_setting.h"
#include "platform/host/message_lines.h"
#include "platform/host/screen_dump.h"
#include "platform/host/session_recording.h"
#include "platform/host/watch_server.h"
#include "platform/text_screen.h"

namespace kivo::platform::host {

namespace {

const char* setting(const char* name) {
  return std::getenv(name);
}

// How the caller of `port` is reached, as the sysop's board names it.
std::string linkKindOf(int port) {
  // A local session has port -1 and ends here. Port 0 reads KIVO_COM1: the number in the name is
  // one higher than the port.
  if (port < 0 || port >= static_cast<int>(HostFossilDriver::ports)) return "local";
  const char* value = setting(("KIVO_COM" + std::to_string(port + 1)).c_str());
  const auto link = value != nullptr ? parseLinkSetting(value) : std::nullopt;
  if (!link) return "local";
  // Telnet is tested before the kind, so a telnet link over TCP is named telnet, not tcp.
  if (link->telnet) return "telnet";
  switch (link->kind) {
    case LinkSetting::Kind::stdio:
      return "stdio";
    case LinkSetting::Kind::fd:
      return "fd";
    case LinkSetting::Kind::tcp:
      return "tcp";
    case LinkSetting::Kind::tty:
      return "serial";
  }
  return "local";
}

bool sameFile(int a, int b) {
  struct stat first {
  }, second{};
  // Device and inode together name a file, so two descriptors joined by 2>&1 compare equal. A
  // failed fstat counts as different.
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// Standard error takes the door's messages unless it is the very terminal the screen is shown
// on (that shows them again after exit) or the caller's line.
bool messagesToStandardError(const HostTerminal& terminal, bool callerOnStdio) {
  struct stat info {};
  if (fstat(STDERR_FILENO, &info) != 0 || terminal.showsOn(STDERR_FILENO)) return false;
  return !callerOnStdio ||
         (!sameFile(STDERR_FILENO, STDIN_FILENO) && !sameFile(STDERR_FILENO, STDOUT_FILENO));
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

// KIVO_RECORD_MAX: a count of bytes; anything else is the default.
std::size_t recordingLimit() {
  const char* value = setting("KIVO_RECORD_MAX");
  // strtoull would skip leading blanks and accept a minus sign, turning -1 into a huge limit;
  // asking for a digit first sends both to the default.
  if (value == nullptr || *value < '0' || *value > '9') return SessionRecording::defaultLimit;
  char* end = nullptr;
  errno = 0;
  const unsigned long long limit = std::strtoull(value, &end, 10);
  // A value such as 10k stops at the k, and one too large sets errno, which is why errno is
  // cleared first; both give the default.
  if (errno != 0 || *end != 0) return SessionRecording::defaultLimit;
  return static_cast<std::size_t>(limit);
}

// KIVO_RECORD_INPUT=1: what the caller typed is recorded too.
bool recordsInput() {
  const char* value = setting("KIVO_RECORD_INPUT");
  return value != nullptr && std::string(value) == "1";
}

class LinuxPlatform : public HostPlatform {
 public:
  LinuxPlatform()
      : clock_(waiter_),
        signals_(&waiter_),
        fossil_(&waiter_),
        terminal_(screen_, &waiter_, setting("KIVO_SCREEN"),
                  fossil_.callerOnStdio() ? STDIN_FILENO : -1),
        environment_([this](const std::string& path) { return files_->dosPathOf(path); }),
        files_(makeHostFileSystem()),
        processes_(&terminal_, *files_) {
    screen_.onBell = [this] { terminal_.bell(); };
    if (const char* watch = setting("KIVO_WATCH"); watch != nullptr && *watch != 0) {
      std::string error;
      watch_ = WatchServer::open(
          watch, screen_, waiter_,
          [this](std::span<const std::uint8_t> keys) { terminal_.injectKeys(keys); }, error);
      // Standard error, never standard output: that may be the caller's line.
      if (!watch_) std::fprintf(stderr, "kivo: KIVO_WATCH: %s\n", error.c_str());
    }
    if (const char* record = setting("KIVO_RECORD"); record != nullptr && *record != 0) {
      std::string error;
      recording_ = SessionRecording::open({record, recordingLimit(), program_invocation_short_name,
                                           std::time(nullptr), recordsInput()},
                                          error);
      if (recording_) {
        fossil_.record(recording_.get());
        recording_->rowsFrom([this] {
          return screen_.windowTop() == 1 ? screen_.windowBottom() : TextScreen::rows;
        });
        waiter_.addBeforeBlocking(recording_.get(), [this] { recording_->flush(); });
      } else {
        std::fprintf(stderr, "kivo: KIVO_RECORD: %s\n", error.c_str());
      }
    }
  }
  ~LinuxPlatform() override { endRecording(); }

  FileSystem& files() override { return *files_; }
  Clock& clock() override { return clock_; }
  TextScreen& screen() override { return screen_; }
  Keyboard& keyboard() override { return terminal_; }
  FossilDriver& fossil() override { return fossil_; }
  Environment& environment() override { return environment_; }
  ProcessSignals& signals() override { return signals_; }
  Speaker& speaker() override { return terminal_; }
  // A child program blocks the door: what the door queued for the caller goes out first.
  ProcessRunner& processes() override {
    waiter_.beforeBlocking();
    return processes_;
  }

  InputMark inputMark() override {
    return {HostWaiter::inputEvents(), clock_.biosTicks(), terminal_.lookDue()};
  }
  // The terminal's looks are how the sysop's keys come in: read as in a full mark.
  InputMark inputMarkWithoutTheTick(const InputMark& last) override {
    // With the tick copied from last, the BIOS clock moving on makes no difference between the two
    // marks; input events and looks still do.
    return {HostWaiter::inputEvents(), last.ticks, terminal_.lookDue()};
  }

  void localOnlyText(std::span<const std::uint8_t> bytes) override {
    if (messagesGoToStandardError()) writeAll(STDERR_FILENO, messages_.take(bytes));
  }

  void callerTyped(std::uint8_t key) override {
    if (recording_) recording_->typed(key);
  }

  void nameWatchedNode(std::function<int()> nodeNumber) override {
    nodeNumber_ = std::move(nodeNumber);
    if (recording_) recording_->nodeFrom([this] { return nodeNumber_(); });
    if (!watch_) return;
    waiter_.addBeforeBlocking(&nodeNumber_, [this] {
      if (const int node = nodeNumber_(); node > 0) watch_->nameNode(node);
    });
  }

  void describeWatchedSession(std::function<WatchedSession()> session) override {
    if (!watch_) return;
    watch_->setStatusSource([session = std::move(session)] {
      // session is asked once per status, so the fields taken from it belong to the same moment.
      const WatchedSession now = session();
      return watch::Status{now.started,
                           now.wantsChat,
                           now.minutesLeft,
                           now.idleSeconds,
                           now.userName,
                           now.handle,
                           program_invocation_short_name,
                           linkKindOf(now.port)};
    });
  }

  void shutdown() override {
    // Once the terminal is closed, showsOn is false for every descriptor, so a first answer asked
    // for later could send the messages to the sysop's own screen.
    const bool toStandardError = messagesGoToStandardError();  // while the screen is shown
    if (watch_) {
      // The hook uses watch_ without a null check, so it has to go before the reset.
      waiter_.removeBeforeBlocking(&nodeNumber_);
      watch_->publish();  // the watchers' last view is the screen the door ends with
      watch_.reset();
    }
    endRecording();
    // The last frame is drawn before the terminal closes. screen_ lives on in memory, so the dump
    // can still read it afterwards.
    terminal_.refresh();
    terminal_.shutdown(true);
    if (const char* dump = setting("KIVO_SCREEN_DUMP"); dump != nullptr && *dump != 0)
      writeScreenDump(screen_, dump);
    if (toStandardError) writeAll(STDERR_FILENO, messages_.finish());
    if (const char* counts = setting("KIVO_FILE_COUNTS");
        counts != nullptr && std::string_view(counts) == "1") {
      const DirectoryCache::Counts cache = files_->directoryCacheCounts();
      std::fprintf(stderr, "kivo: directory cache: %llu hits, %llu misses\n",
                   static_cast<unsigned long long>(cache.hits),
                   static_cast<unsigned long long>(cache.misses));
    }
  }

 private:
  // The driver and the waiter both refer to the recording, so each lets go of it before finish and
  // reset. A second call returns at once, which lets shutdown and the destructor share it.
  void endRecording() {
    if (!recording_) return;
    fossil_.record(nullptr);
    waiter_.removeBeforeBlocking(recording_.get());
    recording_->finish();
    recording_.reset();
  }
  // Asked when the first message comes or the door ends, not at its start.
  bool messagesGoToStandardError() {
    if (!messagesToStandardError_)
      messagesToStandardError_ = messagesToStandardError(terminal_, fossil_.callerOnStdio());
    return *messagesToStandardError_;
  }

  // Declaration order is construction order. waiter_ comes first because later members are given
  // it; signals_ precedes terminal_, which leaves SIGINT, SIGTERM and SIGHUP alone only if they no
  // longer have their default action; files_ precedes processes_, which keeps a reference to it.
  // environment_ gets a lambda that looks files_ up when called. Destruction runs the other way
  // round.
  HostWaiter waiter_;
  HostClock clock_;
  HostSignals signals_;
  TextScreen screen_;
  HostFossilDriver fossil_;
  HostTerminal terminal_;
  HostEnvironment environment_;
  std::unique_ptr<HostFileSystem> files_;
  HostProcessRunner processes_;
  std::unique_ptr<WatchServer> watch_;
  std::unique_ptr<SessionRecording> recording_;
  std::function<int()> nodeNumber_;
  // Empty until first asked; the answer then holds even after the terminal has closed.
  std::optional<bool> messagesToStandardError_;
  MessageLines messages_;
};

}  // namespace

// Construction already opens the terminal and installs process-wide signal handlers, so only one
// platform may exist at a time.
std::unique_ptr<HostPlatform> HostPlatform::create() {
  return std::make_unique<LinuxPlatform>();
}

}  // namespace kivo::platform::host
