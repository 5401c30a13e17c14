// What may stand at the registry file's path and its lock's, what an update
// leaves behind, and files too large or with many keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "corvane/automation.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/error.h"
#include "platform/automation/registry_file.h"
#include "tests/support/docx_builder.h"

namespace corvane::automation {
namespace {

namespace fs = std::filesystem;

const std::string kSome =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n@=\"x\"\n";

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool SetY(RegistryFile& file) {
  file.SetString("HKEY_CURRENT_USER\\Y", "", "y");
  return true;
}

// The number and description of the Error that `f` throws; {0, ""} when none.
std::pair<int32_t, std::string> ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return {e.number(), e.description()};
  }
  return {0, ""};
}

class RegistryPathTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("registry-path"); }

  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(RegistryPathTest, OnlyARegularFileOrNothingIsARegistryFile) {
  const fs::path folder = dir_ / "folder";
  const fs::path fifo = dir_ / "fifo";
  const fs::path socket_link = dir_ / "device-link";
  fs::create_directory(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", socket_link);
  struct Case {
    fs::path path;
    const char* kind;
  } cases[] = {
      {"/dev/null", "a character device"},
      {socket_link, "a character device"},  // through a link: the device itself
      {fifo, "a FIFO"},                     // read at once, not waited on
      {folder, "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto [number, description] = ErrorOf([&] { UpdateRegistryFile(c.path, SetY); });
    EXPECT_EQ(number, REGDB_E_READREGDB);
    EXPECT_NE(description.find(std::string("is ") + c.kind + ", not a regular file"),
              std::string::npos)
        << description;
    std::tie(number, description) = ErrorOf([&] { ReadRegistryFile(c.path); });
    EXPECT_EQ(number, REGDB_E_READREGDB);
    EXPECT_NE(description.find(c.kind), std::string::npos) << description;
    void* object = reinterpret_cast<void*>(1);
    std::string message;
    EXPECT_EQ(
        CreateRegisteredObject(c.path, "Corvane.MergeWordXML", IID_IUnknown, &object, &message),
        REGDB_E_READREGDB);
    EXPECT_EQ(object, nullptr);
  }
  // Nothing was made beside any of them, nor in them, and the device is one still.
  EXPECT_FALSE(fs::exists("/dev/null.lock"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"device-link", "fifo", "folder"}));
}

TEST_F(RegistryPathTest, LinksAreResolvedOnceAndTheLockIsNeverFollowed) {
  fs::create_directory(dir_ / "real");
  const fs::path real = dir_ / "real" / "registry.reg";
  WriteWhole(real, kSome);
  // A chain of two links: the file they lead to is updated, its lock beside it,
  // and the links stay links.
  fs::create_symlink("real/registry.reg", dir_ / "one");
  fs::create_symlink("one", dir_ / "two");
  ASSERT_TRUE(UpdateRegistryFile(dir_ / "two", SetY));
  EXPECT_TRUE(fs::is_symlink(dir_ / "two"));
  EXPECT_NE(ReadWhole(real).find("[HKEY_CURRENT_USER\\Y]"), std::string::npos);
  EXPECT_EQ(Names(dir_ / "real"), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"one", "real", "two"}));

  // A link planted at the lock's name, to a file or to nothing, is refused:
  // neither its target is made or written nor the registry file.
  const fs::path victim = dir_ / "victim";
  WriteWhole(victim, "precious");
  for (const fs::path& target : {victim, dir_ / "made-by-lock"}) {
    SCOPED_TRACE(target);
    fs::remove(real.string() + ".lock");
    fs::create_symlink(target, real.string() + ".lock");
    const std::string before = ReadWhole(real);
    auto [number, description] = ErrorOf([&] {
      UpdateRegistryFile(real, [](RegistryFile& file) {
        file.SetString("HKEY_CURRENT_USER\\Z", "", "z");
        return true;
      });
    });
    EXPECT_EQ(number, REGDB_E_WRITEREGDB);
    EXPECT_NE(description.find("is a symbolic link"), std::string::npos) << description;
    EXPECT_EQ(ReadWhole(real), before);
  }
  EXPECT_EQ(ReadWhole(victim), "precious");
  EXPECT_FALSE(fs::exists(dir_ / "made-by-lock"));

  // A FIFO at the lock's name does not hold the update up.
  fs::remove(real.string() + ".lock");
  ASSERT_EQ(mkfifo((real.string() + ".lock").c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf([&] { UpdateRegistryFile(real, SetY); }).first, REGDB_E_WRITEREGDB);

  // A loop of links names no file.
  fs::create_symlink("loop-b", dir_ / "loop-a");
  fs::create_symlink("loop-a", dir_ / "loop-b");
  EXPECT_EQ(ErrorOf([&] { UpdateRegistryFile(dir_ / "loop-a", SetY); }).first, REGDB_E_READREGDB);
  EXPECT_EQ(ErrorOf([&] { ReadRegistryFile(dir_ / "loop-a"); }).first, REGDB_E_READREGDB);
}

