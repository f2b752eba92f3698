#include "NarrowFields.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace mesquon {

namespace {
// The bytes turned at once: up to this many 16-byte columns of sixteen records.
constexpr std::uint32_t kMaxSpans = 4;
constexpr std::uint32_t kSpanBytes = 16;
constexpr std::size_t kBlock = 16;  // records a step
// The stage: about this many bytes, and tiles of at most this many records.
constexpr std::size_t kStageBytes = 16u << 10;
constexpr std::size_t kMaxTile = 256;
}  // namespace

bool IsNarrowField(const ChannelDecoder& d) {
  return (d.kind == ChannelDecoder::Kind::Unsigned || d.kind == ChannelDecoder::Kind::Signed) && !d.bigEndian &&
         d.bits > 0 && d.valueBytes >= 1 && d.valueBytes <= 3 && d.loadBytes == d.valueBytes &&
         (d.width == 1 || d.width == 2);
}

#if defined(__SSE2__)

namespace {

// rows[r] = the 16 bytes at src + r * stride; afterwards rows[j] holds byte j of every row (row r
// in byte r). Each round pairs register k with k + 8 byte by byte, which moves the 8 bits that
// name a byte (4 of the register, 4 of the byte) one place round: after four, register and byte
// have changed places.
template <int Round>
inline void TurnRounds(__m128i (&x)[16]) {
  if constexpr (Round < 4) {
    __m128i y[16];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
      y[2 * k] = _mm_unpacklo_epi8(x[k], x[k + 8]);
      y[2 * k + 1] = _mm_unpackhi_epi8(x[k], x[k + 8]);
    }
    TurnRounds<Round + 1>(y);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) x[k] = y[k];
  }
}

void Turn(const unsigned char* src, std::size_t stride, __m128i* rows) {
  __m128i x[16];
#pragma GCC unroll 16
  for (std::size_t r = 0; r < 16; ++r) x[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride));
  TurnRounds<0>(x);
#pragma GCC unroll 16
  for (std::size_t r = 0; r < 16; ++r) rows[r] = x[r];
}

// One field's work on the turned bytes, worked out once for all blocks.
struct FieldPlan {
  // Value bytes, then element bytes where they differ.
  enum class Shape : std::uint8_t { Byte, ByteToWide, Wide, WideToByte, Triple, TripleToByte };
  Shape shape;
  bool extend;        // sign-extended (SignExtend's rule: signed, 2 bits or more)
  std::uint32_t j;    // its first byte's column
  __m128i shift;      // the bit shift, as a count
  __m128i mask;       // its bits, per lane of the value's width (8, 16 or 32 bits)
  __m128i sign;       // its sign bit, per lane
  unsigned char* stage;  // where its values of a tile of records are put first
  unsigned char* dst;    // element 0 of its buffer
  std::uint32_t width;   // bytes per element
};

FieldPlan PlanOf(const ChannelDecoder& d, std::uint32_t lo, unsigned char* stage) {
  using Shape = FieldPlan::Shape;
  FieldPlan p;
  const bool narrow = d.width == 1;
  p.shape = d.valueBytes == 1   ? (narrow ? Shape::Byte : Shape::ByteToWide)
            : d.valueBytes == 2 ? (narrow ? Shape::WideToByte : Shape::Wide)
                                : (narrow ? Shape::TripleToByte : Shape::Triple);
  p.extend = d.kind == ChannelDecoder::Kind::Signed && d.bits >= 2;
  p.j = d.firstByte - lo;
  p.shift = _mm_cvtsi32_si128(d.shift);
  // Per lane of the value's width: 8, 16 or 32 bits.
  const std::uint32_t top = p.extend ? 1u << (d.bits - 1) : 0;
  const auto mask = static_cast<std::uint32_t>(d.mask);
  switch (d.valueBytes) {
    case 1:
      p.mask = _mm_set1_epi8(static_cast<char>(mask));
      p.sign = _mm_set1_epi8(static_cast<char>(top));
      break;
    case 2:
      p.mask = _mm_set1_epi16(static_cast<short>(mask));
      p.sign = _mm_set1_epi16(static_cast<short>(top));
      break;
    default:
      p.mask = _mm_set1_epi32(static_cast<int>(mask));
      p.sign = _mm_set1_epi32(static_cast<int>(top));
      break;
  }
  p.dst = static_cast<unsigned char*>(d.dst);
  p.width = d.width;
  p.stage = stage;
  return p;
}

// Four values of 3 bytes (in 32-bit lanes) shifted, masked and sign-extended, then cut to their
// low Keep bits, sign-extended so that a saturating pack keeps those bits as they are.
template <int Keep>
inline __m128i Triples(__m128i v, const FieldPlan& p) {
  v = _mm_and_si128(_mm_srl_epi32(v, p.shift), p.mask);
  v = _mm_sub_epi32(_mm_xor_si128(v, p.sign), p.sign);
  return _mm_srai_epi32(_mm_slli_epi32(v, 32 - Keep), 32 - Keep);
}

