// The registry functions: on Linux the folder-tree registry under a private root, on Windows
// (under Wine) the real registry of the test's own prefix, below one scratch key.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qxfw/Registry.h"
#include "qxfw/WString.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <unistd.h>
#endif

using qxfw::RegText;

namespace {

// Every test works below this key of HKEY_CURRENT_USER, and SetUp and TearDown delete it whole.
constexpr char16_t kScratch[] = u"Software\\QxRegistryTest";

// For example, Below(u"A\\B") gives Software\QxRegistryTest\A\B.
std::u16string Below(std::u16string_view child) { return std::u16string(kScratch) + u"\\" + std::u16string(child); }

// Gives each test an empty registry. Off Windows that is a fresh root folder, named after the
// process id and the test and set through QX_REGISTRY_ROOT. On Windows the scratch key is cleared
// in the prefix's registry.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name in the folder name keep separate runs and separate tests
    // from sharing a root.
    root_ = std::filesystem::temp_directory_path() /
            (std::string("qx-registry-") + std::to_string(::getpid()) + "-" + info->name());
    // Any folder already under this name is cleared first, so each test starts from nothing.
    std::filesystem::remove_all(root_);
    ::setenv("QX_REGISTRY_ROOT", root_.c_str(), 1);
#endif
    // The result is ignored because the scratch key is usually absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, RegText(kScratch));
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, RegText(kScratch));
#if !defined(_WIN32)
    // Tests lock folders; unlock them all so that the scratch root can go.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored_);
    // The walk and the permission calls use the error_code overloads, so TearDown cannot throw on
    // a folder that is unreadable or already gone.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored_);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored_))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored_);
    std::filesystem::remove_all(root_, ignored_);
#endif
  }

  // Creates or opens a key below HKEY_CURRENT_USER with full access. A failure is recorded without
  // stopping the test, and the key returned is then null. The caller closes the key.
  static HKEY Create(const std::u16string& path, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RegText(path.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
  }
  // The size passed counts the terminator, so "x" is stored as 4 bytes.
  static void SetText(HKEY key, const char16_t* name, std::u16string_view text) {
    const std::u16string data(text);
    ASSERT_EQ(RegSetValueExW(key, RegText(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }
  // The value's text without its terminator; "<error n>" where it cannot be read.
  static std::u16string GetText(HKEY key, const char16_t* name) {
    // The buffer holds 256 code units, room for every text these tests store. A longer value would
    // come back as an error text.
    char16_t buffer[256] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    const LONG r = RegQueryValueExW(key, RegText(name), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (r != ERROR_SUCCESS) return u"<error " + qxfw::FromUtf8(std::to_string(r)) + u">";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The byte size must be a whole number of code units, must hold at least the terminator, and
    // must end with it: "y" reads back as 4 bytes.
    EXPECT_EQ(size % 2, 0u);
    EXPECT_GE(size, 2u);
    EXPECT_EQ(buffer[size / 2 - 1], u'\0') << "stored without its terminator";
    return std::u16string(buffer, size / 2 - 1);
  }
  // Enumerates value names by index until ERROR_NO_MORE_ITEMS. The length is reset on each round
  // because the call overwrites it with the name's length, which is used here without a
  // terminator.
  static std::vector<std::u16string> ValueNames(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
      char16_t name[256];
      DWORD length = 256;
      const LONG r = RegEnumValueW(key, i, RegText(name), &length, nullptr, nullptr, nullptr, nullptr);
      if (r == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(r, ERROR_SUCCESS);
      // Any other error also ends the loop, so a failing call cannot keep it going.
      if (r != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }

#if !defined(_WIN32)
  std::filesystem::path root_;
  // Collects the errors of cleanup calls that must not throw; nothing reads it.
  std::error_code ignored_;
#endif
};

TEST_F(Registry, CreateMakesEveryMissingKeyOfThePath) {
  DWORD disposition = 0;
  // One call makes all three missing levels and reports a new key.
  HKEY key = Create(Below(u"One\\Two\\Three"), &disposition);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);

  for (const auto& path : {Below(u"One"), Below(u"One\\Two"), Below(u"One\\Two\\Three")}) {
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(path.c_str()), 0, KEY_READ, &opened), ERROR_SUCCESS)
        << qxfw::ToUtf8(path);
    RegCloseKey(opened);
  }
  // Creating a key that exists opens it and says so through the disposition.
  key = Create(Below(u"One\\Two\\Three"), &disposition);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(key);
}

TEST_F(Registry, OpeningAMissingKeyFailsAndCreatesNothing) {
  HKEY key = nullptr;
  // Opening a missing key for writing must not create it, and the scratch key itself staying
  // absent shows that nothing was made along the way.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Missing").c_str()), 0, KEY_WRITE, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(kScratch), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, TextValueReadsBackWithItsSizeAndTerminator) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"Path", u"C:\\Programs\\Module.dll");
  EXPECT_EQ(GetText(key, u"Path"), u"C:\\Programs\\Module.dll");

  DWORD size = 0;
  DWORD type = REG_NONE;
  EXPECT_EQ(RegQueryValueExW(key, RegText(u"Path"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // The text is 22 UTF-16 code units, so the size with its terminator is 46 bytes.
  EXPECT_EQ(size, 2u * (22 + 1));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));

  // A 4-unit buffer is too small. The call fails with ERROR_MORE_DATA and still reports the full
  // 46-byte size.
  char16_t small[4];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, RegText(u"Path"), nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 2u * (22 + 1));
  RegCloseKey(key);
}

TEST_F(Registry, SettingAgainReplacesTheOneValue) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"Name", u"first");
  SetText(key, u"Name", u"second, longer than the first");
  // Names match without regard to case: NAME replaces Name, and name reads it back.
  SetText(key, u"NAME", u"third");
  EXPECT_EQ(ValueNames(key).size(), 1u);
  EXPECT_EQ(GetText(key, u"name"), u"third");
  RegCloseKey(key);
}

TEST_F(Registry, DeletingAValueLeavesKeyAndOtherValues) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"Gone", u"x");
  SetText(key, u"Kept", u"y");
  EXPECT_EQ(RegDeleteValueW(key, RegText(u"Gone")), ERROR_SUCCESS);
  // Deleting the same value a second time reports it missing.
  EXPECT_EQ(RegDeleteValueW(key, RegText(u"Gone")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetText(key, u"Gone"), u"<error 2>");
  EXPECT_EQ(GetText(key, u"Kept"), u"y");
  RegCloseKey(key);
  // The key can still be opened after one of its values was deleted.
  HKEY opened = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Values").c_str()), 0, KEY_READ, &opened),
            ERROR_SUCCESS);
  RegCloseKey(opened);
}

