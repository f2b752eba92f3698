#include "ChannelDecoder.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "ByteOrder.h"
#include "DataTypes.h"
#include "FieldHelpers.h"
#include "MDFChannelBlock.h"
#include "NarrowFields.h"
#include "qxfw/BstrArena.h"
#include "qxfw/Ole.h"

namespace mesquon {

namespace {

// The most bytes an integer of up to 64 bits touches at any bit shift.
constexpr unsigned kMaxIntegerBytes = 9;

inline std::uint64_t LoadLE64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (!kLittleEndianHost) v = SwapBytes(v);
  return v;
}

inline std::uint64_t BigEndianBits(const unsigned char* p, unsigned n) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

inline std::uint64_t IntegerBits(const ChannelDecoder& d, const unsigned char* record) {
  // The value's bytes, those past the record as zero.
  unsigned char tmp[16] = {};
  std::memcpy(tmp, record + d.firstByte, std::min(d.loadBytes, kMaxIntegerBytes));
  const unsigned n = std::min(d.valueBytes, kMaxIntegerBytes);
  std::uint64_t v;
  if (d.bigEndian) {
    if (n <= 8) {
      v = BigEndianBits(tmp, n) >> d.shift;
    } else {
      // Nine bytes only when shift + bits > 64, so the shift is at least 1.
      v = (BigEndianBits(tmp + 1, 8) >> d.shift) | (std::uint64_t{tmp[0]} << (64 - d.shift));
    }
  } else {
    const std::uint64_t low = GetUInt(tmp, 8);
    v = d.shift ? (low >> d.shift) | (std::uint64_t{tmp[8]} << (64 - d.shift)) : low;
  }
  return v & d.mask;
}

inline std::int64_t SignExtend(std::uint64_t v, unsigned bits) {
  if (bits >= 2 && bits <= 63 && ((v >> (bits - 1)) & 1u)) return static_cast<std::int64_t>(v - (std::uint64_t{1} << bits));
  return static_cast<std::int64_t>(v);
}

template <typename T>
inline void StoreAs(void* dst, std::size_t index, T value) {
  static_cast<T*>(dst)[index] = value;
}

// The text of a host text field (the value's bytes at field) as the BSTR in slot, which gives
// up any string it held.
inline void StoreHostText(const ChannelDecoder& d, BSTR& slot, const unsigned char* field) {
  if (slot) SysFreeString(slot);
  slot = d.texts->AllocAnsiField(std::string_view(reinterpret_cast<const char*>(field), d.loadBytes));
}

inline void StoreInteger(const ChannelDecoder& d, std::size_t index, std::uint64_t v) {
  const std::uint64_t u = d.kind == ChannelDecoder::Kind::Signed ? static_cast<std::uint64_t>(SignExtend(v, d.bits)) : v;
  switch (d.target) {
    case SampleType::I8: StoreAs(d.dst, index, static_cast<std::int8_t>(u)); break;
    case SampleType::I16: StoreAs(d.dst, index, static_cast<std::int16_t>(u)); break;
    case SampleType::I32: StoreAs(d.dst, index, static_cast<std::int32_t>(u)); break;
    case SampleType::I64: StoreAs(d.dst, index, static_cast<std::int64_t>(u)); break;
    case SampleType::U8: StoreAs(d.dst, index, static_cast<std::uint8_t>(u)); break;
    case SampleType::U16: StoreAs(d.dst, index, static_cast<std::uint16_t>(u)); break;
    case SampleType::U32: StoreAs(d.dst, index, static_cast<std::uint32_t>(u)); break;
    case SampleType::U64: StoreAs(d.dst, index, u); break;
    default: break;
  }
}

// A real's own bits, bytes reversed for the big-endian types: through a double, a signalling
// NaN of a single would come back quieted.
template <typename Bits>
inline Bits RealBits(const ChannelDecoder& d, const unsigned char* record) {
  unsigned char tmp[8] = {};
  std::memcpy(tmp, record + d.firstByte, std::min<std::uint32_t>(d.loadBytes, sizeof(Bits)));
  if (d.bigEndian) std::reverse(tmp, tmp + sizeof(Bits));
  return static_cast<Bits>(GetUInt(tmp, sizeof(Bits)));
}

bool IsInteger(SampleType t) {
  switch (t) {
    case SampleType::U8: case SampleType::U16: case SampleType::U32: case SampleType::U64:
    case SampleType::I8: case SampleType::I16: case SampleType::I32: case SampleType::I64: return true;
    default: return false;
  }
}

// Position, widths and load plan shared by every kind.
ChannelDecoder Placed(const MDFChannelBlock& channel, std::uint32_t recordSize, void* dst, std::size_t elementCount,
                      std::uint32_t covered) {
  ChannelDecoder d;
  d.bigEndian = ClassifyDataType(channel.dataType).bigEndian;
  d.firstByte = channel.firstByte;
  d.bits = channel.bitCount;
  d.shift = static_cast<std::uint8_t>(channel.bitShift);
  d.dst = dst;
  d.elementCount = elementCount;
  d.valueBytes = covered;
  d.loadBytes = d.firstByte >= recordSize ? 0 : std::min<std::uint32_t>(covered, recordSize - d.firstByte);
  return d;
}

}  // namespace

