// Decoders of the binary resource formats that the modules carry: menu templates, extended
// dialog templates, device-independent bitmaps and version blocks. Each reads only inside
// the bytes it is given and reports a malformed resource as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace restest {

// Menu item option flags.
inline constexpr std::uint16_t kMfChecked = 0x0008;
inline constexpr std::uint16_t kMfPopup = 0x0010;
inline constexpr std::uint16_t kMfEnd = 0x0080;

struct MenuItem {
  std::uint16_t flags = 0;
  std::uint16_t id = 0;  // popups have none
  std::u16string text;
  std::vector<MenuItem> items;  // a popup's items
};

// A standard menu template: header (version 0, offset 0), then the items.
std::optional<std::vector<MenuItem>> DecodeMenu(std::span<const std::byte> bytes);

// Text or ordinal fields of dialog templates.
struct NameOrOrdinal {
  bool isOrdinal = false;
  std::uint16_t ordinal = 0;
  std::u16string text;
};

struct DialogItem {
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::uint32_t id = 0;
  NameOrOrdinal windowClass, title;
  std::uint16_t extraCount = 0;
};

struct DialogEx {
  std::uint32_t helpId = 0, exStyle = 0, style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu, windowClass;
  std::u16string title;
  bool hasFont = false;
  std::uint16_t pointSize = 0, weight = 0;
  std::uint8_t italic = 0, charset = 0;
  std::u16string typeface;
  std::vector<DialogItem> items;
};

// An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items).
std::optional<DialogEx> DecodeDialogEx(std::span<const std::byte> bytes);

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A bitmap resource: BITMAPINFOHEADER, palette, pixels (no file header).
struct Dib {
  std::int32_t width = 0, height = 0;  // height > 0: rows stored bottom-up
  std::uint16_t planes = 0, bitCount = 0;
  std::uint32_t compression = 0;
  std::vector<Rgb> palette;
  std::vector<std::vector<std::uint8_t>> indices;  // [y][x], y = 0 the top row

  Rgb At(int x, int y) const { return palette.at(indices.at(static_cast<std::size_t>(y)).at(static_cast<std::size_t>(x))); }
};

std::optional<Dib> DecodeDib(std::span<const std::byte> bytes);

// A version resource: its fixed part and its string and translation values.
struct VersionInfo {
  std::uint32_t signature = 0;
  std::uint32_t fileVersionMs = 0, fileVersionLs = 0, fileType = 0;
  std::u16string stringBlock;  // the StringFileInfo table's key, e.g. 040c04b0
  std::vector<std::pair<std::u16string, std::u16string>> strings;
  std::vector<std::uint32_t> translations;  // language in the low word, code page in the high word
};

std::optional<VersionInfo> DecodeVersion(std::span<const std::byte> bytes);

}  // namespace restest
