#include <gtest/gtest.h>

#include "qxfw/WString.h"

using qxfw::WString;

TEST(WString, FindLeftMidDelete) {
  WString s(u"Raster1\\\\Device");
  EXPECT_EQ(s.Find(u"\\\\"), 7);
  EXPECT_EQ(s.Find(u"x"), -1);
  EXPECT_EQ(s.Find(u'D', 8), 9);
  EXPECT_EQ(s.Find(u"R", 100), -1);
  EXPECT_EQ(s.Left(7), WString(u"Raster1"));
  EXPECT_EQ(s.Mid(9), WString(u"Device"));
  EXPECT_EQ(s.Mid(9, 3), WString(u"Dev"));
  EXPECT_EQ(s.Mid(50), WString());
  EXPECT_EQ(s.Left(-1), WString());
  EXPECT_EQ(s.Delete(7, 2), 13);
  EXPECT_EQ(s, WString(u"Raster1Device"));
  EXPECT_EQ(s.Delete(20, 2), 13);
}

TEST(WString, TrimUsesFrameworkWhiteSpace) {
  WString s(u" \t\r\n Gain  raw \v\f");
  s.TrimRight();
  EXPECT_EQ(s, WString(u" \t\r\n Gain  raw"));
  s.TrimLeft();
  EXPECT_EQ(s, WString(u"Gain  raw"));
  WString blanks(u"   ");
  EXPECT_TRUE(blanks.Trim().IsEmpty());
}

TEST(WString, Format) {
  struct Case {
    std::u16string expected;
    WString got;
  };
  auto f = [](const char16_t* fmt, auto... args) {
    WString w;
    w.Format(fmt, args...);
    return w;
  };
  const Case cases[] = {
      {u"CN 3, CG 1, DG 0", f(u"CN %d, CG %d, DG %d", 3, 1, 0)},
      {u"3.00    ", f(u"%d.%02d    ", 3, 0)},
      {u"2.10    ", f(u"%d.%02d    ", 2, 10)},
      {u"-42|7|ff|100%", f(u"%d|%u|%x|100%%", -42, 7u, 255u)},
      {u"ErrStringDll6_170", f(u"ErrStringDll%d_%d", 6, 170)},
      {u"[  ab][ab  ]", f(u"[%4s][%-4s]", u"ab", u"ab")},
      {u"narrow", f(u"%hs", "narrow")},
      {u"1.5", f(u"%g", 1.5)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.expected);
}

TEST(WString, CompareAndBstrCopy) {
  EXPECT_LT(WString(u"abc").Compare(WString(u"abd")), 0);
  EXPECT_TRUE(WString(u"b") > WString(u"a"));
  WString s(u"Tr\u00e8s");
  BSTR b = s.AllocSysString();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(b[3], u's');
  EXPECT_EQ(b[4], 0);
  SysFreeString(b);
}

TEST(WString, Utf8RoundTripAndUnpairedSurrogate) {
  const std::u16string text = u"A\u00e9\u20ac\U0001F600";
  EXPECT_EQ(qxfw::FromUtf8(qxfw::ToUtf8(text)), text);
  EXPECT_EQ(qxfw::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(qxfw::FromUtf8("\xC3"), u"\uFFFD");
}
