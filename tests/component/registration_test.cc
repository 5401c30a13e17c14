// Self-registration through the built library's exports, the locked update from
// several processes, and creating objects from what was registered.
#include "component/registration.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "corvane/automation.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/error.h"
#include "platform/automation/registry_file.h"

#ifndef CORVANE_LIBRARY
#error "CORVANE_LIBRARY names the built libcorvane.so"
#endif
#ifndef CORVANE_TEST_MODULE
#error "CORVANE_TEST_MODULE names a loadable library without DllGetClassObject"
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;
using automation::RegistryFile;
using automation::RegistryKey;

const std::string kClasses = "HKEY_CURRENT_USER\\Software\\Classes";
const std::string kClassKey = kClasses + "\\CLSID\\{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}";

using Export = HRESULT (*)();

// The library as clients load it, once per process.
struct Library {
  Library() {
    handle = dlopen(CORVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    register_server = reinterpret_cast<Export>(dlsym(handle, "DllRegisterServer"));
    unregister_server = reinterpret_cast<Export>(dlsym(handle, "DllUnregisterServer"));
  }
  void* handle = nullptr;
  Export register_server = nullptr;
  Export unregister_server = nullptr;
};

const Library& TheLibrary() {
  static const Library library;
  return library;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Another class's entries as another writer left them: a comment, a dword and
// a hex value over two lines, escapes, and a key whose name starts like our
// ProgID's.
const std::string kTheirs =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; the other vendor's entries\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}]\n"
    "@=\"Other \\\"class\\\"\"\n"
    "\"Flags\"=dword:00000001\n"
    "\n"
    "; where it lives\n"
    "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{0A1B2C3D-0000-4000-8000-000000000001}"
    "\\InprocServer32]\n"
    "@=\"C:\\\\other\\\\other.dll\"\n"
    "\"ThreadingModel\"=\"Both\"\n"
    "\"Blob\"=hex:de,ad,\\\n"
    "  be,ef\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Classes\\Corvane.MergeWordXML.Legacy]\n"
    "@=\"not ours\"\n";

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "corvane-registration-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    registry_ = dir_ / "registry.reg";
    setenv("CORVANE_REGISTRY", registry_.c_str(), 1);
    ASSERT_NE(TheLibrary().handle, nullptr) << dlerror();
    ASSERT_NE(TheLibrary().register_server, nullptr);
    ASSERT_NE(TheLibrary().unregister_server, nullptr);
  }
  void TearDown() override {
    unsetenv("CORVANE_REGISTRY");
    fs::remove_all(dir_);
  }

  HRESULT Register() { return TheLibrary().register_server(); }
  HRESULT Unregister() { return TheLibrary().unregister_server(); }

  // The file as the parser reads it, written back in our form: equal meaning
  // gives equal text.
  std::string Meaning() { return RegistryFile::Parse(Read(registry_), "test").Serialize(); }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The path the library registers: its canonical folder and the name it was
  // loaded by.
  static std::string LibraryPath() {
    fs::path given(CORVANE_LIBRARY);
    return (fs::canonical(given.parent_path()) / given.filename()).string();
  }

  fs::path dir_;
  fs::path registry_;
};

