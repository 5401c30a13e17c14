// The corvane command: everything it does lives in authoring/command.h.
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
  // What a command printed is part of its result (the saved paths, a report): if
  // it could not all be written, say so and fail, as other tools do.
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    int error = errno;
    std::cerr << "corvane: cannot write to standard output: "
              << (error != 0 ? std::strerror(error) : "write error") << '\n';
    return status == 0 ? 1 : status;
  }
  return status;
}
