// Numbers of the MDF 4 block layouts that the reader uses: identifiers, header and field
// offsets, type codes. One place for all of them.
#pragma once

#include <cstdint>

namespace mesquon::layout4 {

constexpr std::uint64_t kIdBlockSize = 64;
constexpr std::uint64_t kHeaderOffset = 64;  // the HD block
constexpr std::uint64_t kBlockHeadSize = 24; // id, reserved, length, link count
constexpr std::uint16_t kFirstVersion = 400;
constexpr unsigned kIdVersionOffset = 28;
constexpr unsigned kIdUnfinishedFlagsOffset = 60;
// Unfinished-file flags: the cycle counts of the channel groups were not updated.
constexpr std::uint16_t kUnfinishedCycleCounts = 1u << 0;
// ... and the length of the last DT block was not updated.
constexpr std::uint16_t kUnfinishedLastDtLength = 1u << 2;

// Least data-section sizes (bytes after the links).
constexpr std::uint64_t kHdData = 32, kFhData = 16, kDgData = 8, kCgData = 32, kCnData = 72, kCcData = 24,
                        kSiData = 8, kDzData = 24, kDlDataLeast = 8, kHlData = 8, kAtData = 40, kEvData = 32;
// Least link counts.
constexpr std::uint64_t kHdLinks = 6, kFhLinks = 2, kDgLinks = 4, kCgLinks = 6, kCnLinks = 8, kCcLinks = 4,
                        kSiLinks = 3, kHlLinks = 1, kDlLinks = 1, kAtLinks = 4, kEvLinks = 5;

// Channel types.
constexpr std::uint8_t kCnFixed = 0, kCnVlsd = 1, kCnMaster = 2, kCnVirtualMaster = 3, kCnSync = 4,
                       kCnMaxLength = 5, kCnVirtualData = 6;
// Data types.
constexpr std::uint8_t kDtUnsignedLe = 0, kDtUnsignedBe = 1, kDtSignedLe = 2, kDtSignedBe = 3, kDtFloatLe = 4,
                       kDtFloatBe = 5, kDtLatin1 = 6, kDtUtf8 = 7, kDtUtf16Le = 8, kDtUtf16Be = 9, kDtBytes = 10,
                       kDtMimeSample = 11, kDtMimeStream = 12, kDtCanOpenDate = 13, kDtCanOpenTime = 14;
// Channel flags.
constexpr std::uint32_t kCnAllInvalid = 1u << 0, kCnInvalBitValid = 1u << 1, kCnRangeValid = 1u << 3,
                        kCnDefaultX = 1u << 12;
// Channel-group flags.
constexpr std::uint16_t kCgVlsd = 1u << 0, kCgRemoteMaster = 1u << 3;
// LD block flags (4.2): its DI links follow its DV links.
constexpr std::uint32_t kLdInvalidData = 1u << 31;
// Conversion types.
constexpr std::uint8_t kCcIdentity = 0, kCcLinear = 1, kCcRational = 2, kCcAlgebraic = 3, kCcTableInterpolated = 4,
                       kCcTable = 5, kCcRangeToValue = 6, kCcValueToText = 7, kCcRangeToText = 8, kCcTextToValue = 9,
                       kCcTextToText = 10, kCcBitfieldText = 11;
constexpr std::uint16_t kCcRangeValid = 1u << 1;
// Zip types of DZ blocks.
constexpr std::uint8_t kZipDeflate = 0, kZipTransposeDeflate = 1;

}  // namespace mesquon::layout4
