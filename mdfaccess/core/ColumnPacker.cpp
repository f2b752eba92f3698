#include "ColumnPacker.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"

namespace mesquon {

namespace {



// A channel of whole bytes at a byte boundary owns its bytes: the value's low N bytes are
// stored in the channel's byte order, over whatever was there.
template <typename T, unsigned N, bool BigEndian>
void StoreWhole(const T* src, std::size_t count, std::uint8_t* out, std::size_t stride) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::uint64_t>(src[i]);
    std::uint8_t* p = out + i * stride;
    for (unsigned b = 0; b < N; ++b) p[b] = static_cast<std::uint8_t>(v >> (8 * (BigEndian ? N - 1 - b : b)));
  }
}

// Any width at any bit: the value masked and shifted covers n bytes (up to 9, when the shift
// pushes a 64-bit value into a ninth byte), ORed over what is there.
template <typename T, bool BigEndian>
void StoreBits(const T* src, std::size_t count, std::uint8_t* out, std::size_t stride, unsigned bits, unsigned shift) {
  const std::uint64_t mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const unsigned n = (shift + bits + 7) / 8;
  const unsigned low = std::min(n, 8u);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t x = static_cast<std::uint64_t>(src[i]) & mask;
    const std::uint64_t lo = x << shift;
    const std::uint64_t hi = shift ? x >> (64 - shift) : 0;
    std::uint8_t* p = out + i * stride;
    if constexpr (BigEndian) {
      // Most significant byte first: the ninth byte, when there is one, leads.
      std::uint8_t* q = p;
      if (n == 9) *q++ |= static_cast<std::uint8_t>(hi);
      for (unsigned b = 0; b < low; ++b) q[b] |= static_cast<std::uint8_t>(lo >> (8 * (low - 1 - b)));
    } else {
      for (unsigned b = 0; b < low; ++b) p[b] |= static_cast<std::uint8_t>(lo >> (8 * b));
      if (n == 9) p[8] |= static_cast<std::uint8_t>(hi);
    }
  }
}

template <typename T, bool BigEndian>
void Integers(const T* src, std::size_t count, std::uint8_t* out, std::size_t stride, unsigned bits, unsigned shift) {
  if (shift == 0) {
    switch (bits) {
      case 8: return StoreWhole<T, 1, BigEndian>(src, count, out, stride);
      case 16: return StoreWhole<T, 2, BigEndian>(src, count, out, stride);
      case 24: return StoreWhole<T, 3, BigEndian>(src, count, out, stride);
      case 32: return StoreWhole<T, 4, BigEndian>(src, count, out, stride);
      case 64: return StoreWhole<T, 8, BigEndian>(src, count, out, stride);
      default: break;
    }
  }
  StoreBits<T, BigEndian>(src, count, out, stride, bits, shift);
}

template <typename T>
void Integers(const Column& column, std::size_t first, std::size_t count, const Channel& ch, std::uint8_t* out,
              std::size_t stride) {
  const T* src = column.Values<T>().data() + first;
  const unsigned shift = static_cast<unsigned>(ch.BitPosition() % 8);
  if (ch.bigEndian) Integers<T, true>(src, count, out, stride, ch.bitCount, shift);
  else Integers<T, false>(src, count, out, stride, ch.bitCount, shift);
}

// Reals are stored bit for bit, so that every NaN keeps its payload.
template <typename T>
void Reals(const Column& column, std::size_t first, std::size_t count, const Channel& ch, std::uint8_t* out,
           std::size_t stride) {
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  const T* src = column.Values<T>().data() + first;
  const bool reverse = ch.bigEndian == kLittleEndianHost;
  for (std::size_t i = 0; i < count; ++i) {
    Bits b;
    std::memcpy(&b, &src[i], sizeof b);
    if (reverse) b = static_cast<Bits>(SwapBytes(b) >> (64 - 8 * sizeof(Bits)));
    std::memcpy(out + i * stride, &b, sizeof b);
  }
}

void Bytes(const Column& column, std::size_t first, std::size_t count, std::uint8_t* out, std::size_t stride) {
  if (column.Variable()) {  // each value at most the field's width; the record is zero beyond it
    for (std::size_t i = 0; i < count; ++i) {
      const auto v = column.BytesAt(first + i);
      if (!v.empty()) std::memcpy(out + i * stride, v.data(), v.size());
    }
    return;
  }
  const std::size_t width = column.ElementBytes();
  const std::uint8_t* src = column.Data() + first * width;
  for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * stride, src + i * width, width);
}

}  // namespace

void PackColumn(const Column& column, std::size_t first, std::size_t count, const Channel& channel,
                std::uint8_t* record, std::size_t stride) {
  std::uint8_t* out = record + channel.BitPosition() / 8;
  switch (column.Type()) {
    case SampleType::U8: return Integers<std::uint8_t>(column, first, count, channel, out, stride);
    case SampleType::U16: return Integers<std::uint16_t>(column, first, count, channel, out, stride);
    case SampleType::U32: return Integers<std::uint32_t>(column, first, count, channel, out, stride);
    case SampleType::U64: return Integers<std::uint64_t>(column, first, count, channel, out, stride);
    case SampleType::I8: return Integers<std::int8_t>(column, first, count, channel, out, stride);
    case SampleType::I16: return Integers<std::int16_t>(column, first, count, channel, out, stride);
    case SampleType::I32: return Integers<std::int32_t>(column, first, count, channel, out, stride);
    case SampleType::I64: return Integers<std::int64_t>(column, first, count, channel, out, stride);
    case SampleType::F32: return Reals<float>(column, first, count, channel, out, stride);
    case SampleType::F64: return Reals<double>(column, first, count, channel, out, stride);
    case SampleType::Bytes:
    case SampleType::String: return Bytes(column, first, count, out, stride);
    case SampleType::None: return;
  }
}

}  // namespace mesquon
