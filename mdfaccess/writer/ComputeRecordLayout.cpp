// Places every channel of a channel group in the record: byte-aligned, except that a channel
// narrow enough to fit into the free high bits of the byte where the previous one ended is
// packed there.
#include "MDFChannelGroupBlock.h"

namespace mesquon {

void MDFChannelGroupBlock::ComputeRecordLayout() {
  std::uint64_t b = 0;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    MDFChannelBlock& cn = channels[k];
    const std::uint64_t bits = cn.bitCount;
    if (k > 0) {
      const std::uint64_t boundary = (b + 7) / 8 * 8;
      if (boundary - b < bits) b = boundary;
    }
    if (b <= 0xFFFF) {
      cn.firstBit = static_cast<std::uint16_t>(b);
      cn.additionalByteOffset = 0;
    } else {
      // Past bit 65535 the position is split: first bit + 8 x additional byte offset = b.
      cn.firstBit = static_cast<std::uint16_t>(b % 8);
      cn.additionalByteOffset = static_cast<std::uint16_t>(b / 8);
    }
    cn.firstByte = static_cast<std::uint32_t>(b / 8);
    cn.bitShift = static_cast<std::uint16_t>(b % 8);
    cn.byteCount = static_cast<std::uint16_t>((bits + 7) / 8);
    b += bits;
  }
  layoutRecordSize = (b + 7) / 8;
  recordSize = static_cast<std::uint16_t>(layoutRecordSize);
}

}  // namespace mesquon
