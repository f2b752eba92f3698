#include "ChannelDecoder.h"

#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "ElementType.h"
#include "FieldHelpers.h"
#include "MDFChannelBlock.h"
#include "mesquon/QXMDFAccess.h"
#include "qxfw/CodePage.h"

namespace mesquon {

namespace {

// The value's bytes, those past the record as zero.
inline void LoadValueBytes(const ChannelDecoder& d, const unsigned char* record, unsigned char (&tmp)[8]) {
  std::memset(tmp, 0, sizeof tmp);
  std::memcpy(tmp, record + d.firstByte, d.loadBytes < 8 ? d.loadBytes : 8);
}

inline std::uint64_t LoadLE64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline std::uint64_t IntegerBits(const ChannelDecoder& d, const unsigned char* record) {
  unsigned char tmp[8];
  LoadValueBytes(d, record, tmp);
  std::uint64_t v = 0;
  const unsigned n = d.valueBytes < 8 ? d.valueBytes : 8;
  if (d.bigEndian) {
    for (unsigned i = 0; i < n; ++i) v = (v << 8) | tmp[i];
  } else {
    v = GetUInt(tmp, n);
  }
  return (v >> d.shift) & d.mask;
}

inline std::int64_t SignExtend(std::uint64_t v, unsigned bits) {
  if (bits >= 2 && bits <= 63 && ((v >> (bits - 1)) & 1u)) return static_cast<std::int64_t>(v - (std::uint64_t{1} << bits));
  return static_cast<std::int64_t>(v);
}

template <typename T>
inline void StoreAs(void* dst, std::size_t index, T value) {
  static_cast<T*>(dst)[index] = value;
}

inline void StoreInteger(const ChannelDecoder& d, std::size_t index, std::uint64_t v) {
  if (d.kind == ChannelDecoder::Kind::Signed) {
    const std::int64_t s = SignExtend(v, d.bits);
    switch (d.elementType) {
      case VT_I1: StoreAs(d.dst, index, static_cast<std::int8_t>(s)); break;
      case VT_I2: StoreAs(d.dst, index, static_cast<std::int16_t>(s)); break;
      default: StoreAs(d.dst, index, static_cast<std::int32_t>(s)); break;
    }
  } else {
    switch (d.elementType) {
      case VT_UI1: StoreAs(d.dst, index, static_cast<std::uint8_t>(v)); break;
      case VT_UI2: StoreAs(d.dst, index, static_cast<std::uint16_t>(v)); break;
      default: StoreAs(d.dst, index, static_cast<std::uint32_t>(v)); break;
    }
  }
}

inline double RealValue(const ChannelDecoder& d, const unsigned char* record) {
  unsigned char tmp[8];
  LoadValueBytes(d, record, tmp);
  const unsigned n = d.kind == ChannelDecoder::Kind::Real32 ? 4 : 8;
  if (d.bigEndian) {
    for (unsigned i = 0; i < n / 2; ++i) std::swap(tmp[i], tmp[n - 1 - i]);
  }
  return GetReal(tmp, n);
}

// A 32-bit float's own bits: through a double, a signalling NaN would come back quieted.
inline std::uint32_t Real32Bits(const ChannelDecoder& d, const unsigned char* record) {
  unsigned char tmp[8];
  LoadValueBytes(d, record, tmp);
  if (d.bigEndian) {
    std::swap(tmp[0], tmp[3]);
    std::swap(tmp[1], tmp[2]);
  }
  return static_cast<std::uint32_t>(GetUInt(tmp, 4));
}

}  // namespace

ChannelDecoder ChannelDecoder::For(const MDFChannelBlock& channel, std::uint32_t recordSize, MDFSampleArray& samples) {
  ChannelDecoder d;
  d.elementType = ElementTypeFor(channel.dataType, channel.bitCount);
  if (d.elementType == VT_EMPTY || samples.sampleCount <= 0) return d;
  const DataTypeInfo info = ClassifyDataType(channel.dataType);
  d.bigEndian = info.bigEndian;
  d.firstByte = channel.firstByte;
  d.bits = channel.bitCount;
  d.shift = static_cast<std::uint8_t>(channel.bitShift);
  d.dst = qxfw::VariantByRef(samples.value);
  d.elementCount = static_cast<std::size_t>(samples.sampleCount);
  std::uint32_t covered = 0;
  switch (info.valueClass) {
    case ValueClass::Unsigned:
    case ValueClass::Signed:
      d.kind = info.valueClass == ValueClass::Signed ? Kind::Signed : Kind::Unsigned;
      // Every byte the value's bits touch, not only ceil(bits / 8).
      covered = (d.shift + d.bits + 7u) / 8u;
      d.mask = d.bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << d.bits) - 1;
      break;
    case ValueClass::Real:
      d.kind = d.bits == 32 ? Kind::Real32 : d.bits == 64 ? Kind::Real64 : Kind::RealInvalid;
      covered = d.bits == 32 ? 4 : d.bits == 64 ? 8 : 0;
      break;
    case ValueClass::String:
      d.kind = Kind::String;
      covered = (d.bits + 7u) / 8u;
      break;
    default: return d;
  }
  d.valueBytes = covered;
  d.loadBytes = d.firstByte >= recordSize ? 0 : std::min<std::uint32_t>(covered, recordSize - d.firstByte);
  return d;
}