TEST_F(RegistryPathTest, WriterKilledMidUpdateLeavesNothingTheNextOneKeeps) {
  const fs::path file = dir_ / "registry.reg";
  WriteWhole(file, kSome);
  // A writer that holds the lock and has written half its temporary file when
  // it is killed, as the update names that file.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    int lock = open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) _exit(1);
    std::string temp = file.string() + ".new-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0 || write(fd, kSome.data(), 20) != 20) _exit(1);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  ASSERT_EQ(kill(writer, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_EQ(Names(dir_).size(), 3u);  // the file, its lock, the dead writer's temporary

  // A file that merely starts like one is somebody else's.
  WriteWhole(dir_ / "registry.reg.new-backup-of-mine", "mine");
  ASSERT_TRUE(UpdateRegistryFile(file, SetY));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"registry.reg", "registry.reg.lock",
                                                   "registry.reg.new-backup-of-mine"}));
  std::optional<RegistryFile> read = ReadRegistryFile(file);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetString("HKEY_CURRENT_USER\\X", ""), "x");
  EXPECT_EQ(read->GetString("HKEY_CURRENT_USER\\Y", ""), "y");
}

TEST_F(RegistryPathTest, ManyKeysAreReadAndAFileOverTheLimitIsRefused) {
  // 100,000 keys of two values each: each found, and an update keeps them all.
  constexpr int kKeys = 100000;
  std::string text(kRegistryHeader);
  text += "\n";
  for (int i = 0; i < kKeys; ++i) {
    text += "\n[HKEY_CURRENT_USER\\Software\\Classes\\K" + std::to_string(i) + "]\n@=\"" +
            std::to_string(i) + "\"\n\"Name\"=\"n\"\n";
  }
  const fs::path file = dir_ / "registry.reg";
  WriteWhole(file, text);
  std::optional<RegistryFile> read = ReadRegistryFile(file);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->keys().size(), size_t{kKeys});
  EXPECT_EQ(read->keys().back().values.size(), 2u);
  EXPECT_EQ(read->GetString("HKEY_CURRENT_USER\\Software\\Classes\\K99999", ""), "99999");
  EXPECT_EQ(read->Serialize(), text);
  ASSERT_TRUE(UpdateRegistryFile(file, SetY));
  EXPECT_EQ(ReadWhole(file), text + "\n[HKEY_CURRENT_USER\\Y]\n@=\"y\"\n");

  // One byte over the limit is refused before it is read, by both paths, and
  // left as it is.
  ASSERT_EQ(truncate(file.c_str(), static_cast<off_t>(kMaxRegistryFileSize) + 1), 0);
  auto [number, description] = ErrorOf([&] { ReadRegistryFile(file); });
  EXPECT_EQ(number, REGDB_E_READREGDB);
  EXPECT_NE(description.find("larger than the 32 MiB"), std::string::npos) << description;
  EXPECT_EQ(ErrorOf([&] { UpdateRegistryFile(file, SetY); }).first, REGDB_E_READREGDB);
  EXPECT_EQ(fs::file_size(file), kMaxRegistryFileSize + 1);
}

}  // namespace
}  // namespace corvane::automation
