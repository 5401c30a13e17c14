#include "tests/support/docx_reader.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

extern char** environ;

namespace corvane::test {

namespace {

// Long enough for the largest document the tests read on a loaded machine; a
// reader past it is taken as hung.
constexpr int kAnswerMilliseconds = 60000;

std::string ExitDescription(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "stopped";
}

// The one reader process of this test executable. Its pipes are close-on-exec,
// so the commands the tests run do not hold them open.
class Reader {
 public:
  ~Reader() { (void)Stop(); }

  // The reply to `args`: false, with `error` set, when the reader could not
  // be started or did not answer; it is then stopped.
  bool Ask(const std::vector<std::string>& args, int& status, std::string& out,
           std::string& error) {
    if (pid_ > 0 && owner_ != getpid()) (void)Stop();
    if (pid_ < 0 && !Start(error)) return false;
    std::string request = std::to_string(args.size()) + "\n";
    for (const std::string& arg : args) request += std::to_string(arg.size()) + "\n" + arg;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
    std::string header;
    if (!Write(request, error) || !ReadLine(header, deadline, error)) {
      Fail(error);
      return false;
    }
    size_t length = 0;
    if (sscanf(header.c_str(), "%d %zu", &status, &length) != 2) {
      error = "gave a reply this client does not understand: " + header;
      Fail(error);
      return false;
    }
    out.clear();
    if (!Read(out, length, deadline, error)) {
      Fail(error);
      return false;
    }
    return true;
  }

 private:
  bool Start(std::string& error) {
    int requests[2], replies[2];
    if (pipe2(requests, O_CLOEXEC) != 0) {
      error = "cannot make a pipe";
      return false;
    }
    if (pipe2(replies, O_CLOEXEC) != 0) {
      close(requests[0]);
      close(requests[1]);
      error = "cannot make a pipe";
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, requests[0], 0);
    posix_spawn_file_actions_adddup2(&actions, replies[1], 1);
    std::string python = PythonInterpreter();
    std::string script = CORVANE_DOCX_FILES;
    std::string serve = "--serve";
    char* argv[] = {python.data(), script.data(), serve.data(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(requests[0]);
    close(replies[1]);
    if (rc != 0) {
      close(requests[1]);
      close(replies[0]);
      error = "cannot run " + python + ": " + strerror(rc);
      return false;
    }
    pid_ = pid;
    owner_ = getpid();
    to_ = requests[1];
    from_ = replies[0];
    buffered_.clear();
    return true;
  }

  // Writes without letting a dead reader's SIGPIPE end the test executable:
  // the signal is blocked on this thread and taken back if it came.
  bool Write(const std::string& data, std::string& error) {
    sigset_t pipe_signal, old;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
      ssize_t n = write(to_, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        error = std::string("stopped taking requests: ") + strerror(errno);
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (!ok) {
      timespec none = {0, 0};
      while (sigtimedwait(&pipe_signal, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
  }

  // Fills buffered_ from the reader until it holds `size` bytes.
  bool Fill(size_t size, std::chrono::steady_clock::time_point deadline, std::string& error) {
    char chunk[65536];
    while (buffered_.size() < size) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd p = {from_, POLLIN, 0};
      int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        error = "gave no answer in " + std::to_string(kAnswerMilliseconds / 1000) + " s";
        return false;
      }
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = "ended before it answered";
        return false;
      }
      buffered_.append(chunk, static_cast<size_t>(n));
    }
    return true;
  }

  bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline,
                std::string& error) {
    size_t end;
    while ((end = buffered_.find('\n')) == std::string::npos) {
      if (!Fill(buffered_.size() + 1, deadline, error)) return false;
    }
    line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    return true;
  }

  bool Read(std::string& out, size_t size, std::chrono::steady_clock::time_point deadline,
            std::string& error) {
    if (!Fill(size, deadline, error)) return false;
    out = buffered_.substr(0, size);
    buffered_.erase(0, size);
    return true;
  }

  // Stops a reader that failed and says how it ended.
  void Fail(std::string& error) { error += " (the reader " + Stop() + ")"; }

  // Closing the requests ends a healthy reader; one that does not end within a
  // second is killed. Returns how it ended. A forked child of the test
  // executable only closes its copies of the pipes: the reader is its parent's.
  std::string Stop() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    to_ = from_ = -1;
    if (pid_ <= 0 || owner_ != getpid()) return "was not running";
    pid_t pid = pid_;
    pid_ = -1;
    int status = 0;
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        return ExitDescription(status) + "; its errors, if any, are above";
      }
      timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return "was killed";
  }

  pid_t pid_ = -1;
  pid_t owner_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffered_;
};

std::mutex reader_mutex;
Reader reader;

std::string Described(const std::vector<std::string>& args) {
  std::string out = "docx_files.py";
  for (const std::string& arg : args) out += " " + arg;
  return out;
}

}  // namespace

const char* PythonInterpreter() { return CORVANE_PYTHON; }

std::string ReadDocument(const std::vector<std::string>& args) {
  std::lock_guard<std::mutex> lock(reader_mutex);
  int status = 0;
  std::string out, error;
  if (!reader.Ask(args, status, out, error)) {
    ADD_FAILURE() << "the document reader (" << PythonInterpreter() << " " << CORVANE_DOCX_FILES
                  << " --serve) " << error << ", asked for: " << Described(args);
    return std::string();
  }
  EXPECT_EQ(status, 0) << Described(args) << "\n" << out;
  return out;
}

}  // namespace corvane::test
