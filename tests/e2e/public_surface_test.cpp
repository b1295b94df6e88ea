// What a door that includes only <kivo/kivo.h> can name: the public calls compile, the kit's
// insides do not, and neither does a format string that does not fit its arguments. Compiled
// with the project's own compiler against the source tree, as the gauge door is.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/installed_kit.h"

namespace kivo::testing {
namespace {

// Answers the compiler's exit status for a door's source, with its messages in `messages`.
int compileDoor(const std::string& body, std::string& messages) {
  // Every call works in its own temporary directory, so the fixed names door.cpp and compile.log
  // can't collide between the many compiles one test runs.
  TempDirectory work;
  const std::string source = work.path() + "/door.cpp";
  std::ofstream(source) << "#include <kivo/kivo.h>\n" << body << "\n";
  const std::string log = work.path() + "/compile.log";
  // With -fsyntax-only nothing is linked or run, so a declaration is enough for a call to pass.
  // -Werror turns a mere warning into a failing status. The kit's src directory is on the include
  // path as well, so what a door can name depends on what kivo.h pulls in, not on which headers
  // can be found.
  const int status = runCommand(
      std::string("'") + KIVO_CXX_COMPILER + "' -std=c++20 -fsyntax-only -Wall -Werror -I'" +
          KIVO_SOURCE_DIR + "/src' -I'" + KIVO_SOURCE_DIR + "/include' '" + source + "'",
      log);
  messages = readHostFile(log);
  return status;
}

TEST(PublicSurface, ADoorCompilesWithThePublicCalls) {
  // The door is only compiled, so the order of its calls doesn't matter. It must not contain a
  // closing parenthesis directly followed by a double quote, which would end the raw string early.
  const std::string door = R"(
void door() {
  kivo::startProgram();
  kivo::startSession();
  const kivo::Caller caller = kivo::caller();
  kivo::print("{} ({}) from {} has {} minutes", caller.name(), caller.handle(),
              caller.location(), caller.minutesLeft());
  if (caller.terminal() != kivo::Terminal::plain && !caller.local()) kivo::setForeground(14);
  caller.setSecurityLevel(static_cast<std::uint16_t>(caller.securityLevel() + 1));
  caller.setMinutesLeft(10);
  kivo::writeLine(std::string(300, '-'));
  kivo::writeLine(kivo::intToStr(caller.node()) + kivo::Text(" ") + kivo::promptText(1));
  kivo::lockStatusPage(true);
  kivo::enableSysopHotKeys(false);
  kivo::showStatusPage(8);
  kivo::setActivity("In my door");
  kivo::logLine("MY DOOR started");
  kivo::showDisplayFile("MYDOOR", {}, 0);
  kivo::write(kivo::literalText(caller.name()));
  kivo::delayMonitored(100);
  if (kivo::pollInput()) kivo::flushInput();
  const kivo::Text line = kivo::editLine({.maxLength = 20});
  if (kivo::menuKey("YN") == 'Y') kivo::runCommand("DIR");
  kivo::DosFile file;
  if (file.openForAppend("MYDOOR.TXT") != kivo::dos::ok) kivo::runtimeError(2, {0x8000, 1});
  kivo::TextFileReader reader(file);
  kivo::moveCursor(1, 1);
  kivo::clearScreen();
  kivo::halt(line.empty() ? 0 : 1);
}
int main() {
  auto host = kivo::platform::host::HostPlatform::create();
  kivo::platform::install(host.get());
  const int exitCode = kivo::runProgram(door);
  host->shutdown();
  return exitCode;
})";
  std::string messages;
  EXPECT_EQ(compileDoor(door, messages), 0) << messages;
}

TEST(PublicSurface, TheKitsInsidesAreNotDeclaredToADoor) {
  // Each call is compiled alone, because in a shared source one undeclared name would fail the
  // compile and hide another that had become visible. A new entry needs arguments that fit the
  // real function: a wrong argument list also fails, even when the name is declared.
  for (const char* inside : {"kivo::openPort()",
                             "kivo::exitHandler()",
                             "kivo::initialiseKit()",
                             "kivo::countTicks()",
                             "kivo::nothingCameSinceTheLastLook()",
                             "kivo::monitorSession()",
                             "kivo::adjustTime(1)",
                             "kivo::state.exitInfo.userName()",
                             "kivo::resetSessionState()",
                             "kivo::fossilInit()",
                             "kivo::sendString(\"x\")",
                             "kivo::carrierPresent()",
                             "kivo::standardOutput()",
                             "kivo::bindLocalConsoleStreams()",
                             "kivo::readRaConfig()",
                             "kivo::findUserOnRecord()",
                             "kivo::sendAttribute()",
                             "kivo::refreshLiveFields()",
                             "kivo::readPagingMode()",
                             "kivo::setSecurityLevel(10)"}) {
    std::string messages;
    EXPECT_NE(compileDoor(std::string("void door() { ") + inside + "; }", messages), 0)
        << inside << " is declared to a door";
    // A status other than 0 could also mean that the compiler never started, so its output must
    // report an error too.
    EXPECT_NE(messages.find("error"), std::string::npos) << inside << ": " << messages;
  }
}

TEST(PublicSurface, AFormatStringThatDoesNotFitItsArgumentsFailsToCompile) {
  // In order: one argument too few, one too many, an unclosed brace, a stray closing brace, a
  // format specification, and a numbered placeholder. Unlike std::format, which ignores surplus
  // arguments, the kit has to refuse the second.
  for (const char* call :
       {R"(kivo::print("{} and {}", 1))", R"(kivo::print("{}", 1, 2))", R"(kivo::print("{", 1))",
        R"(kivo::print("}", 1))", R"(kivo::print("{:>x}", 1))", R"(kivo::printLine("{0}", 1))"}) {
    std::string messages;
    EXPECT_NE(compileDoor(std::string("void door() { ") + call + "; }", messages), 0) << call;
    // The failure must come from the kit's own format check, not from some unrelated error. The
    // compiler's output has to contain this identifier, so renaming it in the kit means changing
    // it here.
    EXPECT_NE(messages.find("formatStringDoesNotFitItsArguments"), std::string::npos)
        << call << ": " << messages;
  }
}

}  // namespace
}  // namespace kivo::testing
