#include "NarrowFields.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif
// 256-bit registers where the processor has them, chosen as it runs. Not on Windows, whose
// compilers keep the stack 16-byte aligned only, which 256-bit values spilled there need twice.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#  define MESQUON_NARROW_AVX2 1
#  include <immintrin.h>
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

namespace {

// Where the loads of a block of records may reach, and the stage's tiles: the parts of a run
// that do not depend on the registers' width.
struct Run {
  std::size_t stride = 0;
  std::size_t count = 0;
  std::size_t reach = 0;     // bytes from a record's start that a block loads
  std::size_t readable = 0;  // bytes of the records and their padding
  std::size_t tile = 0;      // records a tile
  bool Fits(std::size_t i, std::size_t block) const {
    return i + block <= count && (i + block - 1) * stride + reach <= readable;
  }
};

// A tile's values, from the stage to the buffers.
inline void CopyOut(const std::vector<FieldPlan>& plans, std::size_t at, std::size_t records) {
  for (const FieldPlan& p : plans) std::memcpy(p.dst + at * p.width, p.stage, records * p.width);
}

std::size_t DecodeSse2(const std::vector<FieldPlan>& plans, const unsigned char* records, std::size_t first,
                       std::uint32_t lo, std::uint32_t spans, const Run& run) {
  __m128i columns[kMaxSpans * kSpanBytes];
  std::size_t i = 0;
  while (run.Fits(i, kBlock)) {
    const std::size_t start = i;
    for (; i - start < run.tile && run.Fits(i, kBlock); i += kBlock) {
      const unsigned char* block = records + i * run.stride + lo;
      for (std::uint32_t s = 0; s < spans; ++s) Turn(block + s * kSpanBytes, run.stride, columns + s * kSpanBytes);
      for (const FieldPlan& p : plans) Emit(p, columns, i - start);
    }
    CopyOut(plans, first + start, i - start);
  }
  return i;
}

#if defined(MESQUON_NARROW_AVX2)

// The same with 256-bit registers: 32 records a block, records 0-15 in the low half of each
// register and 16-31 in the high half. The turning and the per-lane operations work in each
// half as the 128-bit ones do; where values widen, the halves are put back in record order.
constexpr std::size_t kBlock2 = 32;

template <int Round>
[[gnu::target("avx2"), gnu::always_inline]] inline void TurnRounds2(__m256i (&x)[16]) {
  if constexpr (Round < 4) {
    __m256i y[16];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 8; ++k) {
      y[2 * k] = _mm256_unpacklo_epi8(x[k], x[k + 8]);
      y[2 * k + 1] = _mm256_unpackhi_epi8(x[k], x[k + 8]);
    }
    TurnRounds2<Round + 1>(y);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < 16; ++k) x[k] = y[k];
  }
}

[[gnu::target("avx2"), gnu::always_inline]] inline void Turn2(const unsigned char* src, std::size_t stride,
                                                              __m256i* rows) {
  __m256i x[16];
#pragma GCC unroll 16
  for (std::size_t r = 0; r < 16; ++r)
    x[r] = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + r * stride))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (r + 16) * stride)), 1);
  TurnRounds2<0>(x);
#pragma GCC unroll 16
  for (std::size_t r = 0; r < 16; ++r) rows[r] = x[r];
}

[[gnu::target("avx2"), gnu::always_inline]] inline void Store2(unsigned char* out, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
}

// Two registers whose halves hold records 0-7 | 16-23 and 8-15 | 24-31 (16-bit values): stored
// in record order.
[[gnu::target("avx2"), gnu::always_inline]] inline void StoreHalves2(unsigned char* out, __m256i a, __m256i b) {
  Store2(out, _mm256_permute2x128_si256(a, b, 0x20));
  Store2(out + 32, _mm256_permute2x128_si256(a, b, 0x31));
}

template <int Keep>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Triples2(__m256i v, const FieldPlan& p, __m256i mask,
                                                                   __m256i sign) {
  v = _mm256_and_si256(_mm256_srl_epi32(v, p.shift), mask);
  v = _mm256_sub_epi32(_mm256_xor_si256(v, sign), sign);
  return _mm256_srai_epi32(_mm256_slli_epi32(v, 32 - Keep), 32 - Keep);
}

