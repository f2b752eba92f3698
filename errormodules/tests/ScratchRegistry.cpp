#include "ScratchRegistry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "qxfw/WString.h"

#if defined(_WIN32)
#  include <sddl.h>
#else
#  include <unistd.h>
#endif

namespace errtest {

namespace {

using qxfw::RegText;

constexpr char16_t kVendorKey[] = u"Software\\Trelvix";

std::u16string Z(std::u16string_view text) { return std::u16string(text); }

#if defined(_WIN32)
// Access lists of the tests' locked keys: everyone may read, or everyone may do everything.
constexpr wchar_t kReadOnlyAccess[] = L"D:P(A;;KR;;;WD)";
constexpr wchar_t kFullAccess[] = L"D:P(A;;KA;;;WD)";

bool SetAccess(HKEY key, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  const bool set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

// Gives full access back to a key and everything below it, so that it can be deleted even
// after a test that locked a key ended early. The owner may always change the access list.
void UnlockTree(HKEY parent, const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, RegText(path.c_str()), 0, READ_CONTROL | WRITE_DAC | KEY_ENUMERATE_SUB_KEYS, &key) !=
      ERROR_SUCCESS)
    return;
  SetAccess(key, kFullAccess);
  std::vector<std::u16string> children;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(reinterpret_cast<const char16_t*>(name), length);
  }
  for (const auto& child : children) UnlockTree(key, child);
  RegCloseKey(key);
}
#endif

}  // namespace

void ScratchRegistry::RemoveVendorKey() {
#if defined(_WIN32)
  UnlockTree(HKEY_LOCAL_MACHINE, kVendorKey);
#endif
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, RegText(kVendorKey));
}

void ScratchRegistry::SetUp() {
#if defined(_WIN32)
  RemoveVendorKey();
#else
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Parameterised tests carry slashes in their names.
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  root_ = std::filesystem::temp_directory_path() / ("qx-errormodule-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
  ::setenv("QX_REGISTRY_ROOT", root_.c_str(), 1);
#endif
  ASSERT_FALSE(KeyExists(kVendorKey));
}

void ScratchRegistry::TearDown() {
  RestoreWriteAccess();
#if defined(_WIN32)
  RemoveVendorKey();
#else
  std::filesystem::remove_all(root_, ignored_);
#endif
}

void ScratchRegistry::RestoreWriteAccess() {
#if defined(_WIN32)
  if (override_) {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegCloseKey(override_);
    override_ = nullptr;
  }
  for (const auto& path : locked_) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(path.c_str()), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
      SetAccess(key, kFullAccess);
      RegCloseKey(key);
    }
  }
  locked_.clear();
#else
  ::setenv("QX_REGISTRY_ROOT", root_.c_str(), 1);
  const auto all = std::filesystem::perms::owner_all;
  std::filesystem::permissions(root_, all, std::filesystem::perm_options::add, ignored_);
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored_);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored_))
    std::filesystem::permissions(it->path(), all, std::filesystem::perm_options::add, ignored_);
#endif
}

bool ScratchRegistry::KeyExists(std::u16string_view path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(path).c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::optional<std::u16string> ScratchRegistry::ReadText(std::u16string_view keyPath, std::u16string_view valueName,
                                                        DWORD* type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(keyPath).c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD size = 0;
  std::optional<std::u16string> text;
  if (RegQueryValueExW(key, RegText(Z(valueName).c_str()), nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
    std::u16string data((size + 1) / 2, u'\xFFFF');
    if (RegQueryValueExW(key, RegText(Z(valueName).c_str()), nullptr, type, reinterpret_cast<BYTE*>(data.data()),
                         &size) == ERROR_SUCCESS) {
      EXPECT_EQ(size % 2, 0u) << "a text value of an odd byte count";
      data.resize(size / 2);
      text = std::move(data);
    }
  }
  RegCloseKey(key);
  return text;
}

std::vector<std::u16string> ScratchRegistry::ValueNames(std::u16string_view keyPath) {
  std::vector<std::u16string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(keyPath).c_str()), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD length = 256;
    if (RegEnumValueW(key, i, RegText(name), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

void ScratchRegistry::WriteText(std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(keyPath).c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string data(text);
  EXPECT_EQ(RegSetValueExW(key, RegText(Z(valueName).c_str()), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

bool ScratchRegistry::DenyWriteAccess() {
#if defined(_WIN32)
  // The process's HKEY_LOCAL_MACHINE becomes a key opened for reading only.
  HKEY readOnly = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(u"Software"), 0, KEY_READ, &readOnly) != ERROR_SUCCESS) return false;
  if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, readOnly) != ERROR_SUCCESS) {
    RegCloseKey(readOnly);
    return false;
  }
  override_ = readOnly;
  // Only a registry that then refuses to create keys serves the test.
  HKEY probe = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"QxWriteProbe"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &probe, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(probe);
    RegDeleteTreeW(readOnly, RegText(u"QxWriteProbe"));
    return false;
  }
  return true;
#else
  std::filesystem::permissions(root_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return true;
#endif
}

bool ScratchRegistry::RefuseKeyCreation() {
#if defined(_WIN32)
  HKEY volatileKey = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"Software\\Trelvix"), 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr) != ERROR_SUCCESS)
    return false;
  if (RegOverridePredefKey(HKEY_LOCAL_MACHINE, volatileKey) != ERROR_SUCCESS) {
    RegCloseKey(volatileKey);
    return false;
  }
  override_ = volatileKey;
  HKEY probe = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegText(u"QxCreateProbe"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &probe, nullptr) == ERROR_SUCCESS) {
    RegCloseKey(probe);
    RestoreWriteAccess();
    return false;
  }
  return true;
#else
  // A file where the registry root should be: no folder, and so no key, can be made below it.
  const auto blocked = root_ / "not-a-folder";
  std::FILE* file = std::fopen(blocked.c_str(), "w");
  if (!file) return false;
  std::fclose(file);
  ::setenv("QX_REGISTRY_ROOT", (blocked / "registry").c_str(), 1);
  return true;
#endif
}

bool ScratchRegistry::DenyWriteAccessTo(std::u16string_view keyPath) {
#if defined(_WIN32)
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(keyPath).c_str()), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
    return false;
  const bool locked = SetAccess(key, kReadOnlyAccess);
  RegCloseKey(key);
  if (!locked) return false;
  locked_.emplace_back(keyPath);
  // Only a registry that then refuses to open the key for writing serves the test.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RegText(Z(keyPath).c_str()), 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    RestoreWriteAccess();
    return false;
  }
  return true;
#else
  auto folder = root_ / "HKEY_LOCAL_MACHINE";
  // The folder-tree registry's layout: one folder per key, named k_ plus the lower-case name.
  std::u16string_view rest = keyPath;
  while (!rest.empty()) {
    const auto slash = rest.find(u'\\');
    std::string part = qxfw::ToUtf8(rest.substr(0, slash));
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folder /= "k_" + part;
    rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash + 1);
  }
  if (!std::filesystem::is_directory(folder)) return false;
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return true;
#endif
}

}  // namespace errtest
