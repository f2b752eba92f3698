/*
 * Loads one string from a string-table resource. Strings come sixteen to a block, and each block
 * is a run of entries, each a 16-bit little-endian length followed by that many UTF-16 code units.
 * LoadStringFrom works out which block holds the id, finds it with FindResource, and has
 * StringFromBlock walk the entries to the one it wants.
 */
#include "qxfw/StringResource.h"

#include "qxfw/Resource.h"

namespace qxfw {

namespace {
constexpr unsigned kStringsPerBlock = 16;
constexpr unsigned kMaxStringId = 0xFFFF;
}  // namespace

bool StringFromBlock(std::span<const std::byte> block, unsigned index, WString& out) {
  if (index >= kStringsPerBlock) return false;
  std::size_t at = 0;
  for (unsigned i = 0;; ++i) {
    if (block.size() - at < 2) return false;
    const std::size_t length =
        std::to_integer<std::size_t>(block[at]) | std::to_integer<std::size_t>(block[at + 1]) << 8;
    at += 2;
    // The length is compared with the bytes left, halved, so a count that would run past the block
    // fails instead of reading beyond it.
    if (length > (block.size() - at) / 2) return false;
    if (i == index) {
      std::u16string text(length, u'\0');
      for (std::size_t k = 0; k < length; ++k)
        text[k] = static_cast<char16_t>(std::to_integer<unsigned>(block[at + 2 * k]) |
                                        std::to_integer<unsigned>(block[at + 2 * k + 1]) << 8);
      out = WString(std::move(text));
      return true;
    }
    at += 2 * length;
  }
}

int LoadStringFrom(ModuleHandle module, unsigned id, WString& out) {
  out = WString();
  if (id > kMaxStringId) return 0;
  // Block ids start at 1. For example, id 35 lies in block 35 / 16 + 1 = 3, at index 35 % 16 = 3.
  const auto blockId = static_cast<std::uint16_t>(id / kStringsPerBlock + 1);
  const auto block = FindResource(module, kRtString, blockId, kLangNeutral);
  if (block.empty() || !StringFromBlock(block, id % kStringsPerBlock, out)) {
    out = WString();
    return 0;
  }
  return out.GetLength();
}

}  // namespace qxfw
