#include "authoring/pdf_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

extern char** environ;

namespace corvane::authoring {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with ".pdf" in place of the extension of its last component, as
// LibreOffice names what it converts.
std::string PdfPathOf(const std::string& document) {
  size_t slash = document.rfind('/');
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = document.rfind('.');
  if (dot == std::string::npos || dot <= start) dot = document.size();
  return document.substr(0, dot) + ".pdf";
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? path : (cwd / path).string();
}

// A file: URL for LibreOffice's -env: option, every byte but the unreserved
// ones and '/' percent-encoded.
std::string FileUrl(const std::string& absolute_path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absolute_path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// A folder made for one conversion, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& pattern) {
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
    error_ = errno;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

std::string TempRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

struct RunResult {
  int spawn_error = 0;  // errno of a program that could not be started
  int status = 0;       // waitpid's status otherwise
};

// Runs `argv` (argv[0] looked up on PATH) with no shell, its standard input
// /dev/null and its standard output and error the file `log`, and waits for it.
RunResult Run(const std::vector<std::string>& argv, const std::string& log) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  RunResult result;
  pid_t pid = 0;
  result.spawn_error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result.spawn_error != 0) return result;
  while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

std::string LastLine(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  }
  if (last.size() > 200) last = last.substr(0, 200) + "...";
  return last;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended";
}

// Moves `from` to `to`, replacing an older `to` whole: a rename, or across file
// systems a copy into a temporary file beside `to` renamed over it. Returns why
// it failed, or "".
std::string MoveFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return "";
  if (errno != EXDEV) return std::strerror(errno);
  std::string temp = FolderOf(to) + "/." + BaseName(to) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  temp = name.data();
  std::string error;
  {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    while (error.empty() && in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      for (ssize_t done = 0, n = in.gcount(); error.empty() && done < n;) {
        ssize_t wrote = write(fd, buffer.data() + done, static_cast<size_t>(n - done));
        if (wrote < 0 && errno != EINTR) error = std::strerror(errno);
        if (wrote > 0) done += wrote;
      }
    }
    if (error.empty() && in.bad()) error = "cannot read " + from;
  }
  // mkstemp's file is private; the PDF gets the mode LibreOffice gave it.
  struct stat st;
  if (error.empty() && stat(from.c_str(), &st) != 0) error = std::strerror(errno);
  if (error.empty() && fchmod(fd, st.st_mode & 0777) != 0) error = std::strerror(errno);
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && std::rename(temp.c_str(), to.c_str()) != 0) error = std::strerror(errno);
  if (!error.empty()) unlink(temp.c_str());
  return error;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PdfOutcome ConvertToPdf(const std::vector<std::string>& documents,
                        const std::vector<std::string>& inputs, const std::string& program) {
  PdfOutcome outcome;
  if (documents.empty()) return outcome;

  std::vector<struct stat> input_ids;
  for (const std::string& input : inputs) {
    struct stat st;
    if (stat(input.c_str(), &st) == 0) input_ids.push_back(st);
  }

  // Documents by folder, in first-seen order: one conversion per folder, which
  // is one for a whole merge, whose documents all lie beside the template.
  std::vector<std::string> folders;
  std::map<std::string, std::vector<size_t>> by_folder;
  for (size_t i = 0; i < documents.size(); ++i) {
    std::string folder = FolderOf(documents[i]);
    if (by_folder.find(folder) == by_folder.end()) folders.push_back(folder);
    by_folder[folder].push_back(i);
  }

  std::vector<bool> done(documents.size(), false);
  std::string failure;
  for (const std::string& folder : folders) {
    const std::vector<size_t>& group = by_folder[folder];
    TempFolder profile(TempRoot() + "/corvane-office-XXXXXX");
    if (!profile.made()) {
      failure =
          "cannot make a temporary folder in " + TempRoot() + ": " + std::strerror(profile.error());
      break;
    }
    // LibreOffice writes nothing into an --outdir whose real path holds a ';',
    // and the documents' folder is the user's to name: the PDFs are written
    // into the profile's folder and moved beside the documents.
    const std::string outdir = Absolute(profile.path()) + "/pdf";
    if (mkdir(outdir.c_str(), 0700) != 0) {
      failure = "cannot write PDFs: cannot make a folder in " + profile.path() + ": " +
                std::strerror(errno);
      break;
    }
    std::vector<std::string> argv{
        program,         "-env:UserInstallation=" + FileUrl(Absolute(profile.path())),
        "--headless",    "--norestore",
        "--nolockcheck", "--convert-to",
        "pdf",           "--outdir",
        outdir};
    for (size_t i : group) argv.push_back(Absolute(documents[i]));
    const std::string log = profile.path() + "/output.log";
    RunResult run = Run(argv, log);
    if (run.spawn_error == ENOENT) {
      failure = "cannot write PDFs: " + program +
                " (LibreOffice) is not installed or not on the PATH; on Debian: apt-get "
                "install libreoffice-writer-nogui";
      break;
    }
    if (run.spawn_error != 0) {
      failure = "cannot write PDFs: cannot run " + program + ": " + std::strerror(run.spawn_error);
      break;
    }
    size_t missing = 0;
    std::string first_missing;
    for (size_t i : group) {
      std::string target = PdfPathOf(documents[i]);
      std::string staged = outdir + "/" + BaseName(target);
      struct stat st;
      bool made = stat(staged.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
      if (made && stat(target.c_str(), &st) == 0) {
        for (const struct stat& id : input_ids) {
          if (SameFile(st, id)) {
            failure = "cannot write PDFs: " + target + " is one of the merge's inputs";
            made = false;
          }
        }
      }
      if (made) {
        std::string reason = MoveFile(staged, target);
        if (reason.empty()) {
          done[i] = true;
        } else {
          failure = "cannot write PDFs: cannot write " + target + ": " + reason;
        }
      } else if (missing++ == 0) {
        first_missing = documents[i];
      }
    }
    if (missing > 0 && failure.empty()) {
      std::string said = LastLine(log);
      failure = "cannot write PDFs: LibreOffice made no PDF of " + std::to_string(missing) +
                " of " + std::to_string(group.size()) + " documents (the first: " + first_missing +
                "); " + program + " " + Describe(run.status) +
                (said.empty() ? std::string() : ": " + said);
    }
    if (!failure.empty()) break;
  }
  for (size_t i = 0; i < documents.size(); ++i) {
    if (done[i]) outcome.written.push_back(PdfPathOf(documents[i]));
  }
  outcome.error = failure;
  return outcome;
}

std::string PdfPathFor(const std::string& document) { return PdfPathOf(document); }
std::string OfficeFolderUrl(const std::string& folder) { return FileUrl(Absolute(folder)); }
std::string ReplaceFileWith(const std::string& from, const std::string& to) {
  return MoveFile(from, to);
}
std::string LastLineOf(const std::string& log) { return LastLine(log); }
std::string DescribeExit(int status) { return Describe(status); }

LineRecorder::int_type LineRecorder::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize LineRecorder::xsputn(const char* s, std::streamsize n) {
  target_.write(s, n);
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] == '\n') {
      lines_.push_back(std::move(partial_));
      partial_.clear();
    } else {
      partial_ += s[i];
    }
  }
  return n;
}

int LineRecorder::sync() {
  target_.flush();
  return target_ ? 0 : -1;
}

}  // namespace corvane::authoring
