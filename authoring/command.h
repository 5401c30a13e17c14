// The corvane command line: `merge`, `fields`, `paths`, `check`, `--help`,
// `--version`. cli/main.cc hands its arguments and streams to RunCommand.
#ifndef CORVANE_AUTHORING_COMMAND_H_
#define CORVANE_AUTHORING_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace corvane::authoring {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitReported = 1;  // the merge raised an event; check found a problem
inline constexpr int kExitUsage = 2;
// merge --json: the data or the template did not load, so nothing was merged.
inline constexpr int kExitNotLoaded = 3;

// Runs the command `args` (without the program name). Results go to `out`,
// errors and the progress line to `err`; the progress line is drawn only when
// `err_is_terminal`. Returns the exit status. Runs on the calling thread and
// sets its language when --lang is given.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool err_is_terminal);

// The --help text.
std::string HelpText();

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_COMMAND_H_
