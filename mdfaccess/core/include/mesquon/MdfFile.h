// An open MDF 3 or MDF 4 (4.00 to 4.20) file: its catalog, and the samples of any channel,
// whole, selected, in chunks or over a time range. Every MdfFile owns its own file handle and
// state: different objects may be used on different threads at the same time; one object is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include "mesquon/Span.h"
#include <vector>

#include "mesquon/Catalog.h"
#include "mesquon/Samples.h"

namespace mesquon {

// Records [first, first + count) of a group.
struct RecordRange {
  std::uint64_t first = 0;
  std::uint64_t count = UINT64_MAX;  // to the end
};

// How many threads the library shares out the decoding of `bytes` of records between: one for
// small data, where starting threads and opening the file again would cost more than they
// save, and on a machine of one core; else one per core, up to a few. And the k-th of n equal
// shares of a group's `records` (the last takes the rest). For callers that share out reading
// of their own, one MdfFile per thread, by the library's rule.
MESQUON_API unsigned DecodeThreadsFor(std::uint64_t bytes);
MESQUON_API RecordRange ShareOfRecords(std::uint64_t records, unsigned n, unsigned k);

// Records first .. first + count - 1 of a group, one column per selected channel.
struct Chunk {
  std::size_t group = 0;  // whose records (in the catalog)
  std::uint64_t first = 0;
  std::size_t count = 0;
  std::vector<Column> columns;  // in the order of the selection
  // Per column: empty when its channel has no invalidation bit (MDF 3 files, and MDF 4
  // channels without one), else one byte per record, 1 where the value is invalid. VLSD
  // channels always have them: a value that their signal data cannot give is empty and invalid;
  // so do remote masters (4.2), invalid where the master's group has no record to give.
  std::vector<std::vector<std::uint8_t>> invalid;
};

// A group and the channels chosen of it.
struct Selection {
  std::size_t group = 0;
  std::vector<std::size_t> channels;
};

// Records first .. first + count - 1 of a group as stored: recordSize bytes each (record IDs
// left out), valid until the cursor is asked again.
struct RecordBlock {
  std::size_t group = 0;
  std::uint64_t first = 0;
  std::size_t count = 0;
  Span<const std::uint8_t> bytes;
};

// Bytes [offset, offset + size) of a file.
struct FileRegion {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

class MdfFile;

// Streams a group's records in chunks; memory is bounded by the chunk, not by the file.
class MESQUON_API ChunkCursor {
 public:
  ~ChunkCursor();
  ChunkCursor(ChunkCursor&&) noexcept;
  ChunkCursor& operator=(ChunkCursor&&) noexcept;
  // Fills chunk with the next records (its columns are reused); false at the end.
  bool Next(Chunk& chunk);

 private:
  friend class MdfFile;
  friend class RecordCursor;
  struct Impl;
  explicit ChunkCursor(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Streams a group's records as stored, undecoded: for copying them unchanged.
class MESQUON_API RecordCursor {
 public:
  ~RecordCursor();
  RecordCursor(RecordCursor&&) noexcept;
  RecordCursor& operator=(RecordCursor&&) noexcept;
  // The next records, at most the cursor's chunk; false at the end.
  bool Next(RecordBlock& block);

 private:
  friend class MdfFile;
  explicit RecordCursor(ChunkCursor cursor);
  ChunkCursor cursor_;
};

class MESQUON_API MdfFile {
 public:
  // Reads the catalog. Throws Error when the file cannot be opened (257) or has no MDF
  // identification or header (513, 769, ...): nothing can be read then. Everything else is a
  // diagnostic of its element. The version in the ID block decides: 400 and above are read as
  // MDF 4 (its data in DT, DL, HL and DZ blocks; unsorted groups with record IDs of 1 to 8
  // bytes; VLSD channels as columns of variable length, their values from SD blocks or a VLSD
  // channel group).
  static MdfFile Open(const std::filesystem::path& path);

  ~MdfFile();
  MdfFile(MdfFile&&) noexcept;
  MdfFile& operator=(MdfFile&&) noexcept;

  const Catalog& GetCatalog() const;
  const Group& GetGroup(std::size_t group) const;  // throws Error for a group that is not there

  // The raw values of chosen channels of a group over a range of records, one column each.
  // Throws Error for a group, channel or range outside the catalog, or for a channel that is
  // not decodable (its diagnostic says why). A file cut short gives the records it holds.
  std::vector<Column> Read(std::size_t group, Span<const std::size_t> channels,
                           RecordRange range = {});
  Column Read(std::size_t group, std::size_t channel, RecordRange range = {});
  // Every record of several groups: one vector of columns per selection, in its order (a
  // group chosen twice throws Error). The chosen groups of one unsorted data group are read in
  // a single pass over its records, where reading them one by one would take a pass each.
  std::vector<std::vector<Column>> Read(std::vector<Selection> selections);
  // Read, with the flags of ReadInvalid for each column (empty for a column without them).
  std::vector<Column> Read(std::size_t group, Span<const std::size_t> channels, RecordRange range,
                           std::vector<std::vector<std::uint8_t>>& invalid);
  // Beside Read: one byte per record of the range, 1 where the channel's value is invalid
  // (MDF 4 invalidation bits, VLSD values and remote-master times that cannot be had); empty
  // when the channel has none of them.
  // The bytes of an embedded attachment (Catalog::attachments), inflated when compressed.
  // Throws Error for an attachment that is not there, not embedded, or whose bytes cannot be
  // read (cut by the end of the file, corrupt compressed data, a size that does not match).
  std::vector<std::uint8_t> ReadAttachment(std::size_t attachment);
  std::vector<std::uint8_t> ReadInvalid(std::size_t group, std::size_t channel, RecordRange range = {});

  // Streams chosen channels of a group, chunkRecords records at a time (at least 1).
  ChunkCursor Chunks(std::size_t group, std::vector<std::size_t> channels, std::size_t chunkRecords,
                     RecordRange range = {});
  // Streams several groups, all of their records, chunkRecords records of one group at a time
  // (Chunk::group says which). The chosen groups of one unsorted data group are read in a
  // single pass over its records, their chunks interleaved (each group's in order); other
  // groups follow one another. Memory is bounded by one chunk per chosen group.
  ChunkCursor Chunks(std::vector<Selection> selections, std::size_t chunkRecords);

  // Streams a group's records as stored, chunkRecords at a time (at least 1): Group::recordSize
  // bytes per record, record IDs left out (MDF 4: the data bytes, then the invalidation
  // bytes). The same records as Chunks gives: a file cut short ends them early, the group
  // diagnostics say why.
  RecordCursor Records(std::size_t group, std::size_t chunkRecords, RecordRange range = {});
  // Where the bytes that Records gives for all of a group's records lie in the file, in order,
  // when they lie there as stored (sorted data, not compressed, stored in rows); empty for
  // other groups and for groups without records. For copying them file to file.
  std::vector<FileRegion> StoredRecords(std::size_t group);

  // The records whose master value t satisfies from <= t <= to, found by binary search over
  // the master channel (whose values are taken to rise). Throws Error for a group without a
  // master channel.
  RecordRange TimeRange(std::size_t group, double from, double to);

  // The records a group really has: for unsorted data groups, counted by one pass over the data
  // (the group diagnostics then say what was missing); otherwise availableRecords.
  std::uint64_t RecordsOf(std::size_t group);

  struct Impl;

 private:
  explicit MdfFile(std::unique_ptr<Impl> impl);
  std::uint64_t CountUnsorted4(std::size_t group);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mesquon
