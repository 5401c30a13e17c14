// Saving under faults: a full disk, short writes and failing syncs, links and
// renames at each step of both ways of saving leave the target as it was and
// nothing beside it; temporary files of saves that died are removed by the next
// save into their folder, and nothing else is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "platform/automation/error.h"
#include "platform/word/atomic_file.h"
#include "platform/word/package.h"
#include "platform/word/word_errors.h"
#include "tests/support/docx_builder.h"
#include "tests/support/faulty_files.h"
#include "tests/support/test_files.h"

namespace corvane::word {
namespace {

namespace fs = std::filesystem;
using test::FaultyFiles;

using test::Listing;
using test::ReadFile;
using test::WriteFile;

// A process id no process has any more.
long DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

std::string Temporary(const std::string& target, const std::string& host, long pid,
                      const std::string& unique = "abc123") {
  return "." + target + "." + host + "." + std::to_string(pid) + "." + unique +
         zip::kTemporarySuffix;
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : dir_(test::MakeTempDir("save")) {
    test::WriteTemplate(dir_ + "/t.dotx", test::Para(test::TextRun("saved")));
    package_ = TemplatePackage::Open(dir_ + "/t.dotx");
    fs::create_directory(dir_ + "/out");
    PackageWriter writer;
    package_->SaveDocument(kMain, dir_ + "/expected.doc", writer);
    expected_ = ReadFile(dir_ + "/expected.doc");
    fs::remove(dir_ + "/expected.doc");
  }

  // Saves into out/ through `files`; the error, or none.
  std::optional<Error> Save(FaultyFiles& files, const std::string& name) {
    PackageWriter writer(&files);
    try {
      package_->SaveDocument(kMain, dir_ + "/out/" + name, writer);
      return std::nullopt;
    } catch (const Error& e) {
      return e;
    }
  }

  static constexpr char kMain[] = "<w:document xmlns:w=\"urn:w\"><w:body/></w:document>";
  std::string dir_;
  std::shared_ptr<const TemplatePackage> package_;
  std::string expected_;
};

struct Fault {
  const char* name;
  std::function<void(FaultyFiles&)> inject;
  const char* reason;  // in the error's description
};

// Each fault stops the save, which says why and leaves the target as it was:
// absent, or holding its old bytes.
void ExpectRefused(const std::function<std::optional<Error>(FaultyFiles&)>& save,
                   const Fault& fault, const std::string& target, const char* old) {
  SCOPED_TRACE(fault.name);
  FaultyFiles files;
  fault.inject(files);
  std::optional<Error> error = save(files);
  ASSERT_TRUE(error.has_value()) << "saved";
  EXPECT_EQ(error->number(), kErrSaveFailed);
  EXPECT_NE(error->description().find("Cannot save \"" + target + "\""), std::string::npos)
      << error->description();
  EXPECT_NE(error->description().find(fault.reason), std::string::npos) << error->description();
  if (old) {
    EXPECT_TRUE(ReadFile(target) == old) << "the target changed";
  } else {
    EXPECT_FALSE(fs::exists(target));
  }
  EXPECT_EQ(
      Listing(fs::path(target).parent_path()),
      old ? std::vector<std::string>{fs::path(target).filename()} : std::vector<std::string>{});
  EXPECT_EQ(files.OpenDescriptors(), 0);
}

TEST_F(SaveTest, FaultsAtEachStepLeaveTheTargetAsItWas) {
  auto fail = [](const char* operation, int nth, int err) {
    return [=](FaultyFiles& f) { f.plan().FailAt(operation, nth, err); };
  };
  auto named = [](std::function<void(FaultyFiles&)> then) {
    return [=](FaultyFiles& f) {
      f.plan().FailAt("File.OpenUnnamed", 1, EOPNOTSUPP);
      then(f);
    };
  };
  const Fault unnamed_faults[] = {
      {"disk full at the first write", fail("File.Write", 1, ENOSPC), "the disk is full"},
      {"a short write, then the disk full",
       [](FaultyFiles& f) {
         f.ShortWriteAt(1, 100);
         f.plan().FailAt("File.Write", 2, ENOSPC);
       },
       "the disk is full"},
      {"quota at the write", fail("File.Write", 1, EDQUOT), "the disk is full"},
      {"a write that takes nothing", [](FaultyFiles& f) { f.ShortWriteAt(1, 0); },
       "the disk is full"},
      {"disk full at the sync", fail("File.Sync", 1, ENOSPC), "the disk is full"},
      {"I/O error at the sync", fail("File.Sync", 1, EIO), "writing failed (Input/output error)"},
      {"disk full at the link", fail("File.Link", 1, ENOSPC), "the disk is full"},
      {"no room for the unnamed file", fail("File.OpenUnnamed", 1, ENOSPC), "the disk is full"},
      // The named way, where the file system cannot make unnamed files.
      {"named: disk full at the create", named(fail("File.CreateNew", 1, ENOSPC)),
       "the disk is full"},
      {"named: disk full at the write", named(fail("File.Write", 1, ENOSPC)), "the disk is full"},
      {"named: short write, then the disk full", named([](FaultyFiles& f) {
         f.ShortWriteAt(1, 10);
         f.plan().FailAt("File.Write", 2, ENOSPC);
       }),
       "the disk is full"},
      {"named: disk full at the sync", named(fail("File.Sync", 1, ENOSPC)), "the disk is full"},
      {"named: error at the close", named(fail("File.Close", 1, EIO)), "Input/output error"},
      {"named: rename refused", named(fail("File.Rename", 1, EIO)), "Input/output error"},
  };
  for (const char* old : {static_cast<const char*>(nullptr), "old bytes"}) {
    SCOPED_TRACE(old ? "over an existing file" : "new name");
    const std::string target = dir_ + "/out/Out1.doc";
    fs::remove(target);
    if (old) WriteFile(target, old);
    for (const Fault& fault : unnamed_faults) {
      ExpectRefused([&](FaultyFiles& files) { return Save(files, "Out1.doc"); }, fault, target,
                    old);
    }
  }
  // Over an existing file, the unnamed file is linked beside it and renamed
  // over it: the link's second call and the rename fail too.
  const std::string target = dir_ + "/out/Out1.doc";
  WriteFile(target, "old bytes");
  const Fault replace_faults[] = {
      {"disk full at the temporary link", fail("File.Link", 2, ENOSPC), "the disk is full"},
      {"rename refused", fail("File.Rename", 1, EIO), "writing failed (Input/output error)"},
  };
  for (const Fault& fault : replace_faults) {
    ExpectRefused([&](FaultyFiles& files) { return Save(files, "Out1.doc"); }, fault, target,
                  "old bytes");
  }
}

TEST_F(SaveTest, ShortWritesStillGiveTheWholeDocument) {
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary file");
    FaultyFiles again;
    if (!unnamed) again.plan().FailAt("File.OpenUnnamed", 1, EOPNOTSUPP);
    again.ShortWriteAt(1, 1);
    again.ShortWriteAt(2, 7);
    again.ShortWriteAt(3, 1000);
    ASSERT_FALSE(Save(again, "short.doc").has_value());
    EXPECT_GE(again.plan().Calls("File.Write"), 4);
    EXPECT_EQ(ReadFile(dir_ + "/out/short.doc"), expected_);
    // The data is synced before the file gets its name.
    const std::vector<std::string>& trace = again.plan().Trace();
    auto sync = std::find(trace.begin(), trace.end(), "File.Sync");
    auto named = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
      return line.rfind("File.Link(", 0) == 0 || line.rfind("File.Rename(", 0) == 0;
    });
    EXPECT_TRUE(sync != trace.end() && sync < named);
    EXPECT_EQ(Listing(dir_ + "/out"), std::vector<std::string>{"short.doc"});
    fs::remove(dir_ + "/out/short.doc");
    EXPECT_EQ(again.OpenDescriptors(), 0);
  }
}

