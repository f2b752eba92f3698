// A registry that each test starts empty: on Linux a private registry root per test, on
// Windows (under Wine, the test prefix's own registry) the vendor key removed before and after.
// With helpers that read it back as the error service would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qxfw/Registry.h"

namespace errtest {

class ScratchRegistry : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static bool KeyExists(std::u16string_view path);
  // The value's data as stored (terminator included), or nothing when key or value is missing.
  static std::optional<std::u16string> ReadText(std::u16string_view keyPath, std::u16string_view valueName,
                                                DWORD* type = nullptr);
  static std::vector<std::u16string> ValueNames(std::u16string_view keyPath);
  // Removes "Software\Trelvix" with everything below it, as at the start of each test.
  static void RemoveVendorKey();
  // Creates the key if needed and writes a REG_SZ value with its terminator.
  static void WriteText(std::u16string_view keyPath, std::u16string_view valueName, std::u16string_view text);

  // Makes HKEY_LOCAL_MACHINE unwritable for this process until the test ends; false where it
  // cannot be arranged.
  bool DenyWriteAccess();
  // Makes creating keys below HKEY_LOCAL_MACHINE fail for this process until the test ends,
  // without taking write access (Windows: the root stands in for a volatile key, below which
  // no lasting key can be made); false where it cannot be arranged.
  bool RefuseKeyCreation();
  // Makes one existing key unwritable: on Linux its folder, on Windows its access list, which
  // then grants reading only; false where it cannot be arranged.
  bool DenyWriteAccessTo(std::u16string_view keyPath);
  // Gives back what the two above took.
  void RestoreWriteAccess();

 private:
#if defined(_WIN32)
  HKEY override_ = nullptr;
  std::vector<std::u16string> locked_;
#else
  std::filesystem::path root_;
  std::error_code ignored_;
#endif
};

}  // namespace errtest
