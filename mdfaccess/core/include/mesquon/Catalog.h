// What opening a file yields: the header, every channel group and every channel with all of
// their fields, and what cannot be decoded, each element with its own diagnostics. No samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mesquon/Conversion.h"
#include "mesquon/Error.h"

namespace mesquon {

// How a channel's raw values are delivered (Samples.h).
enum class SampleType : std::uint8_t {
  None,  // not decodable: the channel has a diagnostic
  U8, U16, U32, U64,
  I8, I16, I32, I64,
  F32, F64,
  Bytes,   // fixed-width byte arrays (data type 8)
  String,  // fixed-width texts cut at their first zero byte (data type 7)
};

// Bytes of one element of a numeric sample type; 0 for None, Bytes and String.
MESQUON_API std::size_t SampleTypeBytes(SampleType type);
MESQUON_API const char* SampleTypeName(SampleType type);  // "u8" ... "f64", "bytes", "string"

struct Channel {
  std::string shortName;  // texts are UTF-8, from the file's code page
  std::string longName;
  std::string displayName;
  std::string description;
  std::string comment;
  std::uint16_t channelType = 0;  // 0 data, 1 master (time)
  std::uint16_t dataType = 0;     // CN data type as stored
  bool bigEndian = false;
  std::uint16_t bitCount = 0;
  std::uint16_t firstBit = 0;               // CN start offset in bits
  std::uint16_t additionalByteOffset = 0;   // CN additional byte offset (3.x)
  double sampleRate = 0.0;
  bool rangeValid = false;  // CN value range
  double minimum = 0.0;
  double maximum = 0.0;
  Conversion conversion;
  // MDF 4 files (zero in MDF 3 ones): the channel type, sync type, data type and flags as
  // stored. channelType, dataType and bigEndian then hold their MDF 3 equivalents: channelType 1
  // for master and virtual-master channels, dataType 13/9 (unsigned LE/BE), 14/10 (signed),
  // 15/11 (32-bit real), 16/12 (64-bit real), 7 (texts, delivered as UTF-8), 8 (bytes).
  // additionalByteOffset is the byte offset, firstBit the bit offset (0 to 7). Virtual
  // channels (types 3 and 6) take no bits of the record (bitCount 0): their raw values are the
  // record indices, as u64.
  std::uint8_t storedChannelType = 0;  // 0 fixed, 1 VLSD, 2 master, 3 virtual master, ...
  std::uint8_t syncType = 0;           // 0 none, 1 time, 2 angle, 3 distance, 4 index
  std::uint8_t storedDataType = 0;
  std::uint32_t flags = 0;
  std::string source;                  // name of the channel's source (SI block)
  SampleType sampleType = SampleType::None;
  std::uint32_t elementBytes = 0;  // bytes per sample: numeric width, or the byte/text width
  // MDF 4.2 remote master: the catalog group whose records hold this channel's values, value i
  // of this group being value i of that group's master channel (this channel is a copy of it,
  // its bit fields those of that group's records). -1 for channels of the group's own records.
  std::ptrdiff_t remoteGroup = -1;
  std::vector<Diagnostic> diagnostics;

  // The long name when there is one, else the short name.
  const std::string& Name() const { return longName.empty() ? shortName : longName; }
  bool IsMaster() const { return channelType == 1; }
  bool Decodable() const { return sampleType != SampleType::None; }
  // Bit position of the value's first bit inside the record (data bytes, record ID excluded).
  std::uint64_t BitPosition() const { return firstBit + 8ull * additionalByteOffset; }
};

struct Group {
  std::size_t dataGroup = 0;      // numbers in the file, from 0
  std::size_t channelGroup = 0;   // within its data group
  std::uint16_t recordIdCount = 0;  // of the data group: 0 sorted, 1 or 2 unsorted
  std::uint16_t recordId = 0;
  std::uint32_t recordSize = 0;   // data bytes of a record, record IDs excluded
  std::uint64_t recordCount = 0;  // as declared
  // The records there are to read: the declared count, or fewer when the file ends early (a
  // group diagnostic then says so). For unsorted data known only once the data is read.
  std::uint64_t availableRecords = 0;
  std::uint64_t dataOffset = 0;   // the data group's data link
  std::string comment;
  // MDF 4: the record ID as stored (up to 8 bytes), its size in bytes, the channel-group flags,
  // the acquisition name and source. recordIdCount is 1 for unsorted MDF 4 data groups.
  std::uint64_t recordId64 = 0;
  std::uint8_t recordIdBytes = 0;
  std::uint16_t flags = 0;
  std::uint32_t invalidationBytes = 0;  // included in recordSize
  std::string acquisitionName;
  std::string source;
  std::vector<Channel> channels;
  // Index of the first master channel, -1 when there is none. A group whose master is in
  // another group (MDF 4.2 remote master) has a copy of it as its last channel (remoteGroup).
  int master = -1;
  std::vector<Diagnostic> diagnostics;
};

// MDF 4: one entry of the file history (FH block).
struct HistoryEntry {
  std::uint64_t timeNs = 0;  // ns since 1970-01-01
  std::int16_t timeZoneMinutes = 0;
  std::int16_t daylightMinutes = 0;
  std::string comment;       // XML kept whole
};

// MDF 4: an attachment (AT block): a file embedded in the MDF file (MdfFile::ReadAttachment
// gives its bytes) or named beside it.
struct Attachment {
  std::string fileName;
  std::string mimeType;
  std::string comment;
  bool embedded = false;
  bool compressed = false;        // embedded bytes deflated (ReadAttachment inflates them)
  std::uint64_t originalSize = 0;
  std::uint64_t embeddedSize = 0;
};

// MDF 4: an event (EV block).
struct Event {
  std::string name;
  std::string comment;
  std::uint8_t type = 0;       // 0 recording ... 5 trigger, 6 marker
  std::uint8_t syncType = 0;   // 1 time, 2 angle, 3 distance, 4 index
  std::uint8_t rangeType = 0;  // 0 point, 1 range begin, 2 range end
  std::uint8_t cause = 0;
  double syncValue = 0.0;      // base x factor, relative to the start
};

// MDF 4: one node of the channel hierarchy (CH blocks), depth first.
struct HierarchyNode {
  std::string name;
  std::string comment;
  std::uint8_t type = 0;
  std::size_t depth = 0;          // 0 for the top level
  std::uint32_t elementCount = 0; // channels it refers to
};

struct Catalog {
  std::string path;
  std::uint64_t fileSize = 0;
  std::string formatId;          // the version text as stored, e.g. "3.30"
  std::uint16_t version = 0;     // the version number, e.g. 330
  std::string programId;
  std::string date, time, author, organization, project, subject;
  std::string comment;           // file comment
  std::string programData;       // PR block
  std::uint16_t declaredDataGroups = 0;
  std::size_t dataGroups = 0;    // data groups read
  // MDF 4: the start time in ns since 1970-01-01 (UTC unless the time flags say local), its
  // offsets, and the file history. comment holds the header's comment (XML kept whole).
  std::uint64_t startTimeNs = 0;
  std::int16_t timeZoneMinutes = 0;
  std::int16_t daylightMinutes = 0;
  std::uint8_t timeFlags = 0;
  std::vector<HistoryEntry> history;
  std::vector<Attachment> attachments;
  std::vector<Event> events;
  std::vector<HierarchyNode> hierarchy;
  std::vector<Group> groups;     // every channel group: data group order, then channel group
  std::vector<Diagnostic> diagnostics;  // of the file as a whole (a short data-group chain)

  // Whether any element has a diagnostic.
  MESQUON_API bool Clean() const;
};

}  // namespace mesquon
