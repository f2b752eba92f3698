#include <iconv.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

#include "AnsiWiden.h"
#include "qxfw/CodePage.h"
#include "qxfw/WString.h"

namespace qxfw {

namespace {

thread_local unsigned t_codePage = 1252;

// Windows-1252 bytes 0x80..0x9F. The five bytes that the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows maps them.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char FromWide1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kCp1252High.size(); ++i)
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

const char* IconvName(unsigned cp) {
  switch (cp) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    default: return nullptr;
  }
}

// One conversion through iconv; a character that cannot be converted becomes the default
// character ('?' for wide to narrow, '?' for a byte sequence the page does not define).
std::string IconvConvert(const char* to, const char* from, const char* data, std::size_t size, std::size_t unit,
                         const char* fallback, std::size_t fallbackSize) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char* in = const_cast<char*>(data);
  std::size_t inLeft = size;
  std::string buf(size * 4 + 16, '\0');
  while (inLeft > 0) {
    char* o = buf.data();
    std::size_t oLeft = buf.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf.data(), buf.size() - oLeft);
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: substitute and skip one unit of input.
      out.append(fallback, fallbackSize);
      const std::size_t skip = std::min(unit, inLeft);
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

unsigned ThreadAnsiCodePage() { return t_codePage; }

ThreadCodePageState CaptureThreadCodePage() { return {t_codePage}; }
void AdoptThreadCodePage(ThreadCodePageState state) { t_codePage = static_cast<unsigned>(state.value); }

bool SetThreadAnsiCodePage(unsigned codePage) {
  if (codePage != 1252 && codePage != 65001 && !IconvName(codePage)) return false;
  if (const char* name = IconvName(codePage)) {
    iconv_t cd = iconv_open("UTF-16LE", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
  }
  t_codePage = codePage;
  return true;
}

std::string WideToAnsi(std::u16string_view text) {
  const unsigned cp = t_codePage;
  if (cp == 1252) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Per UTF-16 unit, as Windows does: a surrogate pair gives two default characters.
      out.push_back(FromWide1252(text[i]));
    }
    return out;
  }
  if (cp == 65001) return ToUtf8(text);
  return IconvConvert(IconvName(cp), "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2, 2, "?", 1);
}

namespace {

// Bytes widened as Windows-1252 into dst, 16 at a time where the processor can (8 for fewer
// than 16); the bytes 0x80 to 0x9F, rare in measurement texts, then take their own characters.
// StopAtZero: the text ends at the first zero byte, found on the way. Returns the characters
// written.
template <bool StopAtZero>
std::size_t Widen1252(const unsigned char* src, std::size_t n, char16_t* dst) {
  std::size_t length = n;
  bool high = false;
#if defined(__SSE2__)
  if (n >= 8) {
    const __m128i zero = _mm_setzero_si128(), top3 = _mm_set1_epi8(static_cast<char>(0xE0)),
                  c1 = _mm_set1_epi8(static_cast<char>(0x80));
    __m128i seen = zero;
    // The last step overlaps the one before it: the same bytes widen the same way, and those
    // before i are done (and hold no zero).
    const std::size_t step = n >= 16 ? 16 : 8;
    for (std::size_t i = 0;; i += step) {
      const std::size_t at = std::min(i, n - step);
      unsigned zeros;
      if (step == 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 8), _mm_unpackhi_epi8(bytes, zero));
        seen = _mm_or_si128(seen, _mm_cmpeq_epi8(_mm_and_si128(bytes, top3), c1));
        zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
      } else {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + at));  // the upper 8 are 0
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_unpacklo_epi8(bytes, zero));
        seen = _mm_or_si128(seen, _mm_cmpeq_epi8(_mm_and_si128(bytes, top3), c1));
        zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) & 0xFFu;
      }
      if constexpr (StopAtZero) {
        zeros >>= i - at;
        if (zeros != 0) {
          length = i + static_cast<std::size_t>(__builtin_ctz(zeros));
          break;
        }
      } else {
        (void)zeros;
      }
      if (at == n - step) break;
    }
    high = _mm_movemask_epi8(seen) != 0;  // may count bytes past the end: the repair below is exact
  } else
#endif
  {
    for (std::size_t k = 0; k < n; ++k) {
      if (StopAtZero && src[k] == 0) {
        length = k;
        break;
      }
      dst[k] = char16_t(src[k]);
      high |= (src[k] & 0xE0) == 0x80;
    }
  }
  if (high)
    for (std::size_t k = 0; k < length; ++k)
      if (src[k] >= 0x80 && src[k] < 0xA0) dst[k] = kCp1252High[src[k] - 0x80];
  return length;
}

}  // namespace

std::size_t AnsiToWideInto(std::string_view text, char16_t* dst, unsigned cp) {
  if (cp == 1252) return Widen1252<false>(reinterpret_cast<const unsigned char*>(text.data()), text.size(), dst);
  std::u16string wide;
  if (cp == 65001) {
    wide = FromUtf8(text);
  } else {
    static const char16_t kDefault = u'?';
    const std::string bytes = IconvConvert("UTF-16LE", IconvName(cp), text.data(), text.size(), 1,
                                           reinterpret_cast<const char*>(&kDefault), 2);
    wide.assign(bytes.size() / 2, u'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  }
  // A character of these pages takes at least one byte, and an invalid byte becomes one.
  assert(wide.size() <= text.size());
  const std::size_t n = std::min(wide.size(), text.size());
  std::memcpy(dst, wide.data(), n * sizeof(char16_t));
  return n;
}

std::size_t AnsiFieldToWideInto(std::string_view field, char16_t* dst, unsigned cp) {
  if (cp == 1252) return Widen1252<true>(reinterpret_cast<const unsigned char*>(field.data()), field.size(), dst);
  const void* zero = std::memchr(field.data(), 0, field.size());
  const std::size_t length = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field.data()) : field.size();
  return AnsiToWideInto(field.substr(0, length), dst, cp);
}

void AnsiToWideAppend(std::string_view text, std::u16string& out) {
  const std::size_t at = out.size();
  out.resize(at + text.size());
  out.resize(at + AnsiToWideInto(text, out.data() + at, t_codePage));
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  AnsiToWideAppend(text, out);
  return out;
}

}  // namespace qxfw