TEST_F(Registry, ReadOnlyHandleCannotWrite) {
  RegCloseKey(Create(Below(u"Values")));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Values").c_str()), 0, KEY_READ, &key), ERROR_SUCCESS);
  const char16_t data[] = u"x";
  // A key opened with KEY_READ refuses both setting and deleting a value.
  EXPECT_EQ(RegSetValueExW(key, RegText(u"V"), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(key, RegText(u"V")), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

// Names are names, never paths: each of these is a value or key of its own, inside its key.
TEST_F(Registry, NamesThatLookLikePathsStayInsideTheirKey) {
  // Dots, slashes, a percent escape, an empty name, a name shaped like the on-disk key prefix, and
  // accented letters must each round-trip as a value name of its own.
  const char16_t* const names[] = {u"..", u".", u"../../escape", u"a/b", u"/etc/passwd", u"%41", u"A", u"",
                                   u"k_x", u"\u00e9t\u00e9"};
  HKEY key = Create(Below(u"Names"));
  for (const char16_t* name : names) SetText(key, name, std::u16string(u"value of ") + name);
  for (const char16_t* name : names) EXPECT_EQ(GetText(key, name), std::u16string(u"value of ") + name) << qxfw::ToUtf8(name);
  EXPECT_EQ(ValueNames(key).size(), std::size(names));  // "%41" and "A" are two names
  RegCloseKey(key);

  // A key named ".." is a child, not the parent.
  HKEY dots = Create(Below(u"Names\\.."));
  SetText(dots, u"Marker", u"in the child");
  RegCloseKey(dots);
  key = nullptr;
  // The scratch key is the parent of Names. Had ".." climbed up to it, Marker would be found here.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(kScratch), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, u"Marker"), u"<error 2>");
  RegCloseKey(key);

#if !defined(_WIN32)
  // Nothing was written outside the root's hive folder.
  std::vector<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) top.push_back(entry.path().filename());
  EXPECT_EQ(top, std::vector<std::string>{"HKEY_CURRENT_USER"});
#endif
}

TEST_F(Registry, DeleteTreeRemovesKeyAndEverythingBelow) {
  HKEY key = Create(Below(u"Tree\\Leaf"));
  SetText(key, u"V", u"x");
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, RegText(Below(u"Tree").c_str())), ERROR_SUCCESS);
  key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Tree").c_str()), 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, RegText(Below(u"Tree").c_str())), ERROR_FILE_NOT_FOUND);
}

#if !defined(_WIN32)

