// MDF 4 channels fitted to 3.x: a conversion written as a 3.x type must evaluate exactly as the
// original for every raw value, and one that cannot is left out and named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Mdf3Fit.h"

using mesquon::Conversion;
using mesquon::ConversionType;
using mesquon::PhysicalConverter;

namespace {

Conversion Of(ConversionType t) {
  Conversion c;
  c.present = true;
  c.type = static_cast<std::uint16_t>(t);
  c.unit = "rpm";
  return c;
}

Conversion ValueToText(bool withDefault) {
  Conversion c = Of(ConversionType::ValueToText);
  c.texts = {{1, "one", -1}, {2, "two", -1}, {2, "again", -1}};
  if (withDefault) {
    c.hasDefault = true;
    c.defaultText = "other";
  }
  return c;
}

Conversion RangeToText(bool withDefault) {
  Conversion c = Of(ConversionType::RangeToText);
  c.ranges = {{0, 9, "low", -1}, {10, 19, "high", -1}, {5, 12, "shadowed", -1}};
  if (withDefault) {
    c.hasDefault = true;
    c.defaultText = "out";
  }
  return c;
}

struct Fitted {
  mesquon::GroupSpec spec;
  std::vector<std::string> lost;
};

Fitted Fit(const Conversion& c, std::uint16_t bits = 8) {
  Fitted f;
  f.spec.recordSize = 3;
  mesquon::ChannelSpec& s = f.spec.channels.emplace_back();
  s.dataType = 13;
  s.bitCount = bits;
  s.bitPosition = 0;
  s.conversion = c;
  mesquon::tool::FitToMdf3(f.spec, {"group 0 channel 'c'"}, {}, f.lost);
  return f;
}

}  // namespace

// Written as 3.x types: the same text (or value) for every raw value, integer and not.
TEST(Mdf3Fit, ConversionsWrittenAsThreeXTypesEvaluateAlike) {
  const std::vector<double> raws = {-1, 0, 0.5, 1, 2, 3, 5, 9, 9.5, 10, 12, 19, 19.5, 20, std::nan("")};
  for (const Conversion& original : {ValueToText(false), RangeToText(true)}) {
    const Fitted f = Fit(original);
    ASSERT_TRUE(f.lost.empty()) << f.lost.front();
    const Conversion& written = f.spec.channels[0].conversion;
    EXPECT_TRUE(written.Type() == ConversionType::TextTable || written.Type() == ConversionType::TextRange);
    EXPECT_EQ(written.unit, "rpm");
    for (const bool isInteger : {true, false}) {
      const PhysicalConverter a(original, isInteger), b(written, isInteger);
      for (double raw : raws) {
        EXPECT_EQ(a.Text(raw), b.Text(raw)) << original.type << " " << raw << " " << isInteger;
        if (a.Text(raw).empty()) {
          if (std::isnan(raw)) EXPECT_TRUE(std::isnan(b.Value(raw)));
          else EXPECT_EQ(a.Value(raw), b.Value(raw)) << original.type << " " << raw;
        }
      }
    }
  }
}

// What 3.x cannot evaluate alike is left out, named, and the unit and range stay.
TEST(Mdf3Fit, ConversionsWithoutAThreeXFormAreNamedAndLeftOut) {
  Conversion nested = ValueToText(false);
  nested.texts[0].nested = 0;
  nested.nested.push_back(Of(ConversionType::Linear));
  Conversion nearest = Of(ConversionType::TableNearest);
  nearest.rangeValid = true;
  nearest.maximum = 5;
  const struct {
    Conversion conversion;
    const char* why;
  } cases[] = {
      {ValueToText(true), "(value to text) not written: its default text has no place in a 3.x text table"},
      {nested, "(value to text) not written: entries that apply conversions have no place in a 3.x text table"},
      {RangeToText(false), "(range to text) not written: a 3.x text range always gives its default text"},
      {nearest, "(table nearest) not written: 3.x has no conversion of this kind"},
      {Of(ConversionType::TextToText), "(text to text) not written"},
  };
  for (const auto& c : cases) {
    const Fitted f = Fit(c.conversion);
    ASSERT_EQ(f.lost.size(), 1u) << c.why;
    EXPECT_NE(f.lost[0].find(std::string("group 0 channel 'c': conversion ") + c.why), std::string::npos) << f.lost[0];
    const Conversion& written = f.spec.channels[0].conversion;
    EXPECT_EQ(written.Type(), ConversionType::Identity) << c.why;
    EXPECT_TRUE(written.present);
    EXPECT_EQ(written.unit, "rpm");
    EXPECT_EQ(written.rangeValid, c.conversion.rangeValid);
    EXPECT_EQ(written.maximum, c.conversion.maximum);
  }
}

// A unit without a conversion gets an identity conversion to hold it; a virtual channel (no
// bits) becomes a 64-bit field after the record's bytes.
TEST(Mdf3Fit, UnitsGetAConversionAndVirtualChannelsBits) {
  Conversion unitOnly;
  unitOnly.unit = "s";
  const Fitted f = Fit(unitOnly, 0);
  EXPECT_TRUE(f.lost.empty());
  const mesquon::ChannelSpec& s = f.spec.channels[0];
  EXPECT_TRUE(s.conversion.present);
  EXPECT_EQ(s.conversion.Type(), ConversionType::Identity);
  EXPECT_EQ(s.conversion.unit, "s");
  EXPECT_EQ(s.bitCount, 64);
  EXPECT_EQ(s.bitPosition, std::optional<std::uint64_t>(24));
  EXPECT_EQ(f.spec.recordSize, std::optional<std::uint32_t>(11));

  const Fitted none = Fit(Conversion{});
  EXPECT_FALSE(none.spec.channels[0].conversion.present);
}
