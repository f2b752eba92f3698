#include <gtest/gtest.h>

#include <string>

#include "qxfw/CodePage.h"

using namespace qxfw;

// The default ANSI code page of the build machines (and of Wine's default prefix) is 1252.
TEST(CodePage, Windows1252IsExact) {
  ASSERT_EQ(ThreadAnsiCodePage(), 1252u);
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 255u);
  EXPECT_EQ(wide[0x80 - 1], u'\u20AC');
  EXPECT_EQ(wide[0x9F - 1], u'\u0178');
  EXPECT_EQ(wide[0xE9 - 1], u'\u00E9');
  // The five bytes the page leaves undefined map to the C1 controls of the same value.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(wide[static_cast<std::size_t>(b - 1)], char16_t(b)) << b;
  EXPECT_EQ(WideToAnsi(wide), all);
}

// Texts of every length up to a few wide steps, with one byte of 0x80 to 0x9F (or none) at
// each place: each character as the byte alone gives it.
TEST(CodePage, Windows1252TextsOfAnyLength) {
  ASSERT_EQ(ThreadAnsiCodePage(), 1252u);
  std::u16string single[256];
  for (int b = 1; b < 256; ++b) single[b] = AnsiToWide(std::string(1, static_cast<char>(b)));
  for (std::size_t n = 0; n <= 50; ++n)
    for (std::size_t at = 0; at <= n; ++at) {
      std::string text;
      for (std::size_t k = 0; k < n; ++k) text.push_back(static_cast<char>(k == at ? 0x80 + (k % 32) : 0x20 + (k * 7) % 0x5F + (k % 3 ? 0 : 0x80)));
      std::u16string expected;
      for (char c : text) expected += single[static_cast<unsigned char>(c)];
      ASSERT_EQ(AnsiToWide(text), expected) << n << " " << at;
    }
}

TEST(CodePage, UnmappableBecomesDefaultCharacter) {
  EXPECT_EQ(WideToAnsi(u"a\u4E2Db"), "a?b");
  EXPECT_EQ(WideToAnsi(u"x\U0001F600"), "x??");
  EXPECT_EQ(AnsiToWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

#if !defined(_WIN32)
TEST(CodePage, DoubleBytePagesThroughIconv) {
  struct Case {
    unsigned cp;
    std::u16string text;
  };
  const Case cases[] = {{932, u"\u65E5\u672C"}, {936, u"\u4E2D\u6587"}, {949, u"\uD55C\uAE00"}, {950, u"\u4E2D\u6587"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetThreadAnsiCodePage(c.cp)) << c.cp;
    const std::string narrow = WideToAnsi(c.text);
    EXPECT_EQ(narrow.size(), 4u) << c.cp;
    EXPECT_EQ(AnsiToWide(narrow), c.text) << c.cp;
  }
  EXPECT_FALSE(SetThreadAnsiCodePage(12345));
  ASSERT_TRUE(SetThreadAnsiCodePage(1252));
}
#endif
