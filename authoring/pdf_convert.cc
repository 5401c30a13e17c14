#include "authoring/pdf_convert.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unordered_set>

extern char** environ;

namespace corvane::authoring {

namespace {

namespace fs = std::filesystem;

// How long a process waiting for work lets documents gather while the run is
// still saving them, so that one start of LibreOffice serves several.
constexpr auto kGatherTime = std::chrono::milliseconds(300);
// LibreOffice 7.4 converts the first 246 documents named on its command line
// and stops there, saying nothing and exiting with status 0: a run is given
// fewer.
constexpr size_t kMaxDocumentsPerRun = 200;
// How often a running conversion is looked at for the PDFs it finished.
constexpr long kPollNanoseconds = 100 * 1000 * 1000;

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempRootDir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

bool NonEmptyFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

// One LibreOffice process at a time, with its own profile, on its own thread.
class PdfConverter::Worker {
 public:
  explicit Worker(PdfConverter* owner) : owner_(owner) {}
  ~Worker() {
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

  void Run() {
    std::vector<Item> batch;
    while (owner_->TakeBatch(&batch)) Convert(batch);
  }

 private:
  void Convert(const std::vector<Item>& batch);
  void Fail(const Item& item, const std::string& error);
  // Moves the staged PDF of `item` beside its document.
  void Place(const Item& item, const std::string& staged);

  PdfConverter* owner_;
  std::string folder_;  // profile and staging folder, made on first use
};

void PdfConverter::Worker::Fail(const Item& item, const std::string& error) {
  PdfConversion c;
  c.index = item.index;
  c.error = error;
  owner_->Report(std::move(c));
}

void PdfConverter::Worker::Place(const Item& item, const std::string& staged) {
  PdfConversion c;
  c.index = item.index;
  std::string target = PdfPathFor(owner_->DocumentAt(item.index));
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    for (const auto& [device, inode] : owner_->input_ids_) {
      if (device == st.st_dev && inode == st.st_ino) {
        c.error = "cannot write PDFs: " + target + " is one of the merge's inputs";
        owner_->Report(std::move(c));
        return;
      }
    }
  }
  std::string reason = ReplaceFileWith(staged, target);
  if (reason.empty()) {
    c.ok = true;
  } else {
    c.error = "cannot write PDFs: cannot write " + target + ": " + reason;
  }
  owner_->Report(std::move(c));
}

void PdfConverter::Worker::Convert(const std::vector<Item>& batch) {
  if (folder_.empty()) {
    std::string pattern = TempRootDir() + "/corvane-office-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
      std::string error = "cannot write PDFs: cannot make a temporary folder in " + TempRootDir() +
                          ": " + std::strerror(errno);
      for (const Item& item : batch) Fail(item, error);
      return;
    }
    folder_ = fs::absolute(name.data()).string();
  }
  // LibreOffice writes nothing into an --outdir whose path holds a ';', and
  // the documents' folder is the user's to name: PDFs are staged here first.
  const std::string outdir = folder_ + "/pdf";
  std::error_code ec;
  fs::remove_all(outdir, ec);
  fs::create_directory(outdir, ec);
  const std::string& program = owner_->options_.program;
  std::vector<std::string> argv{
      program,         "-env:UserInstallation=" + OfficeFolderUrl(folder_ + "/profile"),
      "--headless",    "--norestore",
      "--nolockcheck", "--convert-to",
      "pdf",           "--outdir",
      outdir};
  std::vector<std::string> staged;
  for (const Item& item : batch) {
    const std::string document = owner_->DocumentAt(item.index);
    argv.push_back(fs::absolute(document, ec).string());
    staged.push_back(outdir + "/" + BaseNameOf(PdfPathFor(document)));
  }
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const std::string log = folder_ + "/output.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  int spawn_error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    std::string error =
        spawn_error == ENOENT
            ? "cannot write PDFs: " + program +
                  " (LibreOffice) is not installed or not on the PATH; on Debian: apt-get "
                  "install libreoffice-writer-nogui"
            : "cannot write PDFs: cannot run " + program + ": " + std::strerror(spawn_error);
    owner_->Stop(error);
    for (const Item& item : batch) Fail(item, error);
    return;
  }

  // LibreOffice converts its documents in the order given: a PDF is complete
  // once the PDF of a later document has appeared, and is moved into place
  // then, while the process goes on.
  size_t next = 0;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) break;
    size_t last_seen = next;
    for (size_t i = next; i < batch.size(); ++i) {
      if (NonEmptyFile(staged[i])) last_seen = i;
    }
    for (; next < last_seen; ++next) {
      if (NonEmptyFile(staged[next])) {
        Place(batch[next], staged[next]);
      } else {
        staged[next].clear();  // no PDF: decided below, once the process ended
      }
    }
    timespec pause{0, kPollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  std::string said;
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i >= next && NonEmptyFile(staged[i])) {
      Place(batch[i], staged[i]);
      continue;
    }
    if (i >= next || staged[i].empty()) {
      // A batch stops where LibreOffice crashes: what it did not reach, and
      // what it could not convert, is tried once more on its own.
      if (!batch[i].alone && batch.size() > 1) {
        owner_->Retry(batch[i]);
        continue;
      }
      if (said.empty()) said = LastLineOf(log);
      Fail(batch[i], "cannot write PDFs: LibreOffice made no PDF of " +
                         owner_->DocumentAt(batch[i].index) + "; " + program + " " +
                         DescribeExit(status) + (said.empty() ? std::string() : ": " + said));
    }
  }
  fs::remove_all(outdir, ec);
}