ChannelDecoder ChannelDecoder::For(const MDFChannelBlock& channel, std::uint32_t recordSize, SampleType target,
                                   void* dst, std::size_t elementCount) {
  const ValueClass cls = ClassifyDataType(channel.dataType).valueClass;
  const std::uint32_t bits = channel.bitCount;
  if (dst == nullptr || elementCount == 0) return {};
  ChannelDecoder d;
  switch (cls) {
    case ValueClass::Unsigned:
    case ValueClass::Signed:
      if (!IsInteger(target) || bits > 64) return {};
      // Every byte the value's bits touch, not only ceil(bits / 8).
      d = Placed(channel, recordSize, dst, elementCount, (channel.bitShift + bits + 7u) / 8u);
      d.kind = cls == ValueClass::Signed ? Kind::Signed : Kind::Unsigned;
      d.mask = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
      break;
    case ValueClass::Real:
      if (target != SampleType::F32 && target != SampleType::F64) return {};
      d = Placed(channel, recordSize, dst, elementCount, bits == 32 ? 4 : bits == 64 ? 8 : 0);
      d.kind = bits == 32 && target == SampleType::F32   ? Kind::Real32
               : bits == 64 && target == SampleType::F64 ? Kind::Real64
               : bits == 32 || bits == 64                ? Kind::None
                                                         : Kind::RealInvalid;
      if (d.kind == Kind::None) return {};
      break;
    case ValueClass::String:
    case ValueClass::Bytes:
      if (target != SampleType::Bytes && target != SampleType::String) return {};
      d = Placed(channel, recordSize, dst, elementCount, (bits + 7u) / 8u);
      d.kind = Kind::Bytes;
      break;
    default: return {};
  }
  d.target = target;
  d.width = d.kind == Kind::Bytes ? d.valueBytes : static_cast<std::uint32_t>(SampleTypeBytes(target));
  d.Retarget(dst, elementCount);
  return d;
}

void ChannelDecoder::Retarget(void* buffer, std::size_t count) {
  dst = buffer;
  elementCount = count;
  streamStores = width > 0 && count >= kStreamStoreBytes / width;
}

ChannelDecoder ChannelDecoder::ForHostText(const MDFChannelBlock& channel, std::uint32_t recordSize, void* dst,
                                           std::size_t elementCount, qxfw::BstrArena& arena) {
  if (dst == nullptr || elementCount == 0 || ClassifyDataType(channel.dataType).valueClass != ValueClass::String)
    return {};
  ChannelDecoder d = Placed(channel, recordSize, dst, elementCount, (channel.bitCount + 7u) / 8u);
  d.kind = Kind::HostText;
  d.width = sizeof(BSTR);
  d.texts = &arena;
  return d;
}

void ChannelDecoder::DecodeOne(const unsigned char* record, std::size_t index) const {
  switch (kind) {
    case Kind::Unsigned:
    case Kind::Signed: StoreInteger(*this, index, IntegerBits(*this, record)); break;
    case Kind::Real32: {
      const auto pattern = RealBits<std::uint32_t>(*this, record);
      std::memcpy(static_cast<float*>(dst) + index, &pattern, sizeof pattern);
      break;
    }
    case Kind::Real64: {
      const auto pattern = RealBits<std::uint64_t>(*this, record);
      std::memcpy(static_cast<double*>(dst) + index, &pattern, sizeof pattern);
      break;
    }
    case Kind::RealInvalid:
      if (target == SampleType::F32) StoreAs(dst, index, -1.0f);
      else StoreAs(dst, index, -1.0);
      break;
    case Kind::Bytes: {
      unsigned char* out = static_cast<unsigned char*>(dst) + index * width;
      if (loadBytes) std::memcpy(out, record + firstByte, loadBytes);
      std::memset(out + loadBytes, 0, width - loadBytes);
      break;
    }
    case Kind::HostText: StoreHostText(*this, static_cast<BSTR*>(dst)[index], record + firstByte); break;
    case Kind::None: break;
  }
}

