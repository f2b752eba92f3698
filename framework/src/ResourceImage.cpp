#include "qxfw/ResourceImage.h"

#include <algorithm>

namespace qxfw {

namespace {

// Fixed part of a record header: data size and header size ahead of type and name; data
// version, memory flags, language, version and characteristics after them.
constexpr std::size_t kSizesLength = 8;
constexpr std::size_t kTrailerLength = 16;
constexpr std::size_t kLanguageOffsetInTrailer = 6;
constexpr std::size_t kMemoryFlagsOffsetInTrailer = 4;
constexpr std::uint16_t kIdMarker = 0xFFFF;

constexpr std::size_t AlignUp4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

std::uint16_t U16(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}
std::uint32_t U32(std::span<const std::byte> b, std::size_t at) {
  return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2)) << 16;
}

// Reads a type or name field of the header [at, end); advances at past it.
std::optional<ResId> ReadId(std::span<const std::byte> image, std::size_t& at, std::size_t end) {
  if (end - at < 2) return std::nullopt;
  if (U16(image, at) == kIdMarker) {
    if (end - at < 4) return std::nullopt;
    const std::uint16_t id = U16(image, at + 2);
    at += 4;
    return ResId(id);
  }
  std::u16string name;
  for (;;) {
    if (end - at < 2) return std::nullopt;  // no terminator inside the header
    const char16_t c = U16(image, at);
    at += 2;
    if (c == 0) break;
    name.push_back(c);
  }
  if (name.empty()) return std::nullopt;  // an empty name is neither a name nor a number
  return ResId(std::u16string_view(name));
}

}  // namespace

std::optional<std::vector<ResourceRecord>> ParseResourceImage(std::span<const std::byte> image) {
  std::vector<ResourceRecord> records;
  const std::size_t size = image.size();
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kSizesLength) return std::nullopt;
    const std::size_t dataSize = U32(image, at);
    const std::size_t headerSize = U32(image, at + 4);
    if (headerSize < kSizesLength + kTrailerLength + 4 || headerSize > size - at) return std::nullopt;
    const std::size_t headerEnd = at + headerSize;
    if (dataSize > size - headerEnd) return std::nullopt;

    std::size_t field = at + kSizesLength;
    auto type = ReadId(image, field, headerEnd);
    if (!type) return std::nullopt;
    auto name = ReadId(image, field, headerEnd);
    if (!name) return std::nullopt;
    field = at + AlignUp4(field - at);
    if (field > headerEnd || headerEnd - field < kTrailerLength) return std::nullopt;

    const bool marker = dataSize == 0 && type->IsId() && type->Id() == 0 && name->IsId() && name->Id() == 0;
    if (!marker) {
      ResourceRecord record{*type, *name, U16(image, field + kLanguageOffsetInTrailer),
                            U16(image, field + kMemoryFlagsOffsetInTrailer), image.subspan(headerEnd, dataSize)};
      records.push_back(std::move(record));
    }
    // The last record's padding may be missing at the very end of the image.
    const std::size_t end = headerEnd + dataSize;
    at = std::min(size, AlignUp4(end));
  }
  return records;
}

const ResourceRecord* SelectResource(const std::vector<ResourceRecord>& records, const ResId& type, const ResId& name,
                                     std::uint16_t language) {
  const ResourceRecord* first = nullptr;
  const ResourceRecord* exact = nullptr;
  const ResourceRecord* primary = nullptr;
  const ResourceRecord* neutral = nullptr;
  const std::uint16_t primaryNeutral = language & 0x3FF;  // same primary language, neutral sublanguage
  for (const ResourceRecord& r : records) {
    if (!(r.type == type) || !(r.name == name)) continue;
    if (!first) first = &r;
    if (r.language == language && !exact) exact = &r;
    if (r.language == primaryNeutral && !primary) primary = &r;
    if (r.language == kLangNeutral && !neutral) neutral = &r;
  }
  if (exact) return exact;
  if (primary) return primary;
  if (neutral) return neutral;
  return language == kLangNeutral ? first : nullptr;
}

}  // namespace qxfw
