// Many narrow integer channels of the same records decoded together. Sixteen records at a time,
// the bytes that hold the channels are turned so that each byte position of the records lies in
// one register: every channel is then a shift and a mask of one or two such registers, sixteen
// values an instruction, where decoding it alone costs a load per value. Bit-packed records
// (flags and short fields side by side, as buses carry them) hold dozens of such channels.
#pragma once

#include <cstddef>
#include <vector>

#include "ChannelDecoder.h"

namespace mesquon {

// A channel this way takes: an integer of one to three bytes (its bits within them), little-endian,
// inside the record, into elements of 1 or 2 bytes.
bool IsNarrowField(const ChannelDecoder& d);

// Records from the first on, by fields (each IsNarrowField) whose values lie within 64 bytes of
// each other, into their buffers from element `first` on, as DecodeColumn would: 16 records at
// a time (32 with AVX2) as long as the 16-byte loads stay within the records and the
// kDecodeLoadPadding bytes after them. Returns how many records it decoded (a multiple of 16):
// the rest are the caller's.
// 0 where the processor has no SSE2 or the fields are too few to gain (four a 16-byte span).
// Whether this build and processor have that kernel (NarrowKernel, beside DecodeRecords).
bool NarrowKernelAvailable(NarrowKernel kernel);

std::size_t DecodeNarrowFields(const std::vector<const ChannelDecoder*>& fields, const unsigned char* records,
                               std::size_t stride, std::size_t count, std::size_t first,
                               NarrowKernel kernel = NarrowKernel::Best);

}  // namespace mesquon
