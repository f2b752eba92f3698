#include "LibraryState.h"

#include <cstring>

namespace mesquon {

qxfw::File readFile;
qxfw::File writeFile;
std::int32_t lastStatus = 0;
std::uint64_t powersOfTwo[64];

void FillPowersOfTwo() {
  for (int i = 0; i < 64; ++i) {
    // 2.0^i by repeated squaring, exact for every i.
    double result = 1.0, base = 2.0;
    for (int e = i; e > 0; e >>= 1) {
      if (e & 1) result *= base;
      base *= base;
    }
    powersOfTwo[i] = static_cast<std::uint64_t>(result);
  }
}

std::size_t ReadBlockBytes(std::uint64_t offset, unsigned char* buf, std::size_t size) {
  readFile.Seek(offset);
  const std::size_t got = readFile.Read(buf, size);
  if (got < size) std::memset(buf + got, 0, size - got);
  return got;
}

}  // namespace mesquon
