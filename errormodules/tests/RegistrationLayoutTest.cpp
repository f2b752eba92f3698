// Key paths and value names as the error service looks them up.
#include <gtest/gtest.h>

#include "RegistrationLayout.h"

namespace errormodule {
namespace {

std::string Show(const qxfw::WString& text) { return qxfw::ToUtf8(text.view()); }

TEST(RegistrationLayout, KeyPathEndsInTheLanguageTag) {
  const struct {
    const char16_t* tag;
    const char* key;
  } cases[] = {
      {u"eng", "Software\\Trelvix\\ErrorModule\\eng"},
      {u"fra", "Software\\Trelvix\\ErrorModule\\fra"},
      {u"deu", "Software\\Trelvix\\ErrorModule\\deu"},  // another language build, another key
  };
  for (const auto& c : cases) EXPECT_EQ(Show(RegistrationKeyPath(c.tag)), c.key);
}

TEST(RegistrationLayout, ValueNameJoinsBothNumbersInDecimal) {
  const struct {
    RegistrationNumbers numbers;
    const char* name;
  } cases[] = {
      {{6, 40}, "ErrStringDll6_40"},
      {{6, 170}, "ErrStringDll6_170"},
      {{0, 0}, "ErrStringDll0_0"},
      {{12345, 7}, "ErrStringDll12345_7"},
      {{-1, 2147483647}, "ErrStringDll-1_2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(RegistrationValueName(c.numbers)), c.name);
}

}  // namespace
}  // namespace errormodule
