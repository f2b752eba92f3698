// Writes an MDF 2.x or 3.x file as a stream: define groups and channels, append records or
// column chunks, close. Memory is bounded by what one append passes, not by the file. The
// output appears whole at Close (it is written beside the target and renamed into place); a
// writer destroyed without Close, or a failure, leaves no file and an existing target intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include "mesquon/Span.h"
#include <string>
#include <vector>

#include "mesquon/Catalog.h"
#include "mesquon/MdfFile.h"
#include "mesquon/Samples.h"

namespace mesquon {

struct ChannelSpec {
  std::string shortName;  // texts UTF-8, stored in the writing thread's code page
  std::string longName;
  std::string displayName;
  std::string description;
  std::string comment;
  std::uint16_t channelType = 0;  // 0 data, 1 master (time)
  std::uint16_t dataType = 0;     // any data type the reader decodes: 0-3, 7, 8, 9-16
  std::uint16_t bitCount = 0;
  // First bit of the value inside the record. Unset: the writer places the channel at the next
  // free byte after the channels before it.
  std::optional<std::uint64_t> bitPosition;
  double sampleRate = 0.0;
  bool rangeValid = false;
  double minimum = 0.0;
  double maximum = 0.0;
  Conversion conversion;  // present = false: no CC block
};

struct GroupSpec {
  std::string comment;
  std::vector<ChannelSpec> channels;
  // Data bytes of a record; unset: just enough for the channels.
  std::optional<std::uint32_t> recordSize;
};

// A group as a file holds it (its catalog entry), as the writer takes it: every channel at its
// bit position, with its texts, range, rate and conversion. Its records can then be appended as
// they are read. A channel whose values are not in the group's records (an MDF 4.2 remote
// master) has no bit position: it needs a place of its own.
MESQUON_API GroupSpec SpecOf(const Group& group);

struct WriterOptions {
  std::uint8_t versionMajor = 3;  // 2 or 3
  std::uint8_t versionMinor = 30; // 0..99: "3.30" is 3 and 30, "2.14" 2 and 14
  std::string programId = "mesquon";
  std::string date;  // "DD:MM:YYYY"; empty: today
  std::string time;  // "HH:MM:SS"; empty: now
  std::string author, organization, project, subject;
  std::string comment;
  std::string programData;  // a PR block when not empty
  // Unsorted: every group in one data group, each record behind a 1-byte record ID, in the
  // order appended (for testing readers). Sorted: one data group per group.
  bool unsorted = false;
  // Unsorted: 1 record ID (before each record) or 2 (the same byte before and after it).
  std::uint8_t recordIds = 1;
};

class MESQUON_API MdfWriter {
 public:
  // Throws Error (258) when the target's folder cannot take a file, or the options are invalid.
  static MdfWriter Create(const std::filesystem::path& path, WriterOptions options = {});
  ~MdfWriter();
  MdfWriter(MdfWriter&&) noexcept;
  MdfWriter& operator=(MdfWriter&&) noexcept;

  // Defines the next group; returns its number. Throws Error (258) for a layout that cannot be
  // written (overlapping or oversized channels, texts over 65530 bytes, unknown data types),
  // naming the channel. Groups are defined before the first append.
  std::size_t AddGroup(const GroupSpec& spec);
  // The group as it will be read back: record size and every channel's bit position.
  const Group& Layout(std::size_t group) const;

  // Whole records of Layout(group).recordSize bytes each, record IDs excluded. In a sorted
  // file the groups are written in order: appending to a group ends every group before it, and
  // appending to an ended group throws Error.
  void AppendRecords(std::size_t group, Span<const std::uint8_t> records);
  // AppendRecords of the bytes of source's regions, one after the other (whole records
  // together; MdfFile::StoredRecords gives them), copied file to file: by the system where it
  // can, without passing through this process. A source that ends before them fails the
  // writer (Error 258; nothing is left).
  void AppendRecordsFrom(std::size_t group, const std::filesystem::path& source, Span<const FileRegion> regions);
  // One column per channel of the group, in channel order, all of the same size, each of the
  // channel's sample type (byte arrays and texts of its width, or of variable length, each value
  // at most the width and zero-padded to it). Values are masked to the bits.
  void AppendColumns(std::size_t group, Span<const Column> columns);

  // Finishes the file and moves it into place. Throws Error when that fails (nothing is left).
  void Close();

  struct Impl;

 private:
  explicit MdfWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mesquon
