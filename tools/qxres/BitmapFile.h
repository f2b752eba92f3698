// A bitmap resource holds a device-independent bitmap without the file header of a .bmp
// file: its info header, palette or colour masks, then the pixels. Writing it to a file
// means putting that header in front, with the offset of the pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qxres {

// The .bmp file of the resource's data, or nothing when the data is not a bitmap whose
// header, palette and pixels fit inside it.
std::optional<std::vector<std::byte>> BitmapFileFromResource(std::span<const std::byte> dib);

}  // namespace qxres