TEST_F(Registry, ReadOnlyRootRefusesCreationAndWritesNothing) {
  // The owner may only read and list the root, so no key can be created below it.
  std::filesystem::create_directories(root_);
  std::filesystem::permissions(root_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"Software\\X"), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(key, nullptr);
  // A refused create leaves no folder behind in the root.
  EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(Registry, ReadOnlyKeyRefusesWritesEvenThroughAnOpenHandle) {
  HKEY writer = Create(Below(u"Locked"));
  SetText(writer, u"Kept", u"before");
  // Keys are stored as folders named k_ plus the lowercased key name, under a folder for the hive.
  const auto folder = root_ / "HKEY_CURRENT_USER" / "k_software" / "k_qxregistrytest" / "k_locked";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  // Locking the folder after the write handle was opened must still stop that handle, and the
  // value written before the lock stays readable.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Locked").c_str()), 0, KEY_WRITE, &key),
            ERROR_ACCESS_DENIED);
  const char16_t data[] = u"after";
  EXPECT_EQ(RegSetValueExW(writer, RegText(u"Kept"), 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(writer, RegText(u"Kept")), ERROR_ACCESS_DENIED);
  RegCloseKey(writer);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, RegText(Below(u"Locked").c_str()), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, u"Kept"), u"before");
  RegCloseKey(key);
}

TEST_F(Registry, UnusableRootFailsEvenForTheSuperuser) {
  // A file where the root folder should be: no process can create keys below it.
  std::filesystem::create_directories(root_);
  const auto blocked = root_ / "file";
  { std::FILE* f = std::fopen(blocked.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }
  ::setenv("QX_REGISTRY_ROOT", (blocked / "registry").c_str(), 1);
  HKEY key = nullptr;
  // Only failure is checked here, because which code a missing folder yields is not fixed.
  EXPECT_NE(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"Software\\X"), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
}

TEST_F(Registry, ValueWriteLeavesNoTemporaryFiles) {
  HKEY key = Create(Below(u"Values"));
  for (int i = 0; i < 3; ++i) SetText(key, u"V", u"data");
  RegCloseKey(key);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(root_ / "HKEY_CURRENT_USER" / "k_software" /
                                                               "k_qxregistrytest" / "k_values"))
    files.push_back(entry.path().filename());
  // Three writes of the same value leave only v_v in the folder, so no write left its temporary
  // file behind.
  EXPECT_EQ(files, std::vector<std::string>{"v_v"});
}

TEST_F(Registry, DamagedValueFileIsReportedNotRead) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"V", u"data");
  const auto file = root_ / "HKEY_CURRENT_USER" / "k_software" / "k_qxregistrytest" / "k_values" / "v_v";
  // Cutting one byte from the value file leaves its contents inconsistent, so the read must report
  // ERROR_BADDB and not return data.
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, RegText(u"V"), nullptr, nullptr, nullptr, &size), ERROR_BADDB);
  RegCloseKey(key);
}

TEST_F(Registry, ClosedOrForeignHandlesAreRefused) {
  HKEY key = Create(Below(u"Values"));
  // A closed handle is refused for a second close and for any other use, and a null handle is
  // refused as well.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegDeleteValueW(key, RegText(u"V")), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
}

// Where the registry lives when QX_REGISTRY_ROOT does not say: the per-user data folder.
TEST_F(Registry, DefaultRootIsThePerUserDataFolder) {
  // Captures an environment variable, keeping unset apart from empty, so that restore can put
  // either one back.
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  };
  const auto home = saved("HOME");
  const auto dataHome = saved("XDG_DATA_HOME");
  const std::string base = root_.string();
  // The cases show the rule. The root is QX_REGISTRY_ROOT when it is set and not empty. Otherwise
  // it is qxregistry under XDG_DATA_HOME when that is absolute and not empty. Otherwise it is
  // .local/share/qxregistry under HOME.
  const struct {
    const char* registryRoot;  // null: unset
    const char* dataHome;      // relative to base unless it is "relative"
    const char* expected;      // relative to base
  } cases[] = {
      {nullptr, "data", "data/qxregistry"},
      {nullptr, nullptr, "home/.local/share/qxregistry"},
      {"", "", "home/.local/share/qxregistry"},
      {nullptr, "relative", "home/.local/share/qxregistry"},  // a relative data home is ignored
      {"chosen", "data", "chosen"},
  };
  for (const auto& c : cases) {
    // Every expected folder lies inside root_, so clearing it gives each case an empty start.
    std::filesystem::remove_all(root_, ignored_);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    // An empty text sets the variable to an empty value, which must count as unset.
    if (c.registryRoot) ::setenv("QX_REGISTRY_ROOT", *c.registryRoot ? (base + "/" + c.registryRoot).c_str() : "", 1);
    else ::unsetenv("QX_REGISTRY_ROOT");
    if (!c.dataHome) ::unsetenv("XDG_DATA_HOME");
    else if (std::string(c.dataHome) == "relative") ::setenv("XDG_DATA_HOME", "relative/data", 1);
    else ::setenv("XDG_DATA_HOME", *c.dataHome ? (base + "/" + c.dataHome).c_str() : "", 1);

    HKEY key = nullptr;
    const LONG created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"Software\\Where"), 0, nullptr,
                                         REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    // The key is closed and the environment put back before any expectation, so that a failing
    // case does not leave later cases or tests pointed at the wrong root.
    RegCloseKey(key);
    ::setenv("QX_REGISTRY_ROOT", root_.c_str(), 1);
    restore("HOME", home);
    restore("XDG_DATA_HOME", dataHome);
    EXPECT_EQ(created, ERROR_SUCCESS) << c.expected;
    // The key must appear as folders under the expected root, inside the hive folder.
    EXPECT_TRUE(std::filesystem::is_directory(root_ / c.expected / "HKEY_LOCAL_MACHINE" / "k_software" / "k_where"))
        << c.expected;
  }
}