void ChannelDecoder::DecodeOne(const unsigned char* record, std::size_t index, std::u16string& scratch) const {
  switch (kind) {
    case Kind::Unsigned:
    case Kind::Signed: StoreInteger(*this, index, IntegerBits(*this, record)); break;
    case Kind::Real32: {
      const std::uint32_t pattern = Real32Bits(*this, record);
      std::memcpy(static_cast<float*>(dst) + index, &pattern, sizeof pattern);
      break;
    }
    case Kind::Real64: StoreAs(dst, index, RealValue(*this, record)); break;
    case Kind::RealInvalid:
      if (elementType == VT_R4) StoreAs(dst, index, -1.0f);
      else StoreAs(dst, index, -1.0);
      break;
    case Kind::String: {
      const unsigned char* p = record + firstByte;
      const void* zero = loadBytes ? std::memchr(p, 0, loadBytes) : nullptr;
      const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) : loadBytes;
      scratch.clear();
      qxfw::AnsiToWideAppend(std::string_view(reinterpret_cast<const char*>(p), len), scratch);
      BSTR* slots = static_cast<BSTR*>(dst);
      SysFreeString(slots[index]);
      slots[index] = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(scratch.data()), static_cast<unsigned>(scratch.size()));
      break;
    }
    case Kind::None: break;
  }
}

void ChannelDecoder::ZeroFrom(std::size_t first) const {
  if (kind == Kind::None || kind == Kind::String || first >= elementCount) return;
  const std::size_t width = ElementBytes(elementType);
  std::memset(static_cast<unsigned char*>(dst) + first * width, 0, (elementCount - first) * width);
}

namespace {

template <typename T>
void CopyColumn(const unsigned char* src, std::size_t stride, std::size_t count, T* out) {
#if defined(__SSE2__)
  // Wide elements go straight to memory: the sample buffers are written once and far larger
  // than the caches, so reading their lines in first would only double the traffic.
  if constexpr (sizeof(T) == 8 || sizeof(T) == 4) {
    using Word = std::conditional_t<sizeof(T) == 8, long long, int>;
    auto* dst = reinterpret_cast<Word*>(out);
    for (std::size_t i = 0; i < count; ++i) {
      Word v;
      std::memcpy(&v, src + i * stride, sizeof v);
      if constexpr (sizeof(T) == 8) _mm_stream_si64(dst + i, v);
      else _mm_stream_si32(dst + i, v);
    }
    _mm_sfence();
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) {
    T v;
    std::memcpy(&v, src + i * stride, sizeof v);
    out[i] = v;
  }
}

template <typename T, bool Signed>
void ShiftMaskColumn(const unsigned char* src, std::size_t stride, std::size_t count, T* out, unsigned shift,
                     std::uint64_t mask, unsigned bits) {
  // Sign extension without a branch on the sign (which random data would mispredict half the
  // time): the value's top bit moved to bit 63 and shifted back arithmetically. Widths of 1
  // and 64 bits are not extended, as SignExtend says.
  const unsigned up = bits >= 2 && bits <= 63 ? 64 - bits : 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t v = (LoadLE64(src + i * stride) >> shift) & mask;
    if constexpr (Signed) {
      out[i] = static_cast<T>(static_cast<std::int64_t>(v << up) >> up);
    } else {
      out[i] = static_cast<T>(v);
    }
  }
}

}  // namespace

void ChannelDecoder::DecodeColumn(const unsigned char* records, std::size_t stride, std::size_t count,
                                  std::size_t first, std::u16string& scratch) const {
  // The value lies inside the record; a value of no bits lies nowhere, and its first byte
  // may be far past the record.
  const bool whole = valueBytes > 0 && loadBytes == valueBytes;
  const unsigned char* src = records + firstByte;
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (whole && !bigEndian) {
    switch (kind) {
      case Kind::Unsigned:
      case Kind::Signed: {
        const bool aligned = shift == 0 && (bits == 8 || bits == 16 || bits == 32);
        const bool isSigned = kind == Kind::Signed;
        switch (elementType) {
          case VT_UI1:
            if (aligned) return CopyColumn(src, stride, count, static_cast<std::uint8_t*>(dst) + first);
            return ShiftMaskColumn<std::uint8_t, false>(src, stride, count, static_cast<std::uint8_t*>(dst) + first, shift, mask, bits);
          case VT_UI2:
            if (aligned) return CopyColumn(src, stride, count, static_cast<std::uint16_t*>(dst) + first);
            return ShiftMaskColumn<std::uint16_t, false>(src, stride, count, static_cast<std::uint16_t*>(dst) + first, shift, mask, bits);
          case VT_UI4:
            if (aligned) return CopyColumn(src, stride, count, static_cast<std::uint32_t*>(dst) + first);
            return ShiftMaskColumn<std::uint32_t, false>(src, stride, count, static_cast<std::uint32_t*>(dst) + first, shift, mask, bits);
          case VT_I1:
            if (aligned && isSigned) return CopyColumn(src, stride, count, static_cast<std::int8_t*>(dst) + first);
            return ShiftMaskColumn<std::int8_t, true>(src, stride, count, static_cast<std::int8_t*>(dst) + first, shift, mask, bits);
          case VT_I2:
            if (aligned && isSigned) return CopyColumn(src, stride, count, static_cast<std::int16_t*>(dst) + first);
            return ShiftMaskColumn<std::int16_t, true>(src, stride, count, static_cast<std::int16_t*>(dst) + first, shift, mask, bits);
          case VT_I4:
            if (aligned && isSigned) return CopyColumn(src, stride, count, static_cast<std::int32_t*>(dst) + first);
            return ShiftMaskColumn<std::int32_t, true>(src, stride, count, static_cast<std::int32_t*>(dst) + first, shift, mask, bits);
          default: break;
        }
        break;
      }
      case Kind::Real32: return CopyColumn(src, stride, count, static_cast<float*>(dst) + first);
      case Kind::Real64: return CopyColumn(src, stride, count, static_cast<double*>(dst) + first);
      default: break;
    }
  }
#endif
  for (std::size_t i = 0; i < count; ++i) DecodeOne(records + i * stride, first + i, scratch);
}

}  // namespace mesquon
