// Registration and unregistration of the error-string modules, read back from the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ModuleCopy.h"
#include "ModuleUnderTest.h"
#include "ScratchRegistry.h"
#include "RegistrationLayout.h"
#include "qxfw/ModuleState.h"
#include "qxfw/WString.h"

namespace errtest {
namespace {

using Names = std::vector<std::u16string>;

constexpr char16_t kVendorKey[] = u"Software\\Trelvix";
constexpr char16_t kBaseKey[] = u"Software\\Trelvix\\ErrorModule";
// A value of another module under the same language key.
constexpr char16_t kOtherValue[] = u"ErrStringDll6_99";
constexpr char16_t kOtherPath[] = u"C:\\Other\\Module.dll";

std::u16string Terminated(const qxfw::WString& text) { return text.str() + u'\0'; }

class Registration : public ScratchRegistry, public ::testing::WithParamInterface<Module> {
 protected:
  const ModuleFacts& facts() const { return Facts(GetParam()); }
  std::u16string key() const { return std::u16string(facts().registrationKey); }
  std::u16string value() const { return std::u16string(facts().valueName); }
  qxfw::WString path() const { return qxfw::ModulePath(Handle(GetParam())); }
};

TEST_P(Registration, WritesTheModulesOwnPathTerminated) {
  ASSERT_FALSE(path().IsEmpty());
  ASSERT_EQ(Register(GetParam()), S_OK);
  DWORD type = REG_NONE;
  EXPECT_EQ(ReadText(key(), value(), &type), Terminated(path()));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(ValueNames(key()), Names{value()});
}

TEST_P(Registration, CreatesTheWholeMissingKeyPath) {
  ASSERT_FALSE(KeyExists(kVendorKey));
  ASSERT_EQ(Register(GetParam()), S_OK);
  EXPECT_TRUE(KeyExists(kVendorKey));
  EXPECT_TRUE(KeyExists(kBaseKey));
  EXPECT_TRUE(KeyExists(key()));
  EXPECT_TRUE(ValueNames(kBaseKey).empty()) << "the value belongs below the language key";
}

TEST_P(Registration, RegisteringAgainLeavesOneValueWithTheLatestPath) {
  WriteText(key(), value(), u"C:\\Earlier\\Place\\Module.dll");
  EXPECT_EQ(Register(GetParam()), S_OK);
  EXPECT_EQ(Register(GetParam()), S_OK);
  EXPECT_EQ(ValueNames(key()), Names{value()});
  EXPECT_EQ(ReadText(key(), value()), Terminated(path()));
}

// An installer that moves the module registers it again from its new place: the one value
// follows the module, whichever place registered last.
TEST_P(Registration, RegisteringFromAnotherPlaceMovesTheOneValueThere) {
  const ModuleCopy moved(GetParam(), ScratchFolder("moved"), ScratchFolder("moved") / "elsewhere");
  ASSERT_TRUE(moved.loaded());
  ASSERT_NE(moved.path().str(), path().str());
  for (const bool fromCopy : {true, false, true}) {
    ASSERT_EQ(fromCopy ? moved.Register() : Register(GetParam()), S_OK);
    EXPECT_EQ(ValueNames(key()), Names{value()});
    EXPECT_EQ(ReadText(key(), value()), Terminated(fromCopy ? moved.path() : path()));
  }
}

// The path is read into a buffer of a fixed size; a path that does not fit would be written
// cut short, naming a file that is not there, so nothing is written then.
TEST_P(Registration, PathMustFitTheBufferWithItsTerminator) {
  const struct {
    std::size_t length;
    HRESULT result;
  } cases[] = {{errormodule::kModulePathCapacity - 1, S_OK},
               {errormodule::kModulePathCapacity, E_FAIL},
               {errormodule::kModulePathCapacity + 7, E_FAIL}};
  const auto fileName = std::filesystem::path(path().str()).filename();
  for (const auto& c : cases) {
    // Folders of at most this many characters, enough of them to give the path its length.
    constexpr std::size_t kFolderNameLimit = 200;
    const auto scratch = ScratchFolder("long");
    auto folder = scratch;
    for (;;) {
      const std::size_t length = (folder / fileName).u16string().size();
      if (length >= c.length) break;
      const std::size_t missing = c.length - length;  // one separator and a name per folder
      std::size_t name = std::min(kFolderNameLimit, missing - 1);
      if (missing - (name + 1) == 1) --name;  // a last folder needs a name of one at least
      folder /= std::string(std::max<std::size_t>(name, 1), 'p');
    }
    RemoveVendorKey();
    const ModuleCopy copy(GetParam(), scratch, folder);
    if (!copy.loaded()) GTEST_SKIP() << "a module cannot be loaded from a path this long here";
    if (copy.path().GetLength() != static_cast<int>(c.length))
      GTEST_SKIP() << "the loader reports the path with another length";

    EXPECT_EQ(copy.Register(), c.result) << c.length;
    EXPECT_EQ(ReadText(key(), value()),
              c.result == S_OK ? std::optional<std::u16string>(Terminated(copy.path())) : std::nullopt)
        << c.length;
    if (c.result != S_OK) {
      EXPECT_FALSE(KeyExists(kVendorKey)) << c.length;
    }
  }
}

TEST_P(Registration, UnregisteringWithoutTheKeySucceedsAndCreatesNothing) {
  EXPECT_EQ(Unregister(GetParam()), S_OK);
  EXPECT_FALSE(KeyExists(kVendorKey));
}

TEST_P(Registration, UnregisteringWithoutTheValueSucceeds) {
  WriteText(key(), kOtherValue, kOtherPath);
  EXPECT_EQ(Unregister(GetParam()), S_OK);
  EXPECT_EQ(ValueNames(key()), Names{kOtherValue});
  EXPECT_EQ(ReadText(key(), kOtherValue), std::u16string(kOtherPath) + u'\0');
}

TEST_P(Registration, UnregisteringRemovesTheValueOnlyAndKeepsTheKey) {
  WriteText(key(), kOtherValue, kOtherPath);
  ASSERT_EQ(Register(GetParam()), S_OK);
  EXPECT_EQ(Unregister(GetParam()), S_OK);
  EXPECT_TRUE(KeyExists(key()));
  EXPECT_EQ(ValueNames(key()), Names{kOtherValue});
  EXPECT_EQ(ReadText(key(), kOtherValue), std::u16string(kOtherPath) + u'\0');
  EXPECT_EQ(ReadText(key(), value()), std::nullopt);
}

TEST_P(Registration, TheLanguageKeyStaysWhenItsLastValueGoes) {
  ASSERT_EQ(Register(GetParam()), S_OK);
  EXPECT_EQ(Unregister(GetParam()), S_OK);
  EXPECT_TRUE(KeyExists(key()));
  EXPECT_TRUE(ValueNames(key()).empty());
  EXPECT_EQ(Unregister(GetParam()), S_OK) << "a second unregistration finds nothing to remove";
}

TEST_P(Registration, WithoutWriteAccessFailsAndWritesNothing) {
  if (!DenyWriteAccess())
    GTEST_SKIP() << "this registry cannot be made unwritable for the test process (Wine creates keys through "
                    "read-only handles and below keys that grant reading only)";
  EXPECT_EQ(Register(GetParam()), E_FAIL);
  RestoreWriteAccess();
  EXPECT_FALSE(KeyExists(kVendorKey));
}

TEST_P(Registration, WhenTheKeyCannotBeCreatedFailsAndWritesNothing) {
  if (!RefuseKeyCreation()) GTEST_SKIP() << "key creation cannot be made to fail in this registry";
  EXPECT_EQ(Register(GetParam()), E_FAIL);
  RestoreWriteAccess();
  EXPECT_FALSE(KeyExists(kBaseKey));
}

// A key that the process may read but not write: registration fails, and so does
// unregistration, since the value it should remove is still there.
TEST_P(Registration, UnwritableKeyKeepsItsValueAndBothCallsFail) {
  WriteText(key(), value(), u"C:\\Earlier\\Place\\Module.dll");
  if (!DenyWriteAccessTo(key()))
    GTEST_SKIP() << "a single key cannot be made unwritable in this registry";
  EXPECT_EQ(Register(GetParam()), E_FAIL);
  EXPECT_EQ(Unregister(GetParam()), E_FAIL);
  RestoreWriteAccess();
  EXPECT_EQ(ReadText(key(), value()), std::u16string(u"C:\\Earlier\\Place\\Module.dll") + u'\0');
}

INSTANTIATE_TEST_SUITE_P(Modules, Registration, ::testing::ValuesIn(kAllModules),
                         [](const auto& test) { return std::string(Facts(test.param).name); });

class BothModules : public ScratchRegistry {};

TEST_F(BothModules, RegisterUnderTheirOwnLanguageKeys) {
  ASSERT_EQ(Register(Module::kDovrelle), S_OK);
  ASSERT_EQ(Register(Module::kPellisk), S_OK);
  EXPECT_EQ(ValueNames(u"Software\\Trelvix\\ErrorModule\\eng"), Names{u"ErrStringDll6_40"});
  EXPECT_EQ(ValueNames(u"Software\\Trelvix\\ErrorModule\\fra"), Names{u"ErrStringDll6_170"});
  EXPECT_EQ(ReadText(u"Software\\Trelvix\\ErrorModule\\eng", u"ErrStringDll6_40"),
            Terminated(qxfw::ModulePath(Handle(Module::kDovrelle))));
  EXPECT_EQ(ReadText(u"Software\\Trelvix\\ErrorModule\\fra", u"ErrStringDll6_170"),
            Terminated(qxfw::ModulePath(Handle(Module::kPellisk))));

  EXPECT_EQ(Unregister(Module::kDovrelle), S_OK);
  EXPECT_TRUE(ValueNames(u"Software\\Trelvix\\ErrorModule\\eng").empty());
  EXPECT_EQ(ValueNames(u"Software\\Trelvix\\ErrorModule\\fra"), Names{u"ErrStringDll6_170"});
}

TEST_F(BothModules, RegisterFromTheirOwnModuleStates) {
  // A host calling the exports from its own state: each module still reads its own tag and
  // path, and the host's state is current again afterwards.
  qxfw::ModuleState* const hostState = qxfw::CurrentModuleState();
  ASSERT_EQ(Register(Module::kPellisk), S_OK);
  EXPECT_EQ(qxfw::CurrentModuleState(), hostState);
  EXPECT_FALSE(KeyExists(u"Software\\Trelvix\\ErrorModule\\eng"));
  EXPECT_TRUE(KeyExists(u"Software\\Trelvix\\ErrorModule\\fra"));
}

#if defined(_WIN32)
// Installers may call the exports by ordinal.
TEST(ErrorModuleExports, HaveTheirFixedOrdinals) {
  for (Module module : kAllModules) {
    const auto handle = static_cast<HMODULE>(Handle(module));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(1))),
              qxfw::ModuleSymbol(handle, "DllRegisterServer"));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(2))),
              qxfw::ModuleSymbol(handle, "DllUnregisterServer"));
    EXPECT_NE(qxfw::ModuleSymbol(handle, "DllRegisterServer"), nullptr);
  }
}
#endif

}  // namespace
}  // namespace errtest
