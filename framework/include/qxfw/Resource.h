// Module resources: identified by type, name and language, as in a Windows module's resource
// section. On Windows the system's resource functions serve them; on Linux the framework reads
// the compiled resource image that the build places into the module (see ResourceImage.h).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qxfw/Export.h"
#include "qxfw/Module.h"
#include "qxfw/WString.h"

namespace qxfw {

// A resource type or name: a 16-bit number or a text. Texts compare without regard to case
// (the resource compiler stores them in capitals).
class QXFW_API ResId {
 public:
  ResId(std::uint16_t id) : id_(id) {}  // NOLINT: numbers convert implicitly, as MAKEINTRESOURCE
  ResId(std::u16string_view name) : name_(name) {}
  ResId(const char16_t* name) : name_(name ? name : u"") {}

  bool IsId() const { return name_.empty(); }
  std::uint16_t Id() const { return id_; }
  const std::u16string& Name() const { return name_; }
  // "123" for a number, the text itself for a name.
  std::string ToString() const;

  // Names order before numbers, names by their capitalised text, numbers by value: the order
  // in which a module's resource directory lists them.
  friend QXFW_API std::strong_ordering operator<=>(const ResId& a, const ResId& b);
  friend bool operator==(const ResId& a, const ResId& b) { return (a <=> b) == 0; }

 private:
  std::uint16_t id_ = 0;
  std::u16string name_;
};

// Standard resource types.
inline constexpr std::uint16_t kRtBitmap = 2;
inline constexpr std::uint16_t kRtMenu = 4;
inline constexpr std::uint16_t kRtDialog = 5;
inline constexpr std::uint16_t kRtString = 6;
inline constexpr std::uint16_t kRtVersion = 16;
inline constexpr std::uint16_t kRtHtml = 23;
inline constexpr std::uint16_t kRtManifest = 24;

// Languages (MAKELANGID values).
inline constexpr std::uint16_t kLangNeutral = 0x0000;
inline constexpr std::uint16_t kLangEnglishUS = 0x0409;  // 1033
inline constexpr std::uint16_t kLangFrench = 0x040C;     // 1036

// The data of a resource, or an empty span when the module has none of that type, name and
// language. Language kLangNeutral asks for the module's own choice: a neutral resource if
// there is one, else the first language present. A specific language falls back to the same
// primary language with neutral sublanguage, then to the neutral language. The bytes stay
// valid while the module is loaded.
QXFW_API std::span<const std::byte> FindResource(ModuleHandle module, const ResId& type, const ResId& name,
                                                 std::uint16_t language = kLangNeutral);

struct ResourceEntry {
  ResId type;
  ResId name;
  std::uint16_t language = 0;
  std::size_t size = 0;
};

// Every resource of the module, ordered by type, name and language.
QXFW_API std::vector<ResourceEntry> EnumerateResources(ModuleHandle module);

// A readable type name ("RT_STRING", "RT_HTML", ...) or the number for others.
QXFW_API std::string ResourceTypeName(const ResId& type);

}  // namespace qxfw
