// Library-wide state, one instance per loaded library. The read side uses readFile,
// lastStatus and powersOfTwo; the write side only writeFile.
#pragma once

#include <cstdint>

#include "qxfw/File.h"

namespace mesquon {

extern qxfw::File readFile;
extern qxfw::File writeFile;
// The status that the last failing read-side routine set; never reset.
extern std::int32_t lastStatus;
// Entry i = 2^i; entry 63 has only its top bit set. Refilled by every Read.
extern std::uint64_t powersOfTwo[64];

void FillPowersOfTwo();

// Reads size bytes at offset of readFile into buf; bytes past the end of the file are zero.
// Returns how many bytes the file held.
std::size_t ReadBlockBytes(std::uint64_t offset, unsigned char* buf, std::size_t size);

}  // namespace mesquon
