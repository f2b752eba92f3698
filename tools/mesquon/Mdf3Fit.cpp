#include "Mdf3Fit.h"

#include <algorithm>

#include "ChannelText.h"
#include "StoredTypes.h"

namespace mesquon::tool {

namespace {

// The 3.x form of c, or an empty string with c changed; otherwise why it has none.
std::string Refit(Conversion& c) {
  switch (c.Type()) {
    case ConversionType::Identity:
    case ConversionType::Linear:
    case ConversionType::Rational:
    case ConversionType::Formula:
    case ConversionType::TableInterpolated:
      return {};
    case ConversionType::ValueToText: {
      // A 3.x text table: the raws that match give their texts, the others the raw value.
      if (c.hasDefault) return "its default text has no place in a 3.x text table";
      if (std::any_of(c.texts.begin(), c.texts.end(), [](const TextTableEntry& e) { return e.nested >= 0; }))
        return "entries that apply conversions have no place in a 3.x text table";
      c.type = static_cast<std::uint16_t>(ConversionType::TextTable);
      return {};
    }
    case ConversionType::RangeToText: {
      // A 3.x text range: entry 0 the default, then the ranges, matched alike.
      if (!c.hasDefault) return "a 3.x text range always gives its default text where 4.x gives the raw value";
      if (c.defaultNested >= 0 ||
          std::any_of(c.ranges.begin(), c.ranges.end(), [](const TextRangeEntry& e) { return e.nested >= 0; }))
        return "entries that apply conversions have no place in a 3.x text range";
      TextRangeEntry fallback;
      fallback.text = c.defaultText;
      c.ranges.insert(c.ranges.begin(), fallback);
      c.type = static_cast<std::uint16_t>(ConversionType::TextRange);
      c.hasDefault = false;
      c.defaultText.clear();
      return {};
    }
    default:
      return "3.x has no conversion of this kind";
  }
}

}  // namespace

namespace {

void FitChannel(ChannelSpec& spec, const std::string& place, std::vector<std::string>& lost) {
  Conversion& c = spec.conversion;
  const std::string name = c.name.empty() ? std::string() : " '" + c.name + "'";
  if (c.present) {
    const std::string why = Refit(c);
    if (!why.empty()) {
      lost.push_back(place + ": conversion" + name + " (" + ConversionName(c) + ") not written: " + why +
                     "; the raw values are written");
      Conversion plain;
      plain.unit = c.unit;
      plain.rangeValid = c.rangeValid;
      plain.minimum = c.minimum;
      plain.maximum = c.maximum;
      c = std::move(plain);
    } else if (!c.name.empty() || !c.comment.empty()) {
      lost.push_back(place + ": the conversion's name and comment not written: 3.x has no place for them");
    }
  }
  // 3.x keeps the unit in the conversion block: a channel with a unit gets an identity one.
  if (!c.present && (!c.unit.empty() || c.rangeValid)) {
    c.type = static_cast<std::uint16_t>(ConversionType::Identity);
    c.present = true;
  }
  c.name.clear();
  c.comment.clear();
  c.nested.clear();
}

}  // namespace

void FitToMdf3(GroupSpec& spec, const std::vector<std::string>& places,
               const std::vector<std::optional<std::uint32_t>>& longest, std::vector<std::string>& lost) {
  constexpr std::uint16_t kIndexBits = 64, kHalfWidenedBits = 32;
  // A field of that many bits after the record's bytes, for a value the record does not hold as
  // 3.x would.
  auto placeAfterRecord = [&](ChannelSpec& s, std::uint32_t bits) {
    s.bitCount = static_cast<std::uint16_t>(bits);
    s.bitPosition = std::uint64_t{*spec.recordSize} * 8;
    *spec.recordSize += bits / 8;
  };
  for (std::size_t i = 0; i < spec.channels.size(); ++i) {
    ChannelSpec& s = spec.channels[i];
    FitChannel(s, places[i], lost);
    if (!spec.recordSize) continue;
    if (i < longest.size() && longest[i])
      placeAfterRecord(s, 8 * std::clamp<std::uint32_t>(*longest[i], 1, kMostFieldBytes));
    // Half-precision floats (MDF 4.2) have no 3.x type: widened to 32 bits.
    else if ((s.dataType == kFloatBE || s.dataType == kFloatLE) && s.bitCount == 16)
      placeAfterRecord(s, kHalfWidenedBits);
    else if (s.bitCount == 0)
      placeAfterRecord(s, kIndexBits);
    // Values the record does not hold (a remote master's come from another group).
    else if (!s.bitPosition)
      placeAfterRecord(s, (s.bitCount + 7u) / 8 * 8);
  }
}

}  // namespace mesquon::tool