int PdfConverter::ProcessesFor(int jobs) {
  if (jobs > 0) return jobs;
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

PdfConverter::PdfConverter(PdfConverterOptions options) : options_(std::move(options)) {
  if (options_.max_batch == 0) options_.max_batch = 1;
  for (const std::string& input : options_.inputs) {
    struct stat st;
    if (stat(input.c_str(), &st) == 0) input_ids_.emplace_back(st.st_dev, st.st_ino);
  }
  const int processes = ProcessesFor(options_.processes);
  for (int i = 0; i < processes; ++i) workers_.push_back(std::make_unique<Worker>(this));
  for (auto& worker : workers_) threads_.emplace_back([w = worker.get()] { w->Run(); });
}

PdfConverter::~PdfConverter() { Finish(); }

std::string PdfConverter::DocumentAt(size_t index) {
  std::lock_guard<std::mutex> lock(mu_);
  return documents_[index];
}

void PdfConverter::Add(const std::string& document) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  PdfConversion c;
  c.index = documents_.size();
  c.document = document;
  c.pdf = PdfPathFor(document);
  documents_.push_back(document);
  done_.push_back(std::move(c));
  queue_.push_back({documents_.size() - 1, false});
  ++progress_.added;
  wake_.notify_one();
}

void PdfConverter::Retry(const Item& item) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_front({item.index, true});
  wake_.notify_one();
}

void PdfConverter::Stop(const std::string& error) {
  std::lock_guard<std::mutex> lock(mu_);
  if (fatal_.empty()) fatal_ = error;
  wake_.notify_all();
}

bool PdfConverter::TakeBatch(std::vector<Item>* batch) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!batch->empty()) --busy_;
  batch->clear();
  for (;;) {
    if (!fatal_.empty() && !queue_.empty()) {
      // LibreOffice cannot run: every document waiting fails with that reason.
      std::deque<Item> left;
      left.swap(queue_);
      std::string error = fatal_;
      lock.unlock();
      for (const Item& item : left) {
        PdfConversion c;
        c.index = item.index;
        c.error = error;
        Report(std::move(c));
      }
      lock.lock();
      continue;
    }
    if (!queue_.empty()) {
      if (!closed_ && queue_.size() < options_.max_batch) {
        wake_.wait_for(lock, kGatherTime);
        if (queue_.empty()) continue;
      }
      break;
    }
    if (closed_) return false;
    wake_.wait(lock);
  }
  // An even share of what waits among the processes that wait for work: a
  // start of LibreOffice costs seconds, so each takes its share in one go.
  // A share larger than one run may take is cut into equal runs.
  const size_t idle = std::max<size_t>(1, workers_.size() - busy_);
  const size_t cap = std::max<size_t>(1, std::min(options_.max_batch, kMaxDocumentsPerRun));
  size_t want = (queue_.size() + idle - 1) / idle;
  if (want > cap) {
    size_t runs = (want + cap - 1) / cap;
    want = (want + runs - 1) / runs;
  }
  // LibreOffice names a PDF after its document's name alone: two documents of
  // one name (from two folders) go to different batches.
  std::unordered_set<std::string> names;
  for (auto it = queue_.begin(); it != queue_.end() && batch->size() < want;) {
    if (it->alone) {
      if (batch->empty()) {
        batch->push_back(*it);
        queue_.erase(it);
      }
      break;
    }
    if (!names.insert(BaseNameOf(PdfPathFor(documents_[it->index]))).second) {
      ++it;
      continue;
    }
    batch->push_back(*it);
    it = queue_.erase(it);
  }
  ++busy_;
  return true;
}

void PdfConverter::Report(PdfConversion conversion) {
  std::lock_guard<std::mutex> report_lock(report_mu_);
  PdfProgress progress;
  PdfConversion copy;
  {
    std::lock_guard<std::mutex> lock(mu_);
    PdfConversion& slot = done_[conversion.index];
    slot.ok = conversion.ok;
    slot.error = conversion.error;
    if (conversion.ok) {
      ++progress_.converted;
    } else {
      ++progress_.failed;
    }
    progress = progress_;
    copy = slot;
  }
  if (options_.on_conversion) options_.on_conversion(copy, progress);
}

PdfOutcome PdfConverter::Finish() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    wake_.notify_all();
  }
  for (std::thread& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
  workers_.clear();
  PdfOutcome outcome;
  size_t failed = 0;
  for (const PdfConversion& c : done_) {
    if (c.ok) {
      outcome.written.push_back(c.pdf);
    } else if (failed++ == 0) {
      outcome.error = c.error;
    }
  }
  if (failed > 1) {
    outcome.error += " (" + std::to_string(failed) + " of " + std::to_string(done_.size()) +
                     " documents have no PDF)";
  }
  return outcome;
}

}  // namespace corvane::authoring
