// The records of an unsorted MDF 4 data group: record IDs of 1, 2, 4 or 8 bytes before each
// record, records of fixed size per channel group, and the length-prefixed records of VLSD
// channel groups. Gathered per channel group into batches in one pass over the group's data
// stream, as UnsortedGatherer does for MDF 3 files. A collected VLSD group's batches are bytes,
// not records: its records as stored (UINT32 length, then the bytes), record IDs left out;
// Batch::first and Batch::count then count bytes of that concatenation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "DataStream4.h"
#include "RecordSources.h"

namespace mesquon {

struct Unsorted4Group {
  std::uint64_t recordId = 0;
  std::uint32_t recordSize = 0;
  bool vlsd = false;          // UINT32 length, then that many bytes
  bool collect = false;       // deliver its records
  std::uint64_t wanted = 0;   // records to deliver; later ones are passed over (not for VLSD)
};

class UnsortedRecords4 {
 public:
  using Batch = UnsortedGatherer::Batch;
  UnsortedRecords4(BlockReader& in, std::vector<DataFragment> fragments, std::uint8_t idBytes,
                   std::vector<Unsorted4Group> groups, std::size_t batchBytes);
  // The next full batch, at the end the partial ones; false when nothing is left. The pass
  // ends at the end of the data, at an ID of no channel group or a record cut short (Problem()
  // says which), or once every collected group has its wanted records.
  [[nodiscard]] bool Next(Batch& batch);
  const std::string& Problem() const { return problem_; }
  std::uint64_t Taken(std::size_t group) const { return state_[group].taken; }

 private:
  struct State {
    std::vector<unsigned char> records;
    std::size_t capacity = 0, count = 0;
    std::uint64_t taken = 0, first = 0;
  };
  std::size_t Bytes(unsigned char* out, std::size_t n);
  bool Emit(std::size_t g, Batch& batch);

  DataStream4 stream_;
  std::uint8_t idBytes_;
  std::vector<Unsorted4Group> groups_;
  std::vector<State> state_;
  std::unordered_map<std::uint64_t, std::size_t> groupOfId_;
  std::size_t open_ = 0;  // collected groups still wanting records
  std::string problem_;
  bool ended_ = false;
  std::size_t flushFrom_ = 0;
  std::vector<unsigned char> buf_;
  std::vector<unsigned char> vlsdBatch_;
  std::size_t pos_ = 0, fill_ = 0;
};

}  // namespace mesquon
