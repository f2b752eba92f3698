/*
 * Orders and prints resource identifiers. Any number sorts after any name. Names compare with
 * ASCII letters folded to upper case, and when one is a prefix of the other, the shorter comes
 * first. ResourceTypeName prints seven known numeric types by their RT_ names and anything else
 * through ToString.
 */
#include "qxfw/Resource.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qxfw {

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

}  // namespace

std::strong_ordering operator<=>(const ResId& a, const ResId& b) {
  if (a.IsId() != b.IsId()) return a.IsId() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (a.IsId()) return a.Id() <=> b.Id();
  const auto& x = a.Name();
  const auto& y = b.Name();
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (auto c = Upper(x[i]) <=> Upper(y[i]); c != 0) return c;
  return x.size() <=> y.size();
}

std::string ResId::ToString() const { return IsId() ? std::to_string(id_) : ToUtf8(name_); }

std::string ResourceTypeName(const ResId& type) {
  static constexpr std::array<std::pair<std::uint16_t, const char*>, 7> kNames{{
      {kRtBitmap, "RT_BITMAP"},
      {kRtMenu, "RT_MENU"},
      {kRtDialog, "RT_DIALOG"},
      {kRtString, "RT_STRING"},
      {kRtVersion, "RT_VERSION"},
      {kRtHtml, "RT_HTML"},
      {kRtManifest, "RT_MANIFEST"},
  }};
  if (type.IsId())
    for (const auto& [id, text] : kNames)
      if (id == type.Id()) return text;
  return type.ToString();
}

}  // namespace qxfw
