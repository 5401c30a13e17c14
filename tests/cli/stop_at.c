// Loaded into the command under test (LD_PRELOAD) by the kill tests: stops the
// process at a point of a save the test names, so that the test kills it exactly
// there instead of at a guessed moment. The command itself knows nothing of it.
//
//   CORVANE_STOP_AT=FUNCTION:N    stop just before the Nth call of FUNCTION
//   CORVANE_STOP_AT=+FUNCTION:N   stop just after it returned
//
// FUNCTION is rename or linkat, the calls that make a saved document visible.
// The process stops itself with SIGSTOP (every thread with it); the test sees
// the stop through waitpid(WUNTRACED) and sends SIGKILL.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static atomic_long rename_calls;
static atomic_long linkat_calls;

static void StopAt(const char* function, long call, int after) {
  const char* at = getenv("CORVANE_STOP_AT");
  if (at == NULL) return;
  if (*at == '+') {
    if (!after) return;
    ++at;
  } else if (after) {
    return;
  }
  size_t length = strlen(function);
  if (strncmp(at, function, length) != 0 || at[length] != ':') return;
  if (strtol(at + length + 1, NULL, 10) == call) raise(SIGSTOP);
}

static void* Next(const char* name) {
  void* next = dlsym(RTLD_NEXT, name);
  if (next == NULL) {
    fprintf(stderr, "stop_at: no %s after this library\n", name);
    abort();
  }
  return next;
}

int rename(const char* from, const char* to) {
  static int (*next)(const char*, const char*);
  if (next == NULL) next = (int (*)(const char*, const char*))Next("rename");
  long call = ++rename_calls;
  StopAt("rename", call, 0);
  int result = next(from, to);
  StopAt("rename", call, 1);
  return result;
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  static int (*next)(int, const char*, int, const char*, int);
  if (next == NULL) next = (int (*)(int, const char*, int, const char*, int))Next("linkat");
  long call = ++linkat_calls;
  StopAt("linkat", call, 0);
  int result = next(from_dir, from, to_dir, to, flags);
  StopAt("linkat", call, 1);
  return result;
}