[[gnu::target("avx2"), gnu::always_inline]] inline void Emit2(const FieldPlan& p, const __m256i* columns,
                                                              std::size_t at) {
  const __m256i mask = _mm256_broadcastsi128_si256(p.mask), sign = _mm256_broadcastsi128_si256(p.sign);
  switch (p.shape) {
    case FieldPlan::Shape::Byte:
    case FieldPlan::Shape::ByteToWide: {
      __m256i v = _mm256_and_si256(_mm256_srl_epi16(columns[p.j], p.shift), mask);
      v = _mm256_sub_epi8(_mm256_xor_si256(v, sign), sign);
      if (p.shape == FieldPlan::Shape::Byte) {
        Store2(p.stage + at, v);
        return;
      }
      const __m256i high = p.extend ? _mm256_cmpgt_epi8(_mm256_setzero_si256(), v) : _mm256_setzero_si256();
      StoreHalves2(p.stage + 2 * at, _mm256_unpacklo_epi8(v, high), _mm256_unpackhi_epi8(v, high));
      return;
    }
    case FieldPlan::Shape::Wide:
    case FieldPlan::Shape::WideToByte: {
      __m256i a = _mm256_and_si256(_mm256_srl_epi16(_mm256_unpacklo_epi8(columns[p.j], columns[p.j + 1]), p.shift), mask);
      __m256i b = _mm256_and_si256(_mm256_srl_epi16(_mm256_unpackhi_epi8(columns[p.j], columns[p.j + 1]), p.shift), mask);
      a = _mm256_sub_epi16(_mm256_xor_si256(a, sign), sign);
      b = _mm256_sub_epi16(_mm256_xor_si256(b, sign), sign);
      if (p.shape == FieldPlan::Shape::Wide) {
        StoreHalves2(p.stage + 2 * at, a, b);
        return;
      }
      // Packing works in each half, which keeps the records in order: a's 8, b's 8, per half.
      const __m256i low = _mm256_set1_epi16(0xFF);
      Store2(p.stage + at, _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low)));
      return;
    }
    case FieldPlan::Shape::Triple:
    case FieldPlan::Shape::TripleToByte: {
      const __m256i zero = _mm256_setzero_si256();
      const __m256i pairs0 = _mm256_unpacklo_epi8(columns[p.j], columns[p.j + 1]);
      const __m256i pairs1 = _mm256_unpackhi_epi8(columns[p.j], columns[p.j + 1]);
      const __m256i third0 = _mm256_unpacklo_epi8(columns[p.j + 2], zero);
      const __m256i third1 = _mm256_unpackhi_epi8(columns[p.j + 2], zero);
      // Halves of records 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27 and 12-15 | 28-31.
      const __m256i lanes[4] = {_mm256_unpacklo_epi16(pairs0, third0), _mm256_unpackhi_epi16(pairs0, third0),
                                _mm256_unpacklo_epi16(pairs1, third1), _mm256_unpackhi_epi16(pairs1, third1)};
      if (p.shape == FieldPlan::Shape::Triple) {
        StoreHalves2(p.stage + 2 * at,
                     _mm256_packs_epi32(Triples2<16>(lanes[0], p, mask, sign), Triples2<16>(lanes[1], p, mask, sign)),
                     _mm256_packs_epi32(Triples2<16>(lanes[2], p, mask, sign), Triples2<16>(lanes[3], p, mask, sign)));
        return;
      }
      const __m256i a = _mm256_packs_epi32(Triples2<8>(lanes[0], p, mask, sign), Triples2<8>(lanes[1], p, mask, sign));
      const __m256i b = _mm256_packs_epi32(Triples2<8>(lanes[2], p, mask, sign), Triples2<8>(lanes[3], p, mask, sign));
      Store2(p.stage + at, _mm256_packs_epi16(a, b));
      return;
    }
  }
}

[[gnu::target("avx2")]] std::size_t DecodeAvx2(const std::vector<FieldPlan>& plans, const unsigned char* records,
                                               std::size_t first, std::uint32_t lo, std::uint32_t spans,
                                               const Run& run) {
  __m256i columns[kMaxSpans * kSpanBytes];
  std::size_t i = 0;
  while (run.Fits(i, kBlock2)) {
    const std::size_t start = i;
    for (; i - start < run.tile && run.Fits(i, kBlock2); i += kBlock2) {
      const unsigned char* block = records + i * run.stride + lo;
      for (std::uint32_t s = 0; s < spans; ++s) Turn2(block + s * kSpanBytes, run.stride, columns + s * kSpanBytes);
      for (const FieldPlan& p : plans) Emit2(p, columns, i - start);
    }
    CopyOut(plans, first + start, i - start);
  }
  return i;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

#endif

}  // namespace

bool NarrowKernelAvailable(NarrowKernel kernel) {
#if defined(MESQUON_NARROW_AVX2)
  if (kernel == NarrowKernel::Avx2) return HasAvx2();
#else
  if (kernel == NarrowKernel::Avx2) return false;
#endif
  return true;
}

std::size_t DecodeNarrowFields(const std::vector<const ChannelDecoder*>& fields, const unsigned char* records,
                               std::size_t stride, std::size_t count, std::size_t first, NarrowKernel kernel) {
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
  // Records a step: 32 with 256-bit registers.
  std::size_t block = kBlock;
#if defined(MESQUON_NARROW_AVX2)
  if (kernel != NarrowKernel::Sse2 && HasAvx2()) block = kBlock2;
#endif
  (void)kernel;
  // The values of a tile of records go to a stage that stays in the nearest cache, then to
  // each buffer in one run: stored straight away, a block at a time to every buffer in turn,
  // they would keep as many lines of memory that is not yet cached in flight.
  Run run;
  run.tile = std::clamp<std::size_t>(kStageBytes / (2 * fields.size()) / block * block, block, kMaxTile);
  std::vector<unsigned char> stage(fields.size() * run.tile * 2);
  std::vector<FieldPlan> plans;
  plans.reserve(fields.size());
  for (std::size_t f = 0; f < fields.size(); ++f) plans.push_back(PlanOf(*fields[f], lo, stage.data() + f * run.tile * 2));
  // The loads of a block end at (i + block - 1) * stride + lo + 16 * spans: within the records
  // and their padding.
  run.reach = std::size_t{lo} + std::size_t{spans} * kSpanBytes;
  run.readable = count * stride + kDecodeLoadPadding;
  run.count = count;
  run.stride = stride;
#if defined(MESQUON_NARROW_AVX2)
  if (block == kBlock2) return DecodeAvx2(plans, records, first, lo, spans, run);
#endif
  return DecodeSse2(plans, records, first, lo, spans, run);
}

#else

bool NarrowKernelAvailable(NarrowKernel kernel) { return kernel == NarrowKernel::Best; }

std::size_t DecodeNarrowFields(const std::vector<const ChannelDecoder*>&, const unsigned char*, std::size_t,
                               std::size_t, std::size_t, NarrowKernel) {
  return 0;
}

#endif

}  // namespace mesquon
