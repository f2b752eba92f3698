// Whether a data group's declared records can be held: the file must hold their bytes (a
// last record cut short aside), the counts must fit the exchange structure, and the samples
// they would take must stay in proportion to those bytes. Every well-formed file passes.
#pragma once

#include <cstdint>

namespace mesquon {

struct MDFDataGroupBlock;

// Samples may take this many bytes per byte of record data, plus the allowance.
constexpr std::uint64_t kSampleBytesPerDataByte = 64;
constexpr std::uint64_t kSampleAllowance = 64u << 20;

bool GroupFitsFile(const MDFDataGroupBlock& group, std::uint64_t fileSize);

}  // namespace mesquon
