// What a version 2.x or 3.x file can hold of a channel read from an MDF 4 file. Its unit goes
// into a conversion block (3.x keeps units there); its conversion is written as the 3.x type that
// evaluates exactly alike where there is one, and otherwise left out with the raw values kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mesquon/MdfWriter.h"

namespace mesquon::tool {

// Fits a group's channels (made by SpecOf from an MDF 4 group) to 3.x; places[i] names channel
// i, and each loss is one sentence in lost, beginning with its place. Virtual channels (no bits:
// their values are the record index) become 64-bit unsigned fields after the record's bytes, and
// half-precision floats 32-bit floats there, as do channels without a bit position (a remote
// master, whose values are in another group's records).
// Channels of variable length (VLSD) have their longest value in longest[i] (none for the
// others): they become fields of that many bytes after the record's bytes (at least one, at
// most kMostFieldBytes; longer values are cut to it, which the caller says).
constexpr std::uint32_t kMostFieldBytes = 65535 / 8;
void FitToMdf3(GroupSpec& spec, const std::vector<std::string>& places,
               const std::vector<std::optional<std::uint32_t>>& longest, std::vector<std::string>& lost);

}  // namespace mesquon::tool
