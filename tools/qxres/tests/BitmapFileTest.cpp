// The .bmp file that qxres makes of a bitmap resource: the pixels' offset counts the header,
// the palette or the colour masks; data too short for what its header declares is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BitmapFile.h"

namespace {

using Bytes = std::vector<std::byte>;

// Appends the low size bytes of v, least significant first, so multi-byte header fields come out
// little-endian.
void Put(Bytes& out, std::uint32_t v, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::byte>(v >> (8 * i)));
}
// Reads four little-endian bytes starting at the offset; the caller must ensure at + 4 does not
// run past the end.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

// An info header (40 bytes) followed by filler up to total bytes.
Bytes Dib(unsigned bits, std::uint32_t compression, std::uint32_t coloursUsed, std::size_t total) {
  Bytes b;
  Put(b, 40, 4);
  Put(b, 16, 4);  // width
  Put(b, 16, 4);  // height
  Put(b, 1, 2);
  Put(b, bits, 2);
  Put(b, compression, 4);
  for (int i = 0; i < 3; ++i) Put(b, 0, 4);  // image size, resolutions
  Put(b, coloursUsed, 4);
  Put(b, 0, 4);
  // Zero bytes pad the header out to total; a total below 40 cuts the header itself short.
  b.resize(total);
  return b;
}

// Builds the 12-byte core header, whose width and height are 16-bit, then pads to total.
Bytes Core(unsigned bits, std::size_t total) {
  Bytes b;
  Put(b, 12, 4);
  Put(b, 16, 2);
  Put(b, 16, 2);
  Put(b, 1, 2);
  Put(b, bits, 2);
  b.resize(total);
  return b;
}

struct Case {
  const char* what;
  Bytes dib;
  std::int64_t pixelOffset;  // -1: refused
};

// The expected offset is the 14-byte file header, plus the DIB header, plus any palette or masks:
// 4 bits gives 16 four-byte entries, so 14 + 40 + 64 = 118, while a core header uses three-byte
// entries, so 1 bit adds 2 × 3 = 6.
const Case kCases[] = {
    {"empty", {}, -1},
    {"4 bits, 16 palette entries", Dib(4, 0, 0, 40 + 64 + 128), 14 + 40 + 64},
    {"8 bits, fewer colours used", Dib(8, 0, 3, 40 + 12 + 256), 14 + 40 + 12},
    {"24 bits, no palette", Dib(24, 0, 0, 40 + 768), 14 + 40},
    {"32 bits with colour masks", Dib(32, 3, 0, 40 + 12 + 1024), 14 + 40 + 12},
    {"old core header, 1 bit", Core(1, 12 + 6 + 32), 14 + 12 + 6},
    {"palette cut short", Dib(8, 0, 0, 40 + 1000), -1},
    {"colours used beyond reason", Dib(8, 0, 0x7FFFFFFF, 40 + 1024), -1},
    {"header size of no known kind", [] { Bytes b = Dib(24, 0, 0, 100); b[0] = std::byte{20}; return b; }(), -1},
    {"header larger than the data", Dib(24, 0, 0, 30), -1},
};

class BitmapFile : public ::testing::TestWithParam<Case> {};
INSTANTIATE_TEST_SUITE_P(Resources, BitmapFile, ::testing::ValuesIn(kCases));

TEST_P(BitmapFile, HeaderPointsAtThePixelsOrTheDataIsRefused) {
  const auto& c = GetParam();
  const auto file = qxres::BitmapFileFromResource(c.dib);
  // A negative offset marks a case that must yield no file at all.
  if (c.pixelOffset < 0) {
    EXPECT_FALSE(file.has_value()) << c.what;
    return;
  }
  ASSERT_TRUE(file.has_value()) << c.what;
  // The result is the DIB unchanged behind a 14-byte file header.
  ASSERT_EQ(file->size(), 14 + c.dib.size());
  EXPECT_EQ((*file)[0], std::byte{'B'});
  EXPECT_EQ((*file)[1], std::byte{'M'});
  // Offset 2 holds the total file size.
  EXPECT_EQ(Get32(*file, 2), file->size());
  // Offset 10 holds the pixel offset.
  EXPECT_EQ(Get32(*file, 10), static_cast<std::uint32_t>(c.pixelOffset)) << c.what;
  EXPECT_TRUE(std::equal(c.dib.begin(), c.dib.end(), file->begin() + 14));
}

}  // namespace
