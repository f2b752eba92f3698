// The string tables of the error-string modules against the expected texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ModuleUnderTest.h"
#include "qxfw/Resource.h"
#include "qxfw/StringResource.h"
#include "qxfw/WString.h"

namespace errtest {
namespace {

// Every id of the tables lies below this; ids above it are checked to be empty as well.
constexpr unsigned kHighestIdChecked = 1023;
constexpr unsigned kStringsPerBlock = 16;

std::u16string Load(Module module, unsigned id) {
  qxfw::WString text;
  if (const auto handle = Handle(module)) qxfw::LoadStringFrom(handle, id, text);
  return text.str();
}

std::string Show(std::u16string_view text) { return qxfw::ToUtf8(text); }

class StringTable : public ::testing::TestWithParam<Module> {
 protected:
  const ModuleFacts& facts() const { return Facts(GetParam()); }
};

TEST_P(StringTable, EveryTextIsExact) {
  for (const auto& expected : facts().strings)
    EXPECT_EQ(Show(Load(GetParam(), expected.id)), Show(expected.text)) << facts().name << " string " << expected.id;
}

TEST_P(StringTable, NoOtherIdHoldsAString) {
  for (unsigned id = 0; id <= kHighestIdChecked; ++id) {
    const bool expected = std::any_of(facts().strings.begin(), facts().strings.end(),
                                      [id](const ExpectedString& s) { return s.id == id; });
    if (!expected) {
      EXPECT_EQ(Show(Load(GetParam(), id)), "") << facts().name << " string " << id;
    }
  }
}

// Each string block carries the module's language, and no other.
TEST_P(StringTable, BlocksCarryTheModulesLanguage) {
  const auto handle = Handle(GetParam());
  ASSERT_NE(handle, nullptr);
  const std::uint16_t other = facts().language == qxfw::kLangFrench ? qxfw::kLangEnglishUS : qxfw::kLangFrench;
  for (const auto& expected : facts().strings) {
    const auto block = static_cast<std::uint16_t>(expected.id / kStringsPerBlock + 1);
    const auto data = qxfw::FindResource(handle, qxfw::kRtString, block, facts().language);
    ASSERT_FALSE(data.empty()) << facts().name << " string " << expected.id;
    qxfw::WString text;
    ASSERT_TRUE(qxfw::StringFromBlock(data, expected.id % kStringsPerBlock, text));
    EXPECT_EQ(Show(text.view()), Show(expected.text));
    EXPECT_TRUE(qxfw::FindResource(handle, qxfw::kRtString, block, other).empty())
        << facts().name << " block " << block << " in a second language";
  }
}

// The registration key ends in string 2.
TEST_P(StringTable, LanguageTagIsTheLastPartOfTheRegistrationKey) {
  const auto key = facts().registrationKey;
  EXPECT_EQ(Show(Load(GetParam(), 2)), Show(key.substr(key.rfind(u'\\') + 1)));
}

INSTANTIATE_TEST_SUITE_P(Modules, StringTable, ::testing::ValuesIn(kAllModules),
                         [](const auto& test) { return std::string(Facts(test.param).name); });

// The peculiarities that a careless transcription loses.
TEST(StringTableDetails, TextsKeepWhatIsEasyToLose) {
  const auto dovrelle61 = Load(Module::kDovrelle, 61);
  EXPECT_TRUE(dovrelle61.ends_with(u"'%1'. ")) << "string 61 ends in a blank";
  for (unsigned id : {601u, 602u}) {
    const auto text = Load(Module::kPellisk, id);
    EXPECT_EQ(std::count(text.begin(), text.end(), u'\n'), 1) << "string " << id;
    EXPECT_EQ(text.find(u"\\n"), std::u16string::npos) << "string " << id;
  }
  const auto pellisk804 = Load(Module::kPellisk, 804);
  EXPECT_EQ(pellisk804.find(u"%1"), std::u16string::npos);
  EXPECT_NE(pellisk804.find(u"%2 (%3)"), std::u16string::npos);
  for (Module module : kAllModules) EXPECT_NE(Load(module, 63).find(u"\"%1\""), std::u16string::npos);
  for (unsigned id : {30u, 99u, 200u, 300u, 400u})
    EXPECT_TRUE(Load(Module::kDovrelle, id).starts_with(u"***** Strings ")) << "header row " << id;
  EXPECT_NE(Load(Module::kDovrelle, 30).find(u"031-050"), std::u16string::npos);
  EXPECT_EQ(Load(Module::kPellisk, 20), u"Impossible d'ex\u00e9cuter la fonction '%1'.");
}

}  // namespace
}  // namespace errtest
