#include "Csv.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Rfc4180.h"

namespace mesquon::tool {
namespace {

TEST(CsvTest, FieldsAreQuotedExactlyWhenTheyHoldASeparatorQuoteOrLineBreak) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"n_Engine [rpm]", "n_Engine [rpm]"},
      {"", ""},
      {"T [\xC2\xB0" "C]", "T [\xC2\xB0" "C]"},  // UTF-8 passes through
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rlf\r\n", "\"cr\rlf\r\n\""},
      {"semi;colon 'single'", "semi;colon 'single'"},
  };
  for (const auto& t : cases) {
    std::string out;
    csv::AppendField(out, t.text);
    EXPECT_EQ(out, t.field) << t.text;
  }
}

TEST(CsvTest, QuotedFieldsReadBackWhole) {
  const std::string texts[] = {"a,b", "say \"hi\", twice", "line\r\nbreak", ",\"\n", "plain"};
  std::string doc;
  for (const std::string& t : texts) {
    if (!doc.empty()) doc.push_back(',');
    csv::AppendField(doc, t);
  }
  doc += csv::kLineEnd;
  std::string why;
  const auto records = test::ParseRfc4180(doc, why);
  ASSERT_TRUE(records) << why;
  ASSERT_EQ(records->size(), 1u);
  ASSERT_EQ((*records)[0].size(), std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ((*records)[0][i], texts[i]);
}

TEST(CsvTest, NumbersUseADotAndTheShortestRoundTripForm) {
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0, "0"}, {-0.0, "-0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {1e300, "1e+300"}, {5e-324, "5e-324"},
      {static_cast<double>(0.1f), "0.10000000149011612"}, {123456789012345678.0, "123456789012345680"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& t : cases) {
    std::string out;
    csv::AppendNumber(out, t.v);
    EXPECT_EQ(out, t.text);
  }
}

TEST(CsvTest, DoublesReadBackBitForBit) {
  const double values[] = {1.0 / 3.0, 2.0 / 3.0 * 1e-200, 0.30000000000000004, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), -123.456e78, std::nextafter(1.0, 2.0)};
  for (double v : values) {
    std::string out;
    csv::AppendNumber(out, v);
    double back = 0;
    const auto r = std::from_chars(out.data(), out.data() + out.size(), back);
    ASSERT_EQ(r.ptr, out.data() + out.size()) << out;
    EXPECT_EQ(back, v) << out;
    EXPECT_EQ(out.find(','), std::string::npos) << out;
  }
}

TEST(CsvTest, Float32AndIntegersKeepTheirOwnShortestForm) {
  std::string out;
  csv::AppendNumber(out, 0.1f);
  out += ' ';
  csv::AppendNumber(out, std::numeric_limits<float>::quiet_NaN());
  out += ' ';
  csv::AppendNumber(out, -std::numeric_limits<float>::infinity());
  out += ' ';
  csv::AppendInteger(out, std::numeric_limits<std::int64_t>::min());
  out += ' ';
  csv::AppendInteger(out, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out, "0.1 NaN -Infinity -9223372036854775808 18446744073709551615");
}

}  // namespace
}  // namespace mesquon::tool
