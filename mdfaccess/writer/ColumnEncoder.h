// Encoding of one channel's samples into a block of sorted records (record r at r x stride).
// The records are zero where nothing was stored yet; narrow integer channels OR their bits
// over the byte they share with the channel before them.
//
// Rules, by the element type of the samples: integers are masked to the channel's bits,
// shifted by its bit shift and stored little-endian in its byte count; reals as a single (4
// bytes) or a double (8 bytes) by the channel's byte count, nothing for other widths; texts
// in the ANSI code page, cut to the byte count; any other type: nothing for a signal, all
// bits set for the time channel.
#pragma once

#include <cstddef>

struct MDFSampleArray;

namespace mesquon {

struct MDFChannelBlock;

// Fast path: samples first .. first + count - 1.
void EncodeColumn(const MDFSampleArray& samples, bool timeChannel, const MDFChannelBlock& cn, std::size_t first,
                  std::size_t count, unsigned char* records, std::size_t stride);
// Reference path: the same, one value at a time through the field writers.
void EncodeColumnReference(const MDFSampleArray& samples, bool timeChannel, const MDFChannelBlock& cn,
                           std::size_t first, std::size_t count, unsigned char* records, std::size_t stride);

}  // namespace mesquon
