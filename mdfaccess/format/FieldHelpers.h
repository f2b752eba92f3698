// Field helpers shared by every block routine and both record codecs: little-endian
// integers of 1 to 8 bytes, IEEE reals of 4 or 8 bytes, fixed-width text in the thread's
// ANSI code page.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "qxfw/WString.h"

namespace mesquon {

// The n bytes at src as a little-endian unsigned integer; 0 when n > 8.
inline std::uint64_t GetUInt(const unsigned char* src, unsigned n) {
  if (n > 8) return 0;
  std::uint64_t v = 0;
  for (unsigned i = n; i-- > 0;) v = (v << 8) | src[i];
  return v;
}

// n = 4: the IEEE single widened; n = 8: the IEEE double; otherwise 0.0.
inline double GetReal(const unsigned char* src, unsigned n) {
  if (n == 4) {
    float f;
    std::uint32_t bits = static_cast<std::uint32_t>(GetUInt(src, 4));
    std::memcpy(&f, &bits, 4);
    return f;
  }
  if (n == 8) {
    double d;
    const std::uint64_t bits = GetUInt(src, 8);
    std::memcpy(&d, &bits, 8);
    return d;
  }
  return 0.0;
}

// The n low-order bytes of value, little-endian; nothing when n > 8.
inline void PutUInt(unsigned char* dst, std::uint64_t value, unsigned n) {
  if (n > 8) return;
  for (unsigned i = 0; i < n; ++i) {
    dst[i] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

// n = 4: value rounded to an IEEE single; n = 8: the IEEE double; otherwise nothing.
inline void PutReal(unsigned char* dst, double value, unsigned n) {
  if (n == 4) {
    const float f = static_cast<float>(value);
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutUInt(dst, bits, 4);
  } else if (n == 8) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutUInt(dst, bits, 8);
  }
}

// The text of the n bytes at src up to the first zero byte, from the thread's ANSI code page.
void GetText(const unsigned char* src, unsigned n, qxfw::WString& out);

// The text converted to the thread's ANSI code page (no terminator).
std::string ToNarrow(const qxfw::WString& text);

// Copies min(n, converted length) bytes of the converted text to dst, no terminator; the rest
// of dst is untouched.
void PutText(unsigned char* dst, const qxfw::WString& text, unsigned n);
void PutNarrow(unsigned char* dst, const std::string& narrow, unsigned n);

}  // namespace mesquon