void ChannelDecoder::ZeroFrom(std::size_t first) const {
  if (kind == Kind::None || kind == Kind::HostText || first >= elementCount) return;
  std::memset(static_cast<unsigned char*>(dst) + first * width, 0, (elementCount - first) * width);
}

namespace {

// out[i] = value(the i-th record's bytes at src), four values a step: the loop's own counting
// is then a quarter of what it costs per value.
template <typename T, class Value>
void Gather(const unsigned char* src, std::size_t stride, std::size_t count, T* out, Value value) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4, src += 4 * stride) {
    const T a = value(src), b = value(src + stride), c = value(src + 2 * stride), d = value(src + 3 * stride);
    out[i] = a;
    out[i + 1] = b;
    out[i + 2] = c;
    out[i + 3] = d;
  }
  for (; i < count; ++i, src += stride) out[i] = value(src);
}

template <typename T>
void CopyColumn(const unsigned char* src, std::size_t stride, std::size_t count, T* out, [[maybe_unused]] bool stream) {
#if defined(__SSE2__)
  // Wide elements of large buffers go straight to memory: such buffers are written once and
  // far larger than the caches, so reading their lines in first would only double the traffic.
  if constexpr (sizeof(T) == 8 || sizeof(T) == 4) {
    if (stream) {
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
  }
#endif
  Gather(src, stride, count, out, [](const unsigned char* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
  });
}

template <typename T, bool Signed>
void ShiftMaskColumn(const unsigned char* src, std::size_t stride, std::size_t count, T* out, unsigned shift,
                     std::uint64_t mask, unsigned bits) {
  // Sign extension without a branch on the sign (which random data would mispredict half the
  // time): the value's top bit moved to bit 63 and shifted back arithmetically. Widths of 1
  // and 64 bits are not extended, as SignExtend says.
  const unsigned up = bits >= 2 && bits <= 63 ? 64 - bits : 0;
  auto value = [&](const unsigned char* at) {
    const std::uint64_t v = (LoadLE64(at) >> shift) & mask;
    if constexpr (Signed) return static_cast<T>(static_cast<std::int64_t>(v << up) >> up);
    else return static_cast<T>(v);
  };
  Gather(src, stride, count, out, value);
}

#if defined(__SSE2__)
// Integers of up to 32 bits at any shift into elements of 1 or 2 bytes, many at a time: each
// record's 4 bytes at src widened into a lane, shifted, masked, sign-extended for the signed
// types, then cut to the element's width as a cast does (its low bits, sign-extended so that
// the saturating packs keep them as they are). Gives what ShiftMaskColumn gives.
template <typename T>
void NarrowColumn(const unsigned char* src, std::size_t stride, std::size_t count, T* out, unsigned shift,
                  std::uint32_t mask, unsigned extend) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2);
  constexpr int kCut = 32 - 8 * static_cast<int>(sizeof(T));
  constexpr std::size_t kStep = 16 / sizeof(T);
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i up = _mm_cvtsi32_si128(static_cast<int>(extend));
  const __m128i lanes = _mm_set1_epi32(static_cast<int>(mask));
  auto load = [&](std::size_t k) {
    std::int32_t v;
    std::memcpy(&v, src + k * stride, 4);
    return v;
  };
  auto four = [&](std::size_t k) {
    __m128i v = _mm_setr_epi32(load(k), load(k + 1), load(k + 2), load(k + 3));
    v = _mm_and_si128(_mm_srl_epi32(v, right), lanes);
    v = _mm_sra_epi32(_mm_sll_epi32(v, up), up);
    return _mm_srai_epi32(_mm_slli_epi32(v, kCut), kCut);
  };
  std::size_t i = 0;
  for (; i + kStep <= count; i += kStep) {
    __m128i packed;
    if constexpr (sizeof(T) == 2) {
      packed = _mm_packs_epi32(four(i), four(i + 4));
    } else {
      packed = _mm_packs_epi16(_mm_packs_epi32(four(i), four(i + 4)), _mm_packs_epi32(four(i + 8), four(i + 12)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  for (; i < count; ++i) {
    std::uint32_t v = (static_cast<std::uint32_t>(load(i)) >> shift) & mask;
    v = static_cast<std::uint32_t>(static_cast<std::int32_t>(v << extend) >> extend);
    out[i] = static_cast<T>(v);
  }
}
#endif

}  // namespace

void ChannelDecoder::DecodeColumn(const unsigned char* records, std::size_t stride, std::size_t count,
                                  std::size_t first) const {
  // The value lies inside the record and within one 8-byte load; a value of no bits lies
  // nowhere, and its first byte may be far past the record.
  const bool whole = valueBytes > 0 && valueBytes <= 8 && loadBytes == valueBytes;
  const unsigned char* src = records + firstByte;
  // A value of no bits, or wholly past the end of the record (whose missing bytes read as
  // zero), is zero in every record.
  const bool zero = kind == Kind::Unsigned || kind == Kind::Signed || kind == Kind::Real32 || kind == Kind::Real64 ||
                    kind == Kind::Bytes;
  if (zero && (bits == 0 || loadBytes == 0) && width > 0) {
    std::memset(static_cast<unsigned char*>(dst) + first * width, 0, count * width);
    return;
  }
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (whole && !bigEndian) {
    switch (kind) {
      case Kind::Unsigned:
      case Kind::Signed: {
        const bool isSigned = kind == Kind::Signed;
        const bool aligned = shift == 0 && bits == 8 * width;
        auto column = [&]<typename U, typename S>() {
#if defined(__SSE2__)
          // Values within 4 bytes into narrow elements: many at a time.
          if constexpr (sizeof(U) <= 2) {
            if (valueBytes <= 4) {
              // Sign extension as SignExtend has it: widths of 2 to 31 bits.
              const unsigned extend = isSigned && bits >= 2 && bits < 32 ? 32 - bits : 0;
              return NarrowColumn(src, stride, count, static_cast<U*>(dst) + first, shift,
                                  static_cast<std::uint32_t>(mask), extend);
            }
          }
#endif
          if (isSigned) {
            S* out = static_cast<S*>(dst) + first;
            if (aligned) return CopyColumn(src, stride, count, out, streamStores);
            return ShiftMaskColumn<S, true>(src, stride, count, out, shift, mask, bits);
          }
          U* out = static_cast<U*>(dst) + first;
          if (aligned) return CopyColumn(src, stride, count, out, streamStores);
          return ShiftMaskColumn<U, false>(src, stride, count, out, shift, mask, bits);
        };
        switch (width) {
          case 1: return column.template operator()<std::uint8_t, std::int8_t>();
          case 2: return column.template operator()<std::uint16_t, std::int16_t>();
          case 4: return column.template operator()<std::uint32_t, std::int32_t>();
          case 8: return column.template operator()<std::uint64_t, std::int64_t>();
          default: break;
        }
        break;
      }
      // Reals are copied as their bits: as values they could pass through the x87 unit of
      // 32-bit x86, which quiets a signalling NaN.
      case Kind::Real32: return CopyColumn(src, stride, count, static_cast<std::uint32_t*>(dst) + first, streamStores);
      case Kind::Real64: return CopyColumn(src, stride, count, static_cast<std::uint64_t*>(dst) + first, streamStores);
      default: break;
    }
  }
#endif
  if (kind == Kind::HostText) {
    BSTR* slots = static_cast<BSTR*>(dst) + first;
    for (std::size_t i = 0; i < count; ++i) StoreHostText(*this, slots[i], src + i * stride);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) DecodeOne(records + i * stride, first + i);
}

void DecodeRecords(const std::vector<ChannelDecoder>& decoders, const unsigned char* records, std::size_t stride,
                   std::size_t count, std::size_t first, NarrowKernel kernel) {
  // Narrow fields in bulk where there are many, the rest (and their last records) one by one.
  std::vector<const ChannelDecoder*> narrow;
  for (const ChannelDecoder& d : decoders)
    if (IsNarrowField(d)) narrow.push_back(&d);
  const std::size_t done = DecodeNarrowFields(narrow, records, stride, count, first, kernel);
  for (const ChannelDecoder& d : decoders) {
    if (done > 0 && IsNarrowField(d)) d.DecodeColumn(records + done * stride, stride, count - done, first + done);
    else d.DecodeColumn(records, stride, count, first);
  }
}

}  // namespace mesquon