// Sixteen values of a field from the turned bytes (column j: byte lo + j of each record) to
// element at of its stage. Sign extension: the sign bit flipped, then taken away (a sign of 0
// leaves the value as it is).
inline void Emit(const FieldPlan& p, const __m128i* columns, std::size_t at) {
  switch (p.shape) {
    case FieldPlan::Shape::Byte:
    case FieldPlan::Shape::ByteToWide: {
      // A 16-bit shift carries the next byte's bits into this byte's top, which the mask clears.
      __m128i v = _mm_and_si128(_mm_srl_epi16(columns[p.j], p.shift), p.mask);
      v = _mm_sub_epi8(_mm_xor_si128(v, p.sign), p.sign);
      if (p.shape == FieldPlan::Shape::Byte) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.stage + at), v);
        return;
      }
      const __m128i high = p.extend ? _mm_cmpgt_epi8(_mm_setzero_si128(), v) : _mm_setzero_si128();
      unsigned char* out = p.stage + 2 * at;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, high));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(v, high));
      return;
    }
    case FieldPlan::Shape::Wide:
    case FieldPlan::Shape::WideToByte: {
      __m128i a = _mm_and_si128(_mm_srl_epi16(_mm_unpacklo_epi8(columns[p.j], columns[p.j + 1]), p.shift), p.mask);
      __m128i b = _mm_and_si128(_mm_srl_epi16(_mm_unpackhi_epi8(columns[p.j], columns[p.j + 1]), p.shift), p.mask);
      a = _mm_sub_epi16(_mm_xor_si128(a, p.sign), p.sign);
      b = _mm_sub_epi16(_mm_xor_si128(b, p.sign), p.sign);
      if (p.shape == FieldPlan::Shape::Wide) {
        unsigned char* out = p.stage + 2 * at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
        return;
      }
      // Into a byte as a cast does: the low 8 bits.
      const __m128i low = _mm_set1_epi16(0xFF);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.stage + at),
                       _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
      return;
    }
    case FieldPlan::Shape::Triple:
    case FieldPlan::Shape::TripleToByte: {
      // Bytes 0 and 1 of each record in 16-bit lanes, byte 2 in 16-bit lanes of its own (records
      // 0-7, then 8-15); paired up, they make 32-bit lanes of records 0-3, 4-7, 8-11 and 12-15.
      const __m128i zero = _mm_setzero_si128();
      const __m128i pairs0 = _mm_unpacklo_epi8(columns[p.j], columns[p.j + 1]);
      const __m128i pairs1 = _mm_unpackhi_epi8(columns[p.j], columns[p.j + 1]);
      const __m128i third0 = _mm_unpacklo_epi8(columns[p.j + 2], zero);
      const __m128i third1 = _mm_unpackhi_epi8(columns[p.j + 2], zero);
      const __m128i lanes[4] = {_mm_unpacklo_epi16(pairs0, third0), _mm_unpackhi_epi16(pairs0, third0),
                                _mm_unpacklo_epi16(pairs1, third1), _mm_unpackhi_epi16(pairs1, third1)};
      if (p.shape == FieldPlan::Shape::Triple) {
        unsigned char* out = p.stage + 2 * at;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(Triples<16>(lanes[0], p), Triples<16>(lanes[1], p)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         _mm_packs_epi32(Triples<16>(lanes[2], p), Triples<16>(lanes[3], p)));
        return;
      }
      const __m128i a = _mm_packs_epi32(Triples<8>(lanes[0], p), Triples<8>(lanes[1], p));
      const __m128i b = _mm_packs_epi32(Triples<8>(lanes[2], p), Triples<8>(lanes[3], p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.stage + at), _mm_packs_epi16(a, b));
      return;
    }
  }
}

}  // namespace

std::size_t DecodeNarrowFields(const std::vector<const ChannelDecoder*>& fields, const unsigned char* records,
                               std::size_t stride, std::size_t count, std::size_t first) {
  if (fields.empty()) return 0;
  std::uint32_t lo = UINT32_MAX, hi = 0;
  for (const ChannelDecoder* d : fields) {
    assert(IsNarrowField(*d));
    lo = std::min(lo, d->firstByte);
    hi = std::max(hi, d->firstByte + d->valueBytes);
  }
  const std::uint32_t spans = (hi - lo + kSpanBytes - 1) / kSpanBytes;
  // Turning a span costs about what decoding two or three fields alone does: with four fields
  // a span or fewer, the fields gain too little for the stage they pass through.
  if (spans > kMaxSpans || fields.size() <= 4 * spans) return 0;
  // The values of a tile of records go to a stage that stays in the nearest cache, then to
  // each buffer in one run: stored straight away, sixteen at a time to every buffer in turn,
  // they would keep as many lines of memory that is not yet cached in flight.
  const std::size_t tile = std::clamp<std::size_t>(kStageBytes / (2 * fields.size()) / kBlock * kBlock, kBlock, kMaxTile);
  std::vector<unsigned char> stage(fields.size() * tile * 2);
  std::vector<FieldPlan> plans;
  plans.reserve(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) plans.push_back(PlanOf(*fields[f], lo, stage.data() + f * tile * 2));
  // The loads of a block end at (i + 15) * stride + lo + 16 * spans: within the records and
  // their padding.
  const std::size_t reach = std::size_t{lo} + std::size_t{spans} * kSpanBytes;
  const std::size_t readable = count * stride + kDecodeLoadPadding;
  auto fits = [&](std::size_t i) { return i + kBlock <= count && (i + kBlock - 1) * stride + reach <= readable; };
  __m128i columns[kMaxSpans * kSpanBytes];
  std::size_t i = 0;
  while (fits(i)) {
    const std::size_t start = i;
    for (; i - start < tile && fits(i); i += kBlock) {
      const unsigned char* block = records + i * stride + lo;
      for (std::uint32_t s = 0; s < spans; ++s) Turn(block + s * kSpanBytes, stride, columns + s * kSpanBytes);
      for (const FieldPlan& p : plans) Emit(p, columns, i - start);
    }
    for (const FieldPlan& p : plans) std::memcpy(p.dst + (first + start) * p.width, p.stage, (i - start) * p.width);
  }
  return i;
}

#else

std::size_t DecodeNarrowFields(const std::vector<const ChannelDecoder*>&, const unsigned char*, std::size_t,
                               std::size_t, std::size_t) {
  return 0;
}

#endif

}  // namespace mesquon
