#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/m_outil_fichiers.h"
#include "engine/m_outil_word.h"
#include "platform/automation/error.h"
#include "tests/support/docx_builder.h"
#include "tests/support/faulty_word.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(GetFolderPathTest, FolderPartWithItsSeparator) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Models\\letter.dot", "C:\\Models\\"},
      {"letter.dot", ""},
      {"C:\\", "C:\\"},
      {"\\\\server\\share\\a.dot", "\\\\server\\share\\"},
      {"", ""},
      // On this host "/" separates folders too.
      {"C:/Models/letter.dot", "C:/Models/"},
      {"/models/letter.dotx", "/models/"},
      {"/", "/"},
      {"a/b\\c.dot", "a/b\\"},
      {"a\\b/c.dot", "a\\b/"},
  };
  for (const Case& c : cases) EXPECT_EQ(mOutilFichiers::GetFolderPath(c.path), c.folder) << c.path;
}

TEST(FileExistsTest, NormalFilesOnly) {
  const std::string dir = test::MakeTempDir("file-exists");
  auto touch = [&](const std::string& name) { std::ofstream(dir + "/" + name) << "x"; };
  touch("letter.dotx");
  touch("readonly.dotx");
  chmod((dir + "/readonly.dotx").c_str(), 0444);
  touch(".hidden.dotx");
  fs::create_directory(dir + "/folder.dotx");
  fs::create_symlink(dir + "/letter.dotx", dir + "/link.dotx");

  test::FaultyEnv env;
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {dir + "/letter.dotx", true},
      {dir + "/readonly.dotx", true},
      {dir + "/link.dotx", true},
      {dir + "/.hidden.dotx", false},
      {dir + "/folder.dotx", false},
      {dir + "/missing.dotx", false},
      {dir + "/*.dotx", true},
      {dir + "/lett?r.dotx", true},
      {dir + "/*.dot", false},
      {dir + "/.hid*", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mOutilFichiers::FileExists(&env, c.path), c.exists) << c.path;
  // The lookup is made for every path, "" included.
  EXPECT_EQ(env.plan().Calls("Env.FindFirstFile"), static_cast<int>(std::size(cases)));
}

TEST(FileExistsTest, LookupErrorsReachTheCaller) {
  test::FaultyEnv env;
  env.plan().FailAt("Env.FindFirstFile", 1, 52, "Bad file name or number");
  try {
    mOutilFichiers::FileExists(&env, "/nowhere/x.dotx");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 52);
  }
}

TEST(GetWordApplicationTest, PrefersTheRunningApplication) {
  test::FaultyEnv env;
  Ref<word::Application> running = word::NewApplication();
  env.SetRunningApplication(running);
  Ref<word::Application> app = mOutilWORD::GetWordApplication(&env);
  ASSERT_FALSE(app.IsNothing());
  EXPECT_EQ(env.last_application(), running);
  EXPECT_EQ(env.plan().Calls("Env.CreateApplication"), 0);
}

TEST(GetWordApplicationTest, StartsOneOrGivesNone) {
  test::FaultyEnv env;
  Ref<word::Application> app = mOutilWORD::GetWordApplication(&env);
  EXPECT_FALSE(app.IsNothing());
  EXPECT_EQ(env.plan().Calls("Env.GetActiveApplication"), 1);
  EXPECT_EQ(env.plan().Calls("Env.CreateApplication"), 1);

  // Not installed: both fail, and the failure stays inside.
  env.plan().FailAt("Env.CreateApplication", 2, 429, "cannot create object");
  EXPECT_TRUE(mOutilWORD::GetWordApplication(&env).IsNothing());
}

TEST(GetWordApplicationTest, AttachesToTheThreadsRunningApplication) {
  test::FaultyEnv env;
  env.UseRealApplications();
  Ref<word::Application> first = mOutilWORD::GetWordApplication(&env);
  Ref<word::Application> started = env.last_application();
  Ref<word::Application> second = mOutilWORD::GetWordApplication(&env);
  EXPECT_EQ(env.last_application(), started);
  EXPECT_EQ(env.plan().Calls("Env.CreateApplication"), 1);
  // A quit application is no longer the running one.
  mOutilWORD::QuitWord(second);
  Ref<word::Application> third = mOutilWORD::GetWordApplication(&env);
  EXPECT_NE(env.last_application(), started);
  mOutilWORD::QuitWord(third);
}

TEST(QuitWordTest, QuitsAndLeavesTheReferenceSet) {
  test::FaultyEnv env;
  Ref<word::Application> none;
  mOutilWORD::QuitWord(none);
  EXPECT_TRUE(none.IsNothing());

  Ref<word::Application> app = mOutilWORD::GetWordApplication(&env);
  mOutilWORD::QuitWord(app);
  EXPECT_FALSE(app.IsNothing());
  EXPECT_EQ(env.plan().Calls("Application.Quit"), 1);
  // Later calls on the quit application fail.
  EXPECT_THROW(app->Documents(), Error);
}

}  // namespace
}  // namespace corvane
