// The corvane command: everything it does lives in authoring/command.h.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "authoring/command.h"
#include "platform/process_tuning.h"

int main(int argc, char** argv) {
  corvane::TuneProcessMemory();
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = corvane::authoring::RunCommand(args, std::cout, std::cerr, isatty(STDERR_FILENO));
  std::cout.flush();
  return status;
}
