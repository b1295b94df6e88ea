#include "core/program_end.h"

namespace kivo {

namespace {

// Unwinds to runProgram; nothing else in the kit catches it.
struct ProgramStop {
  int exitCode;
};

ExitProcedure exitProcedure = nullptr;
std::optional<FatalError> fatalError;

}  // namespace

void halt(int exitCode) {
  fatalError.reset();
  throw ProgramStop{exitCode};
}

void runtimeError(int errorCode, ErrorLocation location) {
  fatalError = FatalError{errorCode, location};
  throw ProgramStop{errorCode};
}

std::optional<FatalError> endingOnFatalError() {
  return fatalError;
}

void setExitProcedure(ExitProcedure procedure) {
  exitProcedure = procedure;
}

int runProgram(void (*body)()) {
  int exitCode = 0;
  fatalError.reset();
  try {
    body();
  } catch (const ProgramStop& stop) {
    exitCode = stop.exitCode;
  }
  // The exit procedure runs once; a stop inside it ends it at that point with its own code.
  if (ExitProcedure procedure = exitProcedure) {
    exitProcedure = nullptr;
    try {
      procedure();
    } catch (const ProgramStop& stop) {
      exitCode = stop.exitCode;
    }
  }
  fatalError.reset();
  return exitCode;
}

}  // namespace kivo
