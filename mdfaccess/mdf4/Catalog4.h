// The catalog of an MDF 4 file from its blocks: the same Catalog as for MDF 3 files, and per
// group what its records need: the data's fragments and a decoding plan per channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BlockReader.h"
#include "DataStream4.h"
#include "MDFChannelBlock.h"
#include "UnsortedRecords4.h"
#include "mesquon/Catalog.h"

namespace mesquon {

// How a catalog channel's raw values are made.
enum class ValueSource4 : std::uint8_t {
  Record,       // decoded from the record (decode)
  RecordIndex,  // virtual: the zero-based record index
  SignalData,   // VLSD: decode gives the offset of the value in the signal data
  RemoteMaster, // 4.2: the values of another group's master channel (Channel::remoteGroup), record by record
};

struct Channel4Plan {
  ValueSource4 source = ValueSource4::Record;
  MDFChannelBlock decode;  // the fields ChannelDecoder uses, in their MDF 3 form
  // The invalidation bit as a one-bit channel of the record, when the channel has one; or
  // every value invalid.
  // Latin-1 and UTF-16 texts: the data type they are converted from (decode then gives the
  // field's bytes); 0 for every other channel.
  std::uint8_t textFrom = 0;
  std::uint32_t fieldBytes = 0;
  // Half-precision floats (4.2): decode gives their 16 bits, which are widened to f32 values.
  bool half = false;
  bool hasInvalidBit = false;
  bool allInvalid = false;
  MDFChannelBlock invalidBit;
  // VLSD channels: the signal data behind the data link, or the VLSD channel group that holds
  // it (its index in the group plan's layout; SIZE_MAX when it is the data link).
  std::vector<DataFragment> signal;
  std::size_t signalGroup = SIZE_MAX;
  // Remote masters: the master channel's index in its group (Channel::remoteGroup).
  std::size_t remoteChannel = 0;
};

struct Group4Plan {
  std::uint64_t dataLink = 0;
  std::vector<DataFragment> fragments;
  std::uint64_t streamBytes = 0;  // what the fragments give
  // Data stored by columns (4.2): fragments then hold the values (dataBytes per record) and
  // these the invalidation bytes (invalBytes per record), which a record joins back.
  bool columns = false;
  std::vector<DataFragment> invalFragments;
  std::uint32_t dataBytes = 0, invalBytes = 0;
  std::vector<Channel4Plan> channels;
  // Unsorted data groups: the record-ID size, every channel group of the data group (VLSD
  // ones included) in file order, and this group's place among them.
  std::uint8_t recordIdBytes = 0;
  std::vector<Unsorted4Group> layout;
  std::size_t layoutIndex = 0;
};

// Whether the file's ID block says MDF 4 (version 400 and above).
bool IsMdf4(BlockReader& in);

// Reads the catalog. Returns 0, or the status for a file without a readable HD block (why
// says more); everything else is a diagnostic of its element.
// attachments: where each catalog attachment's embedded bytes are (file offset).
std::int32_t BuildCatalog4(BlockReader& in, Catalog& catalog, std::vector<Group4Plan>& plans,
                           std::vector<std::uint64_t>& attachments, std::string& why);

}  // namespace mesquon
