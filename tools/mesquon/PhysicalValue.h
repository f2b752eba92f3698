// Physical values: a channel's conversion (its CC block, as the exchange structure carries it)
// applied to raw values.
//
// Rules where the format leaves room:
// - Linear: phys = P2 * raw + P1. Rational: (P1 x^2 + P2 x + P3) / (P4 x^2 + P5 x + P6), with
//   IEEE results where the denominator is 0 (an infinity, or NaN for 0/0).
// - Value tables are taken in ascending order of their raw values (a table stored out of order
//   is sorted first, equal raw values keeping their order; entries with a NaN raw value are
//   dropped). Outside the table both kinds hold the end points. Inside, TableInterpolated
//   interpolates linearly between the neighbours, TableNoInterpolation is a step function:
//   the entry with the largest raw value not above the input.
// - TextTable: the text of the first entry whose raw value equals the input; no match gives
//   the raw value.
// - TextRangeTable: entry 0 carries the default text (its bounds are not used); the other
//   entries match lower <= x <= upper for integer raw values and lower <= x < upper for
//   floating-point ones, the first match in table order wins, no match gives the default.
// - A NaN input stays NaN for every numeric kind; an empty table leaves the raw value.
// - Formula, Unsupported and unknown kinds are not evaluated: the raw value stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesquon/QXMDFAccess.h"

namespace mesquon::tool {

// One converted value: a number, or the text of a text or text-range table.
struct PhysicalValue {
  double number = 0.0;
  const std::string* text = nullptr;  // UTF-8, owned by the conversion; null for a number
};

class PhysicalConversion {
 public:
  // integerRaw: the channel's raw values are integers (selects the upper bound rule of text
  // ranges). The record is copied; it need not outlive the conversion.
  PhysicalConversion(const MDFChannelRecord& record, bool integerRaw);

  // False for the kinds that are carried but not evaluated (Formula, Unsupported, unknown).
  bool Evaluated() const { return evaluated_; }
  // True for the kinds that give the raw value back unchanged (Identity and not evaluated).
  bool KeepsRaw() const { return keepsRaw_; }

  PhysicalValue Apply(double raw) const;

 private:
  struct TextEntry {
    double raw;
    std::string text;
  };
  struct RangeEntry {
    double lower;
    double upper;
    std::string text;
  };

  double LookUp(double x, bool interpolate) const;
  PhysicalValue Text(double x) const;
  PhysicalValue Range(double x) const;

  std::int32_t kind_;
  bool integerRaw_;
  bool evaluated_ = true;
  bool keepsRaw_ = false;
  double parameters_[6] = {};
  std::vector<MDFTablePoint> points_;  // ascending raw values
  std::vector<TextEntry> texts_;       // ascending raw values
  std::vector<RangeEntry> ranges_;     // table order, less the default entry
  std::string defaultText_;
  bool hasDefault_ = false;
};

}  // namespace mesquon::tool
