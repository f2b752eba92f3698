// The numbers a file stores for a channel's data type and kind, as the catalog gives them
// (Channel::dataType in its 3.x form; Channel::storedChannelType, storedDataType and flags as
// an MDF 4 file stores them).
#pragma once

#include <cstdint>

namespace mesquon::tool {

// CN data types of 3.x (and the 3.x form of every 4.x one).
enum : std::uint16_t {
  kUInt = 0, kInt = 1, kFloat = 2, kDouble = 3, kVaxF = 4, kVaxG = 5, kVaxD = 6, kString = 7, kBytes = 8,
  kUIntBE = 9, kIntBE = 10, kFloatBE = 11, kDoubleBE = 12, kUIntLE = 13, kIntLE = 14, kFloatLE = 15, kDoubleLE = 16,
};

// MDF 4 channel types, data types and channel flags.
namespace mdf4 {
constexpr std::uint8_t kVlsdChannel = 1, kVirtualMaster = 3, kVirtualData = 6;
constexpr std::uint8_t kFloatLe = 4, kFloatBe = 5, kLatin1 = 6, kUtf16Le = 8, kUtf16Be = 9;
constexpr std::uint32_t kAllInvalid = 1u << 0;
}  // namespace mdf4

}  // namespace mesquon::tool
