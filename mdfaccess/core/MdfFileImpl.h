// What an open MdfFile holds: its own reader, the block tree, the catalog built from it and
// where each catalog group's blocks are.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "BlockReader.h"
#include "BlockTree.h"
#include "Catalog4.h"
#include "CatalogBuilder.h"
#include "mesquon/MdfFile.h"

namespace mesquon {

struct MdfFile::Impl {
  std::filesystem::path path;
  BlockReader in;
  BlockTree tree;
  Catalog catalog;
  std::vector<GroupBlocks> blocks;
  std::vector<bool> counted;  // per group: unsorted records counted by a pass over the data
  // MDF 4 files: per catalog group, its data and decoding plans (blocks and tree stay empty).
  bool v4 = false;
  std::vector<Group4Plan> plans4;
  std::vector<std::uint64_t> attachments4;  // where each attachment's embedded bytes are

  // Throws Error for a group that is not in the catalog.
  const Group& GroupAt(std::size_t group) const;
  // Throws Error for a channel that is not there or cannot be decoded.
  const Channel& DecodableChannel(std::size_t group, std::size_t channel) const;
  // Throws Error for a selection of a group or channel that cannot be read, or of a group
  // chosen twice.
  void CheckSelections(const std::vector<Selection>& selections) const;
  // Records a whole read of the group takes: those the file holds, or for unsorted groups the
  // declared ones (the pass finds how many there are).
  std::uint64_t ReadableRecords(std::size_t group) const;
  // Charges the sample bytes of the channels' values for that many records to the budget;
  // throws Error (1541) when they are more than a file of this size can hold.
  void TakeSampleBytes(ReadLimits& budget, std::size_t group, Span<const std::size_t> channels,
                       std::uint64_t records) const;
  // The columns of the channels with no value yet.
  std::vector<Column> NoValues(std::size_t group, Span<const std::size_t> channels) const;
  // file.Read of a group within a budget that the caller may share between groups.
  std::vector<Column> ReadWithin(MdfFile& file, ReadLimits& budget, std::size_t group, Span<const std::size_t> channels,
                                 RecordRange range, std::vector<std::vector<std::uint8_t>>& invalid) const;
  [[noreturn]] void Fail(std::int32_t code, const std::string& place, const std::string& message) const;
};

}  // namespace mesquon
