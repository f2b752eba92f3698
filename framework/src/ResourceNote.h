// The ELF note in which the Linux build carries a module's compiled resource image; the build
// (cmake/QxResources.cmake) writes it with the same name and type.
#pragma once

#include <cstdint>
#include <string_view>

namespace qxfw::detail {

inline constexpr std::string_view kResourceNoteName = "QXRES";
inline constexpr std::uint32_t kResourceNoteType = 0x51580001;

}  // namespace qxfw::detail
