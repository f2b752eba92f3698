#include "Text4.h"

#include <cstring>

#include "Mdf4Layout.h"

namespace mesquon {

namespace {

using namespace layout4;

std::size_t Put(char32_t c, unsigned char* out, std::size_t at, std::size_t room) {
  unsigned char b[4];
  std::size_t n;
  if (c < 0x80) {
    b[0] = static_cast<unsigned char>(c);
    n = 1;
  } else if (c < 0x800) {
    b[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    b[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    b[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    b[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    b[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    b[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    b[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 4;
  }
  if (at + n > room) return at;
  std::memcpy(out + at, b, n);
  return at + n;
}

}  // namespace

std::uint32_t Utf8Room(std::uint8_t dataType, std::uint32_t bytes) {
  switch (dataType) {
    case kDtLatin1: return 2 * bytes;
    case kDtUtf16Le: case kDtUtf16Be: return bytes / 2 * 3;
    default: return bytes;
  }
}

void ToUtf8(std::uint8_t dataType, const unsigned char* in, std::size_t bytes, unsigned char* out, std::size_t room) {
  std::size_t at = 0;
  switch (dataType) {
    case kDtLatin1:
      for (std::size_t i = 0; i < bytes && in[i]; ++i) at = Put(in[i], out, at, room);
      break;
    case kDtUtf16Le:
    case kDtUtf16Be: {
      const bool be = dataType == kDtUtf16Be;
      auto unit = [&](std::size_t i) -> char16_t {
        return static_cast<char16_t>(be ? (in[2 * i] << 8) | in[2 * i + 1] : (in[2 * i + 1] << 8) | in[2 * i]);
      };
      const std::size_t units = bytes / 2;
      for (std::size_t i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (u == 0) break;
        char32_t c = u;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
          c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
          ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
          c = 0xFFFD;
        }
        at = Put(c, out, at, room);
      }
      break;
    }
    default: {
      std::size_t n = 0;
      while (n < bytes && n < room && in[n]) ++n;
      if (n > 0) std::memcpy(out, in, n);
      at = n;
    }
  }
  if (room > at) std::memset(out + at, 0, room - at);
}

}  // namespace mesquon
