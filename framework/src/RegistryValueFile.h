// Layout of one registry value's file in the folder-tree registry, all numbers little-endian:
//   magic "QXRV" (4 bytes), layout version (u32), value type (u32),
//   name length in UTF-16 code units (u32), the name (UTF-16LE, no terminator),
//   data size in bytes (u32), the data as it was set.
// The name is kept because the file name holds it case-folded and escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxfw::registry {

inline constexpr char kValueMagic[4] = {'Q', 'X', 'R', 'V'};
inline constexpr std::uint32_t kValueLayoutVersion = 1;
// The largest data a value may hold. Registry values are small; the bound keeps a damaged or
// foreign file in a key's folder from being read into memory whole.
inline constexpr std::uint32_t kMaxValueData = 16u << 20;
// The longest value name, in UTF-16 code units (as on Windows).
inline constexpr std::uint32_t kMaxValueName = 16383;
// The largest file a value of this layout can take: five 32-bit fields, name and data.
inline constexpr std::uint64_t kMaxValueFileSize = sizeof kValueMagic + 4 * 4 + 2 * kMaxValueName + kMaxValueData;

struct ValueRecord {
  std::u16string name;
  std::uint32_t type = 0;
  std::string data;
};

std::string EncodeValue(const ValueRecord& record);
// False for bytes that are not a whole value of this layout.
bool DecodeValue(std::string_view bytes, ValueRecord& record);

}  // namespace qxfw::registry
