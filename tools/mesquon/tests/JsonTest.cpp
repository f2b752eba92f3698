// The JSON layer of the tool: numbers that must read back bit for bit, full 64-bit integers,
// text escapes and broken UTF-16, and parse errors that say where.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Json.h"

namespace mesquon::json {
namespace {

std::string Printed(double v) {
  std::string s;
  AppendDouble(s, v);
  return s;
}

TEST(JsonNumbers, DoublesPrintShortestAndReadBackExactly) {
  const double values[] = {0.1, 1.0 / 3.0, -2.5e-308, 1.7976931348623157e308, 5e-324, 123456789.0, -0.0};
  for (double v : values) {
    const std::string text = Printed(v);
    Value parsed;
    std::string error;
    ASSERT_TRUE(Parse(text, parsed, error)) << text << ": " << error;
    double back = parsed.kind == Value::Kind::Real ? parsed.d
                  : parsed.kind == Value::Kind::Int ? static_cast<double>(parsed.i)
                                                    : static_cast<double>(parsed.u);
    EXPECT_EQ(0, std::memcmp(&back, &v, sizeof v)) << text;
  }
  EXPECT_EQ(Printed(0.1), "0.1");
  EXPECT_EQ(Printed(std::numeric_limits<double>::quiet_NaN()), "\"NaN\"");
  EXPECT_EQ(Printed(std::numeric_limits<double>::infinity()), "\"Infinity\"");
  EXPECT_EQ(Printed(-std::numeric_limits<double>::infinity()), "\"-Infinity\"");
}

TEST(JsonNumbers, IntegersKeepAll64Bits) {
  Value v;
  std::string error;
  ASSERT_TRUE(Parse("[9007199254740993, -9223372036854775808, 18446744073709551615]", v, error)) << error;
  ASSERT_EQ(v.items.size(), 3u);
  EXPECT_EQ(v.items[0].i, 9007199254740993LL);
  EXPECT_EQ(v.items[1].i, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(v.items[2].kind, Value::Kind::UInt);
  EXPECT_EQ(v.items[2].u, std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonText, EscapesAndSurrogatesRoundTrip) {
  Value v;
  std::string error;
  // An escaped pair is one code point; a lone surrogate becomes U+FFFD.
  ASSERT_TRUE(Parse(R"(["a\"b\\c\n\t\u00e9", "\ud83d\ude00", "\ud800x"])", v, error)) << error;
  EXPECT_EQ(v.items[0].s, "a\"b\\c\n\t\xC3\xA9");
  EXPECT_EQ(v.items[1].s, "\xF0\x9F\x98\x80");
  EXPECT_EQ(v.items[2].s, "\xEF\xBF\xBDx");
  std::string out;
  AppendString(out, "q\"\x01\n\xC3\xA9");
  EXPECT_EQ(out, "\"q\\\"\\u0001\\n\xC3\xA9\"");
}

TEST(JsonErrors, NameLineAndColumn) {
  struct Case {
    const char* text;
    const char* expected;
  };
  static const std::string deep(100, '[');
  const Case cases[] = {
      {"{\n  \"a\": 1,\n  \"b\": }", "line 3, column 8"},
      {"[1, 2", "line 1, column 6"},
      {"[1] x", "line 1, column 5"},
      {"\"\\q\"", "line 1"},
      {"[01]", "bad number"}, {"[1.]", "bad number"}, {"[-]", "bad number"}, {"[1e+]", "bad number"},
      {"[tru]", "invalid literal"},
      {deep.c_str(), "nesting too deep"},
  };
  for (const Case& c : cases) {
    Value v;
    std::string error;
    EXPECT_FALSE(Parse(c.text, v, error)) << c.text;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.text << " gave: " << error;
  }
}

}  // namespace
}  // namespace mesquon::json