TEST_F(SaveTest, TemporaryNamesTellTheirOwner) {
  const std::string name = zip::TemporaryName("/srv/out/Letter 1.doc");
  ASSERT_EQ(name.rfind("/srv/out/.Letter 1.doc.", 0), 0u) << name;
  std::string host;
  long pid = 0;
  ASSERT_TRUE(zip::ParseTemporaryName(name.substr(9), &host, &pid)) << name;
  EXPECT_EQ(host, zip::TemporaryHost());
  EXPECT_EQ(pid, static_cast<long>(getpid()));
  EXPECT_NE(zip::TemporaryName("a.doc"), zip::TemporaryName("a.doc"));
  // Long names are cut, and still parse.
  const std::string long_name = zip::TemporaryName(std::string(300, 'x') + ".doc");
  EXPECT_LT(long_name.size(), 255u);
  EXPECT_TRUE(zip::ParseTemporaryName(long_name.substr(2), &host, &pid));
  for (const std::string& other : {
           std::string(".Out1.doc.tmp"),
           std::string("Out1.doc.host.12.abc123") + zip::kTemporarySuffix,  // not hidden
           std::string(".host.12.abc123") + zip::kTemporarySuffix,          // no target
           std::string(".Out1.doc.host.012.abc123") + zip::kTemporarySuffix,
           std::string(".Out1.doc.host.12.ABC123") + zip::kTemporarySuffix,
           std::string(".Out1.doc.host.12.abc12") + zip::kTemporarySuffix,
           std::string(".Out1.doc.h_st.12.abc123") + zip::kTemporarySuffix,
           std::string(".Out1.doc..12.abc123") + zip::kTemporarySuffix,
           std::string(".Out1.doc.host.12345678901.abc123") + zip::kTemporarySuffix,
           std::string(".Out1.doc.host.12.abc123.corvane-tmp~"),
       }) {
    EXPECT_FALSE(zip::ParseTemporaryName(other, &host, &pid)) << other;
  }
}

