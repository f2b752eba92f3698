// Other builds of the same registration code: the language tag is the only part of the
// registration that comes from the resources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleUnderTest.h"
#include "ScratchRegistry.h"
#include "qxfw/WString.h"

namespace errtest {
namespace {

using Names = std::vector<std::u16string>;

constexpr char16_t kBaseKey[] = u"Software\\Trelvix\\ErrorModule";
constexpr char16_t kEnglishKey[] = u"Software\\Trelvix\\ErrorModule\\eng";
constexpr char16_t kGermanKey[] = u"Software\\Trelvix\\ErrorModule\\deu";
constexpr char16_t kValueName[] = u"ErrStringDll6_40";

std::u16string PathOf(Module module) { return qxfw::ModulePath(Handle(module)).str() + u'\0'; }

class OtherBuilds : public ScratchRegistry {};

TEST_F(OtherBuilds, ASecondLanguageBuildRegistersTheSameNameUnderItsOwnKey) {
  ASSERT_EQ(Facts(Module::kDovrelleGerman).registrationKey, kGermanKey);
  ASSERT_EQ(Register(Module::kDovrelle), S_OK);
  ASSERT_EQ(Register(Module::kDovrelleGerman), S_OK);
  EXPECT_EQ(ValueNames(kEnglishKey), Names{kValueName});
  EXPECT_EQ(ValueNames(kGermanKey), Names{kValueName});
  EXPECT_EQ(ReadText(kEnglishKey, kValueName), PathOf(Module::kDovrelle));
  EXPECT_EQ(ReadText(kGermanKey, kValueName), PathOf(Module::kDovrelleGerman));

  EXPECT_EQ(Unregister(Module::kDovrelleGerman), S_OK);
  EXPECT_TRUE(ValueNames(kGermanKey).empty());
  EXPECT_EQ(ReadText(kEnglishKey, kValueName), PathOf(Module::kDovrelle));
}

// Without string 2 the key would be the parent of every language key. Such a build neither
// registers nor removes anything there, and says so.
TEST_F(OtherBuilds, WithoutALanguageTagNothingIsRegisteredOrRemoved) {
  const std::u16string earlier = u"C:\\Earlier\\Place\\Module.dll";
  WriteText(kBaseKey, kValueName, earlier);
  EXPECT_EQ(Register(Module::kDovrelleUntagged), E_FAIL);
  EXPECT_EQ(Unregister(Module::kDovrelleUntagged), E_FAIL);
  EXPECT_EQ(ValueNames(kBaseKey), Names{kValueName});
  EXPECT_EQ(ReadText(kBaseKey, kValueName), earlier + u'\0');
}

}  // namespace
}  // namespace errtest