TEST_F(RegistrationTest, RegisterAddsOursKeepsTheirsAndUnregisterTakesOnlyOurs) {
  Write(registry_, kTheirs);
  const std::string theirs = Meaning();

  ASSERT_EQ(Register(), S_OK);
  const std::string once = Read(registry_);
  RegistryFile file = RegistryFile::Parse(once, "test");
  // Every entry of ours, as the library defines them, with its own path.
  std::vector<RegistryKey> ours = MergeWordXmlRegistryKeys(LibraryPath());
  for (const RegistryKey& key : ours) {
    const RegistryKey* found = file.FindKey(key.path);
    ASSERT_NE(found, nullptr) << key.path;
    ASSERT_EQ(found->values.size(), key.values.size()) << key.path;
    for (size_t i = 0; i < key.values.size(); ++i) {
      EXPECT_EQ(found->values[i].name, key.values[i].name) << key.path;
      EXPECT_EQ(found->values[i].text, key.values[i].text) << key.path;
    }
  }
  EXPECT_EQ(file.GetString(kClassKey + "\\InprocServer32", ""), LibraryPath());
  EXPECT_EQ(file.GetString(kClassKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(file.GetString(kClasses + "\\Corvane.MergeWordXML\\CLSID", ""),
            "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}");
  EXPECT_TRUE(fs::equivalent(LibraryPath(), CORVANE_LIBRARY));
  // Theirs: still there word for word, the hex value's lines included.
  EXPECT_EQ(file.keys().size(), 3 + ours.size());
  for (const char* line : {"\"Flags\"=dword:00000001\n", "\"Blob\"=hex:de,ad,\\\n  be,ef\n",
                           "; where it lives\n[HKEY_CURRENT_USER", "; the other vendor's entries\n",
                           "@=\"C:\\\\other\\\\other.dll\"\n", "@=\"not ours\"\n"}) {
    EXPECT_NE(once.find(line), std::string::npos) << line;
  }

  // Registering again writes the same file: no entry twice.
  ASSERT_EQ(Register(), S_OK);
  EXPECT_EQ(Read(registry_), once);

  // Unregistering leaves exactly what was there before, twice over.
  ASSERT_EQ(Unregister(), S_OK);
  EXPECT_EQ(Meaning(), theirs);
  ASSERT_EQ(Unregister(), S_OK);
  EXPECT_EQ(Meaning(), theirs);
  EXPECT_EQ(Files(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

// The type library entry names corvane.tlb beside the library: the one the
// build put there, or, for a link to the library, the one beside the file it
// leads to. A library with none beside it registers nothing.
TEST_F(RegistrationTest, TypeLibraryBesideTheLibraryIsRecorded) {
  const std::string key = kClasses +
                          "\\TypeLib\\{527EB2E3-F426-4A6C-8868-4FAB75ECD8C0}\\1.0\\409\\" +
                          (sizeof(void*) == 8 ? "linux64" : "linux32");
  const fs::path beside = fs::path(LibraryPath()).parent_path() / "corvane.tlb";
  ASSERT_TRUE(fs::is_regular_file(beside)) << beside;
  ASSERT_EQ(Register(), S_OK);
  EXPECT_EQ(RegistryFile::Parse(Read(registry_), "test").GetString(key, ""), beside.string());

  fs::create_directory(dir_ / "linked");
  fs::create_symlink(LibraryPath(), dir_ / "linked" / "libcorvane.so.0");
  EXPECT_EQ(FindTypeLibrary((dir_ / "linked" / "libcorvane.so.0").string()), beside.string());
  fs::copy_file(beside, dir_ / "linked" / "corvane.tlb");
  EXPECT_EQ(FindTypeLibrary((dir_ / "linked" / "libcorvane.so.0").string()),
            (dir_ / "linked" / "corvane.tlb").string());

  // A copy of the library alone, loaded as a library of its own.
  fs::create_directory(dir_ / "alone");
  const fs::path copy = dir_ / "alone" / "libcorvane.so.0";
  fs::copy_file(LibraryPath(), copy);
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto register_copy = reinterpret_cast<Export>(dlsym(handle, "DllRegisterServer"));
  ASSERT_NE(register_copy, nullptr);
  const std::string before = Read(registry_);
  EXPECT_EQ(register_copy(), SELFREG_E_TYPELIB);
  EXPECT_EQ(Read(registry_), before);
  dlclose(handle);
  try {
    FindTypeLibrary(copy.string());
    ADD_FAILURE() << "found a type library for " << copy;
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), SELFREG_E_TYPELIB);
    EXPECT_EQ(e.description(), "no corvane.tlb beside " + copy.string());
  }
}

TEST_F(RegistrationTest, UnregisterWithoutAFileWritesNothing) {
  ASSERT_EQ(Unregister(), S_OK);
  EXPECT_TRUE(Files().empty());
  // Nor where the folder is yet to be made.
  setenv("CORVANE_REGISTRY", (dir_ / "a" / "b" / "registry.reg").c_str(), 1);
  ASSERT_EQ(Unregister(), S_OK);
  EXPECT_TRUE(Files().empty());
}

TEST_F(RegistrationTest, RegistryKeptElsewhereThroughALinkStaysLinked) {
  fs::create_directory(dir_ / "dotfiles");
  Write(dir_ / "dotfiles" / "registry.reg", kTheirs);
  fs::create_symlink("dotfiles/registry.reg", registry_);
  ASSERT_EQ(Register(), S_OK);
  EXPECT_TRUE(fs::is_symlink(registry_));
  EXPECT_NE(Read(dir_ / "dotfiles" / "registry.reg").find(kClassKey), std::string::npos);
  EXPECT_NE(Read(dir_ / "dotfiles" / "registry.reg").find("@=\"not ours\""), std::string::npos);
}

TEST_F(RegistrationTest, FileThatCannotBeParsedIsReportedAndLeftAlone) {
  const std::string cases[] = {
      "@=\"a value before any key\"\n",
      kTheirs + "[HKEY_CURRENT_USER\\Software\\Classes\\Unterminated\n",
      kTheirs + "[HKEY_CURRENT_USER\\Software\\Classes\\X]\n@=\"unterminated\n",
      kTheirs + "garbage\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    Write(registry_, text);
    EXPECT_EQ(Register(), REGDB_E_INVALIDVALUE);
    EXPECT_EQ(Unregister(), REGDB_E_INVALIDVALUE);
    EXPECT_EQ(Read(registry_), text);
    std::vector<std::string> files = Files();
    EXPECT_EQ(files.front(), "registry.reg");
    for (const std::string& name : files) EXPECT_TRUE(name.starts_with("registry.reg")) << name;
    EXPECT_LE(files.size(), 2u);  // the file and its lock: no temporary left
  }
}

TEST_F(RegistrationTest, FileThatCannotBeReadOrWrittenIsReportedAsSuch) {
  fs::create_directory(dir_ / "folder");
  Write(dir_ / "plain", "");
  struct Case {
    fs::path registry;
    HRESULT registering;
    HRESULT unregistering;
  } cases[] = {
      // A folder where the file should be cannot be read.
      {dir_ / "folder", REGDB_E_READREGDB, REGDB_E_READREGDB},
      // A file where a folder should be: nothing is registered there, and
      // nothing can be.
      {dir_ / "plain" / "registry.reg", REGDB_E_WRITEREGDB, S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registry);
    setenv("CORVANE_REGISTRY", c.registry.c_str(), 1);
    EXPECT_EQ(Register(), c.registering);
    EXPECT_EQ(Unregister(), c.unregistering);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(fs::file_size(dir_ / "plain"), 0u);
}

TEST_F(RegistrationTest, UnwritableLibraryPathWritesNothing) {
  for (const std::string& library :
       {std::string("/opt/a\nb/libcorvane.so.0"), std::string("/opt/a\0b/libcorvane.so.0", 24)}) {
    try {
      RegisterMergeWordXml(registry_.string(), library);
      ADD_FAILURE() << "registered " << library;
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), E_INVALIDARG);
    }
    EXPECT_TRUE(Files().empty());  // not even the folder's lock
  }
  Write(registry_, kTheirs);
  EXPECT_THROW(RegisterMergeWordXml(registry_.string(), "/opt/a\rb.so"), Error);
  EXPECT_EQ(Read(registry_), kTheirs);
}

TEST_F(RegistrationTest, LocationFollowsTheEnvironmentAndFoldersAreMadePrivate) {
  const char* saved_xdg = getenv("XDG_CONFIG_HOME");
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const char* saved_home = getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  struct Case {
    const char* registry;  // null: unset
    const char* config;
    std::string expected;
  } cases[] = {
      {"/r/registry.reg", "/c", "/r/registry.reg"},
      {"", "/c", "/c/corvane/registry.reg"},
      {nullptr, "/c", "/c/corvane/registry.reg"},
      {nullptr, "relative", "/h/.config/corvane/registry.reg"},
      {nullptr, "", "/h/.config/corvane/registry.reg"},
  };
  setenv("HOME", "/h", 1);
  for (const Case& c : cases) {
    c.registry ? setenv("CORVANE_REGISTRY", c.registry, 1) : unsetenv("CORVANE_REGISTRY");
    setenv("XDG_CONFIG_HOME", c.config, 1);
    EXPECT_EQ(automation::RegistryFilePath(), c.expected);
  }

  unsetenv("CORVANE_REGISTRY");
  setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  HRESULT hr = Register();
  saved_xdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  saved_home ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
  ASSERT_EQ(hr, S_OK);
  const fs::path made = dir_ / "config" / "corvane";
  EXPECT_TRUE(fs::is_regular_file(made / "registry.reg"));
  for (const fs::path& folder : {dir_ / "config", made}) {
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(RegistrationTest, ConcurrentUpdatesFromSeveralProcessesLoseNothing) {
  Write(registry_, kTheirs);
  constexpr int kRounds = 40;
  auto spawn = [](auto body) {
    pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        status = body();
      } catch (...) {
        status = 3;
      }
      _exit(status);
    }
    return pid;
  };
  // One process registers over and over; two others each add keys of their
  // own through the locked update. A write based on a stale read would drop
  // the keys added meanwhile.
  pid_t registering = spawn([this] {
    for (int i = 0; i < kRounds; ++i) {
      if (Register() != S_OK) return 1;
    }
    return 0;
  });
  auto adder = [this](const std::string& writer) {
    return [this, writer] {
      for (int i = 0; i < kRounds; ++i) {
        automation::UpdateRegistryFile(registry_.string(), [&](RegistryFile& file) {
          file.SetString(kClasses + "\\" + writer + "\\Key" + std::to_string(i), "", writer);
          return true;
        });
      }
      return 0;
    };
  };
  pid_t first = spawn(adder("Writer.One"));
  pid_t second = spawn(adder("Writer.Two"));
  for (pid_t pid : {registering, first, second}) {
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  const std::string text = Read(registry_);
  RegistryFile file = RegistryFile::Parse(text, "test");
  for (const std::string writer : {"Writer.One", "Writer.Two"}) {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(file.GetString(kClasses + "\\" + writer + "\\Key" + std::to_string(i), ""), writer)
          << i;
    }
  }
  EXPECT_EQ(file.GetString(kClassKey + "\\InprocServer32", ""), LibraryPath());
  // Each of our keys once in the text, theirs intact.
  const std::string class_line = "[" + kClassKey + "]\n";
  size_t at = text.find(class_line);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(class_line, at + 1), std::string::npos);
  EXPECT_NE(text.find("\"Blob\"=hex:de,ad,\\\n  be,ef\n"), std::string::npos);
  EXPECT_EQ(file.keys().size(), 3 + MergeWordXmlRegistryKeys("/x").size() + 2 * kRounds);
}

// The creation helper, as a client would use it.
class CreateRegisteredObjectTest : public RegistrationTest {
 protected:
  HRESULT Create(std::string_view name, void** object, std::string* message) {
    return automation::CreateRegisteredObject(name, IID_IUnknown, object, message);
  }

  // Registers a class of our own making whose library is `library`.
  void RegisterFake(const std::string& clsid, const std::string& library) {
    automation::UpdateRegistryFile(registry_.string(), [&](RegistryFile& file) {
      file.SetString(kClasses + "\\CLSID\\" + clsid, "", "Fake");
      file.SetString(kClasses + "\\CLSID\\" + clsid + "\\InprocServer32", "", library);
      return true;
    });
  }
};

TEST_F(CreateRegisteredObjectTest, ByProgIdOrClsidInAnyForm) {
  ASSERT_EQ(Register(), S_OK);
  for (const char* name :
       {"Corvane.MergeWordXML", "corvane.mergewordxml", "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}",
        "{1d7c3f2c-4ad7-47c6-8c6c-d8b76117e6ea}", "1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA"}) {
    SCOPED_TRACE(name);
    void* object = nullptr;
    std::string message = "stale";
    ASSERT_EQ(Create(name, &object, &message), S_OK) << message;
    EXPECT_EQ(message, "");
    ASSERT_NE(object, nullptr);
    auto* unknown = static_cast<IUnknown*>(object);
    IUnknown* again = nullptr;
    ASSERT_EQ(
        unknown->lpVtbl->QueryInterface(unknown, &IID_IUnknown, reinterpret_cast<void**>(&again)),
        S_OK);
    EXPECT_EQ(again, unknown);  // one identity
    again->lpVtbl->Release(again);
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(unknown->lpVtbl->QueryInterface(unknown, &IID_IDispatch,
                                              reinterpret_cast<void**>(&dispatch)),
              S_OK);
    dispatch->lpVtbl->Release(dispatch);
    unknown->lpVtbl->Release(unknown);
  }
}

TEST_F(CreateRegisteredObjectTest, NotRegisteredSaysWhy) {
  void* object = reinterpret_cast<void*>(1);
  std::string message;
  // No file at all.
  EXPECT_EQ(Create("Corvane.MergeWordXML", &object, &message), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(message.find("no registry file at " + registry_.string()), std::string::npos)
      << message;
  EXPECT_NE(message.find("corvane register"), std::string::npos) << message;

  // A file without the class, under either name; an unknown ProgID.
  Write(registry_, kTheirs);
  for (const char* name :
       {"Corvane.MergeWordXML", "{1D7C3F2C-4AD7-47C6-8C6C-D8B76117E6EA}", "Corvane.Nothing"}) {
    SCOPED_TRACE(name);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(Create(name, &object, &message), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(message.find(name), std::string::npos) << message;
  }
  // A file that cannot be parsed is reported as such.
  Write(registry_, "garbage\n");
  EXPECT_EQ(Create("Corvane.MergeWordXML", &object, &message), REGDB_E_INVALIDVALUE);
  EXPECT_NE(message.find(registry_.string() + ":1:"), std::string::npos) << message;
}

TEST_F(CreateRegisteredObjectTest, LibraryThatCannotServeSaysWhy) {
  const fs::path broken = dir_ / "libbroken.so";
  Write(broken, "not a shared object\n");
  const fs::path missing = dir_ / "libmissing.so";
  struct Case {
    std::string clsid;
    std::string library;
    HRESULT result;
  } cases[] = {
      {"{0A1B2C3D-0000-4000-8000-0000000000B0}", broken.string(), automation::kLibraryNotLoaded},
      {"{0A1B2C3D-0000-4000-8000-0000000000B1}", missing.string(), automation::kLibraryNotLoaded},
      {"{0A1B2C3D-0000-4000-8000-0000000000B2}", CORVANE_TEST_MODULE,
       automation::kLibraryNotServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    RegisterFake(c.clsid, c.library);
    void* object = reinterpret_cast<void*>(1);
    std::string message;
    EXPECT_EQ(Create(c.clsid, &object, &message), c.result);
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(message.find(c.library), std::string::npos) << message;
    if (c.result == automation::kLibraryNotLoaded) {
      // The loader's own reason, word for word.
      ASSERT_EQ(dlopen(c.library.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
      std::string reason = dlerror();
      EXPECT_NE(message.find(reason), std::string::npos) << message << " / " << reason;
    } else {
      EXPECT_NE(message.find("DllGetClassObject"), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace corvane