TEST_F(SaveTest, TheFirstSaveIntoAFolderRemovesTemporariesOfDeadSaves) {
  const std::string out = dir_ + "/out/";
  const std::string& host = zip::TemporaryHost();
  const long dead = DeadPid();
  const std::string stale = Temporary("Out1.doc", host, dead);
  const std::string kept[] = {
      Temporary("Out2.doc", host, getppid()),           // its process runs
      Temporary("Out3.doc", host, getpid(), "zzz999"),  // this process's own
      Temporary("Out4.doc", "another-host", dead),      // another machine's
      ".Out5.doc.abc123.tmp",                           // not a name of ours
      "Out6.doc",
  };
  WriteFile(out + stale, "left by a killed save");
  for (const std::string& name : kept) WriteFile(out + name, "keep");
  fs::create_directory(out + Temporary("Folder.doc", host, dead));

  FaultyFiles files;
  PackageWriter writer(&files);
  package_->SaveDocument(kMain, out + "Out1.doc", writer);
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back("Out1.doc");
  expected.push_back(Temporary("Folder.doc", host, dead));  // a folder is never removed
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Listing(out), expected);
  EXPECT_EQ(files.plan().Calls("File.List"), 1);

  // The folder is read once per writer: a later save of the same writer leaves
  // a new stale file, a new writer removes it.
  const std::string later = Temporary("Out7.doc", host, dead);
  WriteFile(out + later, "left");
  package_->SaveDocument(kMain, out + "Out7.doc", writer);
  EXPECT_TRUE(fs::exists(out + later));
  EXPECT_EQ(files.plan().Calls("File.List"), 1);
  PackageWriter next(&files);
  package_->SaveDocument(kMain, out + "Out8.doc", next);
  EXPECT_FALSE(fs::exists(out + later));
  EXPECT_EQ(files.plan().Calls("File.List"), 2);

  // The named way sweeps too.
  const std::string named_stale = Temporary("Out9.doc", host, dead);
  WriteFile(out + named_stale, "left");
  FaultyFiles named;
  named.plan().FailAt("File.OpenUnnamed", 1, EOPNOTSUPP);
  PackageWriter named_writer(&named);
  package_->SaveDocument(kMain, out + "Out9.doc", named_writer);
  EXPECT_FALSE(fs::exists(out + named_stale));
  EXPECT_EQ(ReadFile(out + "Out9.doc"), expected_);
}

}  // namespace
}  // namespace corvane::word
