/*
 * Decodes the binary resource formats with a bounds-checked little-endian Reader whose failure is
 * sticky, so a decoder can read many fields and check ok() once. Nested menus and version blocks
 * go through recursive helpers with a depth limit. Version nodes are found by byte offsets into
 * the whole block, built into a tree, then walked by DecodeVersion. Counts and sizes read from the
 * bytes decide how far each decoder reads.
 */
#include "ResourceFormats.h"

#include <cstring>

namespace restest {
namespace {

// Little-endian reads that fail instead of leaving the bytes.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t pos() const { return pos_; }
  std::size_t size() const { return bytes_.size(); }
  // Seeking past the end fails the Reader and keeps the position; seeking exactly to the end is
  // allowed.
  void Seek(std::size_t pos) {
    if (pos > bytes_.size()) ok_ = false;
    else pos_ = pos;
  }
  // Rounds up to a multiple of n: with n = 4, 6 becomes 8 and 8 stays 8.
  void AlignTo(std::size_t n) { Seek((pos_ + n - 1) / n * n); }

  std::uint8_t U8() {
    // Once failed, every read returns 0 until the caller checks ok().
    if (!ok_ || pos_ + 1 > bytes_.size()) return Fail();
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint16_t U16() {
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(lo | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

  // A zero-terminated UTF-16 text.
  std::u16string Sz() {
    std::u16string s;
    for (;;) {
      const char16_t c = U16();
      if (!ok_ || c == 0) return s;
      s += c;
    }
  }
  NameOrOrdinal SzOrOrd() {
    NameOrOrdinal r;
    const std::size_t start = pos_;
    // 0xFFFF announces an ordinal in the next word; otherwise that word is text, so the position
    // is rewound to reread it.
    if (U16() == 0xFFFF) {
      r.isOrdinal = true;
      r.ordinal = U16();
    } else {
      Seek(start);
      r.text = Sz();
    }
    return r;
  }

 private:
  std::uint8_t Fail() {
    ok_ = false;
    return 0;
  }
  std::span<const std::byte> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

bool DecodeMenuItems(Reader& r, std::vector<MenuItem>& items, int depth) {
  if (depth > 8) return false;
  for (;;) {
    MenuItem item;
    item.flags = r.U16();
    // Popups carry no id word; their items follow their text.
    if (!(item.flags & kMfPopup)) item.id = r.U16();
    item.text = r.Sz();
    if (!r.ok()) return false;
    if ((item.flags & kMfPopup) && !DecodeMenuItems(r, item.items, depth + 1)) return false;
    // The end flag closes only the current level.
    const bool last = item.flags & kMfEnd;
    items.push_back(std::move(item));
    if (last) return true;
  }
}

struct VersionNode {
  std::u16string key;
  std::uint16_t type = 0;
  std::span<const std::byte> value;
  std::vector<VersionNode> children;
};

bool DecodeVersionNode(std::span<const std::byte> all, std::size_t start, VersionNode& node, std::size_t& end, int depth) {
  if (depth > 4) return false;
  Reader r(all);
  r.Seek(start);
  const std::uint16_t length = r.U16();
  const std::uint16_t valueLength = r.U16();
  node.type = r.U16();
  node.key = r.Sz();
  r.AlignTo(4);
  end = start + length;
  // length spans header, value and children, so end bounds the child loop.
  if (!r.ok() || length < 6 || end > all.size()) return false;
  // Type 1 counts the value in 16-bit units: valueLength 5 means 10 bytes.
  const std::size_t valueBytes = node.type == 1 ? std::size_t{valueLength} * 2 : valueLength;
  if (r.pos() + valueBytes > end) return false;
  node.value = all.subspan(r.pos(), valueBytes);
  // Children start at the next 4-byte boundary after the value, counted from the start of the
  // block.
  std::size_t child = (r.pos() + valueBytes + 3) / 4 * 4;
  while (child < end) {
    VersionNode c;
    std::size_t childEnd = 0;
    if (!DecodeVersionNode(all, child, c, childEnd, depth + 1)) return false;
    node.children.push_back(std::move(c));
    // The next sibling starts at this child's end rounded up to 4: an end of 78 gives 80.
    child = (childEnd + 3) / 4 * 4;
  }
  return true;
}

std::u16string TextValue(std::span<const std::byte> value) {
  Reader r(value);
  std::u16string s;
  // Stops at a zero or when fewer than two bytes remain, dropping an odd trailing byte.
  while (r.pos() + 2 <= r.size()) {
    const char16_t c = r.U16();
    if (c == 0) break;
    s += c;
  }
  return s;
}

}  // namespace

std::optional<std::vector<MenuItem>> DecodeMenu(std::span<const std::byte> bytes) {
  Reader r(bytes);
  if (r.U16() != 0) return std::nullopt;  // version
  const std::uint16_t offset = r.U16();
  // The second header word is the count of bytes from the header to the first item.
  r.Seek(r.pos() + offset);
  std::vector<MenuItem> items;
  if (!DecodeMenuItems(r, items, 0)) return std::nullopt;
  return items;
}

std::optional<DialogEx> DecodeDialogEx(std::span<const std::byte> bytes) {
  Reader r(bytes);
  DialogEx d;
  if (r.U16() != 1 || r.U16() != 0xFFFF) return std::nullopt;  // version 1, extended signature
  d.helpId = r.U32();
  d.exStyle = r.U32();
  d.style = r.U32();
  const std::uint16_t count = r.U16();
  d.x = r.I16();
  d.y = r.I16();
  d.cx = r.I16();
  d.cy = r.I16();
  d.menu = r.SzOrOrd();
  d.windowClass = r.SzOrOrd();
  d.title = r.Sz();
  constexpr std::uint32_t kDsSetFont = 0x40;
  // Font fields are present, and read, only when this style bit is set.
  if (d.style & kDsSetFont) {
    d.hasFont = true;
    d.pointSize = r.U16();
    d.weight = r.U16();
    d.italic = r.U8();
    d.charset = r.U8();
    d.typeface = r.Sz();
  }
  for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
    // Items start on 4-byte boundaries counted from the template's first byte.
    r.AlignTo(4);
    DialogItem item;
    item.helpId = r.U32();
    item.exStyle = r.U32();
    item.style = r.U32();
    item.x = r.I16();
    item.y = r.I16();
    item.cx = r.I16();
    item.cy = r.I16();
    item.id = r.U32();
    item.windowClass = r.SzOrOrd();
    item.title = r.SzOrOrd();
    item.extraCount = r.U16();
    // extraCount bytes of creation data follow the item and are skipped.
    r.Seek(r.pos() + item.extraCount);
    d.items.push_back(std::move(item));
  }
  if (!r.ok()) return std::nullopt;
  return d;
}

std::optional<Dib> DecodeDib(std::span<const std::byte> bytes) {
  Reader r(bytes);
  Dib dib;
  const std::uint32_t headerSize = r.U32();
  dib.width = r.I32();
  dib.height = r.I32();
  dib.planes = r.U16();
  dib.bitCount = r.U16();
  dib.compression = r.U32();
  r.U32();  // image size
  r.U32();  // resolution
  r.U32();
  std::uint32_t colours = r.U32();
  r.U32();  // important colours
  // A negative height marks top-down rows; the header must be the 40-byte form.
  if (!r.ok() || headerSize != 40 || dib.width <= 0 || dib.width > 4096 || dib.height == 0 ||
      dib.height > 4096 || dib.height < -4096 || (dib.bitCount != 4 && dib.bitCount != 8))
    return std::nullopt;
  // Zero means a full palette: 16 entries at 4 bits, 256 at 8.
  if (colours == 0) colours = 1u << dib.bitCount;
  if (colours > (1u << dib.bitCount)) return std::nullopt;
  r.Seek(headerSize);
  for (std::uint32_t i = 0; i < colours; ++i) {
    Rgb c;
    c.blue = r.U8();
    c.green = r.U8();
    c.red = r.U8();
    r.U8();
    dib.palette.push_back(c);
  }
  const int rows = dib.height > 0 ? dib.height : -dib.height;
  // Rows pad to 4 bytes: width 5 at 4 bits gives (20 + 31) / 32 * 4 = 4 bytes.
  const std::size_t stride = (static_cast<std::size_t>(dib.width) * dib.bitCount + 31) / 32 * 4;
  const std::size_t pixels = r.pos();
  // All rows are checked to lie within the bytes before the direct indexing below.
  if (!r.ok() || pixels + stride * static_cast<std::size_t>(rows) > bytes.size()) return std::nullopt;
  dib.indices.assign(static_cast<std::size_t>(rows), std::vector<std::uint8_t>(static_cast<std::size_t>(dib.width)));
  for (int stored = 0; stored < rows; ++stored) {
    // Bottom-up storage puts stored row 0 at the bottom: with 3 rows it becomes y = 2.
    const int y = dib.height > 0 ? rows - 1 - stored : stored;
    const std::size_t row = pixels + stride * static_cast<std::size_t>(stored);
    for (int x = 0; x < dib.width; ++x) {
      std::uint8_t index;
      if (dib.bitCount == 8) {
        index = static_cast<std::uint8_t>(bytes[row + static_cast<std::size_t>(x)]);
      } else {
        const auto byte = static_cast<std::uint8_t>(bytes[row + static_cast<std::size_t>(x / 2)]);
        // The high nibble holds the left pixel of each pair.
        index = static_cast<std::uint8_t>(x % 2 == 0 ? byte >> 4 : byte & 0x0F);
      }
      if (index >= dib.palette.size()) return std::nullopt;
      dib.indices[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = index;
    }
  }
  return dib;
}

std::optional<VersionInfo> DecodeVersion(std::span<const std::byte> bytes) {
  VersionNode root;
  std::size_t end = 0;
  if (!DecodeVersionNode(bytes, 0, root, end, 0) || root.key != u"VS_VERSION_INFO") return std::nullopt;
  VersionInfo info;
  Reader fixed(root.value);
  info.signature = fixed.U32();
  fixed.U32();  // structure version
  info.fileVersionMs = fixed.U32();
  info.fileVersionLs = fixed.U32();
  for (int i = 0; i < 5; ++i) fixed.U32();  // product version, flags mask, flags, OS
  info.fileType = fixed.U32();
  if (!fixed.ok()) return std::nullopt;
  for (const auto& child : root.children) {
    if (child.key == u"StringFileInfo") {
      for (const auto& table : child.children) {
        // With several tables, stringBlock keeps the last key while strings gathers entries from
        // all of them.
        info.stringBlock = table.key;
        for (const auto& s : table.children) info.strings.emplace_back(s.key, TextValue(s.value));
      }
    } else if (child.key == u"VarFileInfo") {
      for (const auto& var : child.children) {
        if (var.key != u"Translation") continue;
        // Each four-byte entry is one translation; a shorter tail is ignored.
        Reader t(var.value);
        while (t.pos() + 4 <= t.size()) info.translations.push_back(t.U32());
      }
    }
  }
  return info;
}

}  // namespace restest
