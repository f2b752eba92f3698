// The data of a data group (or of a signal-data link) as one logical byte stream over its
// fragments: DT/SD payloads, DZ blocks inflated one at a time (transposed ones put back in
// order), DL chains and HL heads. Records may straddle fragments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Block4.h"

namespace mesquon {

struct DataFragment {
  std::uint64_t position = 0;   // of the payload in the file (DT) or of the compressed bytes (DZ)
  std::uint64_t stored = 0;     // bytes in the file
  std::uint64_t size = 0;       // bytes it gives to the stream
  bool zipped = false;
  bool zeros = false;           // no block: size zero bytes (a DI block left out: all valid)
  std::uint8_t zipType = 0;
  std::uint32_t zipParameter = 0;
};

// The fragments of the data at link; payload names the block kind of plain fragments ("DT",
// "SD"). A DL chain that loops or a block that is not there ends the list, with the reason in
// problem; what was found before stays. Fragments cut by the end of the file are shortened.
void ListFragments(Block4Reader& blocks, std::uint64_t link, const char* payload, std::vector<DataFragment>& out,
                   std::string& problem);

// Whether the data at link is stored by columns (4.2): DV blocks, or LD lists (under an HL
// block or not), rather than records.
bool IsColumnData(Block4Reader& blocks, std::uint64_t link);

// The fragments of column-stored data at link: the values (DV, or DZ of DV) and, for records of
// invalBytes invalidation bytes, those bytes (DI, or DZ of DI; a block left out stands for
// zero bytes, all values valid, as many as its DV block has records of dataBytes). Problems as
// for ListFragments.
void ListColumnFragments(Block4Reader& blocks, std::uint64_t link, std::uint32_t dataBytes, std::uint32_t invalBytes,
                         std::vector<DataFragment>& values, std::vector<DataFragment>& invalid, std::string& problem);

// Sequential reading of the stream. Compressed fragments are inflated whole into one buffer,
// their declared size checked against the compressed size first (deflate cannot give more
// than kMostRatio bytes per byte) and against kMostInflated, and the result's size against the
// declared one.
class DataStream4 {
 public:
  static constexpr std::uint64_t kMostRatio = 1032;
  static constexpr std::uint64_t kMostInflated = 256u << 20;

  DataStream4(BlockReader& in, std::vector<DataFragment> fragments);
  // Up to n bytes into dst; fewer at the end of the stream or at a fragment that cannot be
  // read (Problem() then says why).
  std::size_t Read(unsigned char* dst, std::size_t n);
  // Passes n bytes over without copying them where it can.
  std::uint64_t Skip(std::uint64_t n);
  const std::string& Problem() const { return problem_; }
  std::uint64_t Total() const { return total_; }

 private:
  bool Load();  // the current fragment into buf_ when zipped
  BlockReader& in_;
  std::vector<DataFragment> fragments_;
  std::size_t index_ = 0;
  std::uint64_t inFragment_ = 0;  // bytes of the current fragment consumed
  bool loaded_ = false;
  std::vector<unsigned char> buf_, work_;
  std::uint64_t total_ = 0;
  std::string problem_;
};

// The bytes a compressed fragment gives, into out (work holds its compressed bytes): its sizes
// checked first, its compressed bytes charged to the reader's record budget. False with
// problem set when it cannot be read.
bool LoadFragment(BlockReader& in, const DataFragment& f, std::vector<unsigned char>& out, std::vector<unsigned char>& work,
                  std::string& problem);
// Inflates a zlib stream of exactly expected bytes into out (resized). False with why set when
// the data is not a complete zlib stream of that size.
bool Inflate(const unsigned char* in, std::size_t inBytes, std::size_t expected, std::vector<unsigned char>& out,
             std::string& why);
// Puts transposed bytes back in record order: rows of columns bytes were stored column by column.
void Untranspose(const unsigned char* in, std::size_t size, std::uint32_t columns, unsigned char* out);

}  // namespace mesquon
