// String tables: strings are stored in blocks of sixteen (block id / 16 + 1, index id % 16),
// each string a 16-bit length followed by that many UTF-16 code units.
#pragma once

#include <cstdint>
#include <span>

#include "qxfw/Export.h"
#include "qxfw/Module.h"
#include "qxfw/WString.h"

namespace qxfw {

// Loads string id of the module in the module's own language choice, as LoadStringW does.
// Returns the length and sets out; returns 0 and empties out when the module has no such
// string (an empty string and a missing one are alike, as for LoadStringW).
QXFW_API int LoadStringFrom(ModuleHandle module, unsigned id, WString& out);

// The string at index (0..15) of one string-table block; false when the block is too short.
QXFW_API bool StringFromBlock(std::span<const std::byte> block, unsigned index, WString& out);

}  // namespace qxfw
