#include "BitmapFile.h"

#include <cstdint>
#include <limits>

namespace qxres {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER: 16-bit sizes, 3-byte palette entries
constexpr std::uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER and its longer successors
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::size_t kBitfieldMasksSize = 12;

std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}
std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}

void PutU32(std::vector<std::byte>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(v >> (8 * i)));
}

// The bytes between the info header and the pixels.
std::optional<std::size_t> ColourTableSize(std::span<const std::byte> dib, std::uint32_t headerSize) {
  if (headerSize == kCoreHeaderSize) {
    const unsigned bits = U16(dib, 10);
    return bits <= 8 ? (std::size_t{1} << bits) * 3 : 0;
  }
  const unsigned bits = U16(dib, 14);
  const std::uint32_t compression = U32(dib, 16);
  const std::uint32_t used = U32(dib, 32);
  std::size_t size = 0;
  if (used != 0) {
    if (used > (1u << 16)) return std::nullopt;
    size = std::size_t{used} * 4;
  } else if (bits <= 8) {
    size = (std::size_t{1} << bits) * 4;
  }
  // The three colour masks follow a plain info header; longer headers hold them inside.
  if (compression == kBiBitfields && headerSize == kInfoHeaderSize) size += kBitfieldMasksSize;
  return size;
}

}  // namespace

std::optional<std::vector<std::byte>> BitmapFileFromResource(std::span<const std::byte> dib) {
  if (dib.size() < 4) return std::nullopt;
  const std::uint32_t headerSize = U32(dib, 0);
  if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) return std::nullopt;
  if (headerSize > dib.size()) return std::nullopt;
  const auto table = ColourTableSize(dib, headerSize);
  if (!table || *table > dib.size() - headerSize) return std::nullopt;
  if (dib.size() > std::numeric_limits<std::uint32_t>::max() - kFileHeaderSize) return std::nullopt;

  std::vector<std::byte> file;
  file.reserve(kFileHeaderSize + dib.size());
  file.push_back(std::byte{'B'});
  file.push_back(std::byte{'M'});
  PutU32(file, static_cast<std::uint32_t>(kFileHeaderSize + dib.size()));
  PutU32(file, 0);  // reserved
  PutU32(file, static_cast<std::uint32_t>(kFileHeaderSize + headerSize + *table));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

}  // namespace qxres
