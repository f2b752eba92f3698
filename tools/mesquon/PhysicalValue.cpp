#include "PhysicalValue.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mesquon::tool {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

PhysicalConversion::PhysicalConversion(const MDFChannelRecord& record, bool integerRaw)
    : kind_(record.conversionKind), integerRaw_(integerRaw) {
  // A table kind with no table behind it converts like an empty table.
  const std::size_t n = record.table && record.tableSize > 0 ? static_cast<std::size_t>(record.tableSize) : 0;
  switch (kind_) {
    case Identity: keepsRaw_ = true; break;
    case Linear:
    case Rational: std::copy(record.parameters, record.parameters + 6, parameters_); break;
    case TableInterpolated:
    case TableNoInterpolation:
      for (std::size_t i = 0; i < n; ++i)
        if (!std::isnan(record.TablePoints()[i].raw)) points_.push_back(record.TablePoints()[i]);
      std::stable_sort(points_.begin(), points_.end(),
                       [](const MDFTablePoint& a, const MDFTablePoint& b) { return a.raw < b.raw; });
      break;
    case TextTable:
      for (std::size_t i = 0; i < n; ++i) {
        const MDFTextTableEntry& e = record.TextTableEntries()[i];
        if (!std::isnan(e.raw)) texts_.push_back({e.raw, U8(e.text)});
      }
      std::stable_sort(texts_.begin(), texts_.end(), [](const TextEntry& a, const TextEntry& b) { return a.raw < b.raw; });
      break;
    case TextRangeTable:
      for (std::size_t i = 0; i < n; ++i) {
        const MDFTextRangeEntry& e = record.TextRangeEntries()[i];
        if (i == 0) {
          defaultText_ = U8(e.text);
          hasDefault_ = true;
        } else {
          ranges_.push_back({e.lower, e.upper, U8(e.text)});
        }
      }
      break;
    default:
      evaluated_ = false;
      keepsRaw_ = true;
      break;
  }
}

PhysicalValue PhysicalConversion::Apply(double x) const {
  const double* p = parameters_;
  switch (kind_) {
    case Linear: return {p[1] * x + p[0], nullptr};
    case Rational: return {(p[0] * x * x + p[1] * x + p[2]) / (p[3] * x * x + p[4] * x + p[5]), nullptr};
    case TableInterpolated: return {LookUp(x, true), nullptr};
    case TableNoInterpolation: return {LookUp(x, false), nullptr};
    case TextTable: return Text(x);
    case TextRangeTable: return Range(x);
    default: return {x, nullptr};
  }
}

double PhysicalConversion::LookUp(double x, bool interpolate) const {
  if (points_.empty()) return x;
  if (std::isnan(x)) return kNaN;
  // The first entry above x; the one before it is the lower neighbour.
  const auto above = std::upper_bound(points_.begin(), points_.end(), x,
                                      [](double v, const MDFTablePoint& e) { return v < e.raw; });
  if (above == points_.begin()) return points_.front().phys;
  const MDFTablePoint& lo = *(above - 1);
  if (above == points_.end() || !interpolate) return lo.phys;
  const MDFTablePoint& hi = *above;  // hi.raw > lo.raw: never a zero-width segment
  return lo.phys + (hi.phys - lo.phys) * ((x - lo.raw) / (hi.raw - lo.raw));
}

PhysicalValue PhysicalConversion::Text(double x) const {
  const auto at = std::lower_bound(texts_.begin(), texts_.end(), x,
                                   [](const TextEntry& e, double v) { return e.raw < v; });
  if (at != texts_.end() && at->raw == x) return {x, &at->text};
  return {x, nullptr};
}

PhysicalValue PhysicalConversion::Range(double x) const {
  for (const RangeEntry& r : ranges_) {
    const bool inside = integerRaw_ ? (r.lower <= x && x <= r.upper) : (r.lower <= x && x < r.upper);
    if (inside) return {x, &r.text};
  }
  if (hasDefault_) return {x, &defaultText_};
  return {x, nullptr};
}

}  // namespace mesquon::tool
