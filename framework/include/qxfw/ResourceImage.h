// The compiled resource file (.res): a sequence of records, each a header (data size, header
// size, type, name, data version, memory flags, language, version, characteristics) followed
// by the data, every header and data start aligned to 4 bytes. The first record is an empty
// marker. The Linux build carries a module's resources in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qxfw/Export.h"
#include "qxfw/Resource.h"

namespace qxfw {

struct ResourceRecord {
  ResId type;
  ResId name;
  std::uint16_t language = 0;
  std::uint16_t memoryFlags = 0;
  std::span<const std::byte> data;  // inside the parsed image
};

// All records of image except the empty marker, or nothing when the image is malformed
// (a header or data that leaves the image, an unterminated name, sizes that do not add up).
// Never reads outside image.
QXFW_API std::optional<std::vector<ResourceRecord>> ParseResourceImage(std::span<const std::byte> image);

// The record that FindResource's language rules choose, or null.
QXFW_API const ResourceRecord* SelectResource(const std::vector<ResourceRecord>& records, const ResId& type,
                                              const ResId& name, std::uint16_t language);

}  // namespace qxfw