// A crash between writing the temporary file and renaming it leaves that file behind: it is
// no value, and the value it was to replace still reads whole.
TEST_F(Registry, InterruptedWriteLeavesTheOldValue) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"V", u"old");
  const auto folder = root_ / "HKEY_CURRENT_USER" / "k_software" / "k_qxregistrytest" / "k_values";
  {
    // The leftover file sits in the key's folder, and the next write of V below must still succeed
    // over it.
    std::FILE* f = std::fopen((folder / ".tmp-12345-0").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("QXRV\x01", f);  // the first bytes of a value, no more
    std::fclose(f);
  }
  EXPECT_EQ(GetText(key, u"V"), u"old");
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{u"V"});
  SetText(key, u"V", u"new");
  EXPECT_EQ(GetText(key, u"V"), u"new");
  RegCloseKey(key);
}

// Another user (the error service) must be able to read what the installer wrote, as far as
// the file-creation mask allows.
TEST_F(Registry, ValueFilesFollowTheFileCreationMask) {
  HKEY key = Create(Below(u"Values"));
  const auto file = root_ / "HKEY_CURRENT_USER" / "k_software" / "k_qxregistrytest" / "k_values" / "v_v";
  const struct {
    mode_t mask;
    mode_t mode;
  } cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
  for (const auto& c : cases) {
    // The process mask is put back right after the write, so only this one file is created under
    // the case's mask.
    const mode_t previous = ::umask(c.mask);
    SetText(key, u"V", u"data");
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << std::oct << c.mask;
  }
  RegCloseKey(key);
}

// Whatever lies in a value's place, it is not read in whole when no value can be that large.
TEST_F(Registry, OversizedValueFileIsReportedNotRead) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"V", u"data");
  const auto file = root_ / "HKEY_CURRENT_USER" / "k_software" / "k_qxregistrytest" / "k_values" / "v_v";
  std::filesystem::resize_file(file, std::uintmax_t{1} << 40);  // sparse: takes no disk space
  DWORD size = 0;
  // A value file of 1 TiB must be refused with ERROR_BADDB, and the file is removed afterwards so
  // that TearDown does not walk a huge file.
  EXPECT_EQ(RegQueryValueExW(key, RegText(u"V"), nullptr, nullptr, nullptr, &size), ERROR_BADDB);
  std::filesystem::remove(file);
  RegCloseKey(key);
}

TEST_F(Registry, OversizedDataIsRefusedAndTheOldValueKept) {
  HKEY key = Create(Below(u"Values"));
  SetText(key, u"V", u"old");
  // The data is 16 MiB plus one byte. That is refused with ERROR_INVALID_PARAMETER and the old
  // value is kept, while exactly 16 MiB is accepted.
  const std::vector<BYTE> big((16u << 20) + 1, 0x41);
  EXPECT_EQ(RegSetValueExW(key, RegText(u"V"), 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size())),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GetText(key, u"V"), u"old");
  EXPECT_EQ(RegSetValueExW(key, RegText(u"V"), 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size() - 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, EmptyKeyNameInsideAPathIsRefused) {
  HKEY key = nullptr;
  // Two backslashes in a row make an empty key name, which is refused as ERROR_BAD_PATHNAME with
  // no key returned.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, RegText(u"Software\\\\X"), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_BAD_PATHNAME);
  EXPECT_EQ(key, nullptr);
}

#endif

}  // namespace
