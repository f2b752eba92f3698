/*
 * Turns the data link of an MDF 4 channel group into a list of fragments (plain byte ranges of the
 * file, deflate-compressed DZ ranges, or runs of zero bytes) and then reads those fragments back
 * as one continuous byte stream. ListFragments and ListColumnFragments follow HL, DL and LD blocks
 * to collect the fragments in order. DataStream4 reads or skips across them, inflating a
 * compressed fragment whole into its buffer on first touch and reusing that buffer until the
 * position moves past it. Stored and compressed bytes that are read are charged against the
 * reader's limits. Data stored by columns yields two parallel lists, one of values and one of
 * invalidation bytes.
 */
#include "DataStream4.h"

#include <algorithm>
#include <cstring>
#include <set>

#include <zlib.h>

#include "Mdf4Layout.h"
#include "ReadLimits.h"

namespace mesquon {

namespace {

using namespace layout4;

// Adds the fragment of one data block (DT/SD or DZ) at link.
bool AddBlock(Block4Reader& blocks, std::uint64_t link, const char* payload, std::vector<DataFragment>& out,
              std::string& problem) {
  Block4 b;
  if (!blocks.Read(link, {payload, "DZ"}, b, false)) {
    problem = blocks.Problem();
    return false;
  }
  // The payload starts after the fixed header and the block's links, 8 bytes each.
  const std::uint64_t start = link + kBlockHeadSize + 8 * b.links.size();
  const std::uint64_t fileEnd = blocks.FileSize();
  if (b.Is("DZ")) {
    Block4 head;
    // The DZ block's fixed fields are read raw and wrapped in a Block4 only so that Field can
    // decode them.
    unsigned char fields[kDzData];
    blocks.In().ReadAt(start, fields, sizeof fields);
    head.data.assign(fields, fields + sizeof fields);
    DataFragment f;
    f.zipped = true;
    f.zipType = head.Field<std::uint8_t>(2);
    f.zipParameter = head.Field<std::uint32_t>(4);
    f.size = head.Field<std::uint64_t>(8);
    f.stored = head.Field<std::uint64_t>(16);
    // The compressed bytes follow the kDzData bytes of fixed fields.
    f.position = start + kDzData;
    // Testing position against fileEnd first keeps fileEnd - f.position from wrapping.
    if (f.position > fileEnd || f.stored > fileEnd - f.position) {
      problem = "the DZ block " + At(link) + " declares more compressed bytes than the file holds";
      return false;
    }
    // A declared size above what the stored bytes can inflate to (the ratio bound plus 64 bytes of
    // slack) is refused here, before any buffer is ever sized from it.
    if (f.size > DataStream4::kMostInflated || f.size > f.stored * DataStream4::kMostRatio + 64) {
      problem = "the DZ block " + At(link) + " declares " + std::to_string(f.size) + " bytes from " +
                std::to_string(f.stored) + " compressed ones, more than deflate can give";
      return false;
    }
    // Only these two zip types get through; LoadFragment untransposes only for the transpose
    // variant.
    if (f.zipType != kZipDeflate && f.zipType != kZipTransposeDeflate) {
      problem = "the DZ block " + At(link) + " has zip type " + std::to_string(f.zipType) + ", which is not known";
      return false;
    }
    out.push_back(f);
    return true;
  }
  DataFragment f;
  f.position = start;
  // The end is clipped to the file, so a block cut short still yields the bytes that exist; a
  // length below the header size gives an empty fragment.
  const std::uint64_t end = std::min(link + std::max(b.length, kBlockHeadSize), fileEnd);
  f.stored = f.size = end > start ? end - start : 0;
  // A cut block is still added, but problem is set and false returned, so list walkers stop there.
  if (link + b.length > fileEnd) problem = "the " + std::string(b.kind) + " block " + At(link) + " is cut by the end of the file";
  out.push_back(f);
  return link + b.length <= fileEnd;
}

// Visits the blocks of a chain of list blocks of the kind (DL, LD), each linked by its first
// link, in order; a chain that loops back or a block that cannot be read ends it with problem
// set. visit returns false to stop.
template <class Visit>
void WalkChain(Block4Reader& blocks, std::uint64_t link, const char* kind, std::string& problem, Visit visit) {
  // Every visited link is remembered, so a chain that points back to an earlier block ends instead
  // of looping forever.
  std::set<std::uint64_t> seen;
  Block4 b;
  while (link != 0) {
    if (!seen.insert(link).second) {
      problem = std::string("the ") + kind + " chain loops back to " + At(link);
      return;
    }
    if (!blocks.Read(link, {kind}, b)) {
      problem = blocks.Problem();
      return;
    }
    if (!visit(link, b)) return;
    // A list block's first link is the next block of the chain; 0 ends it.
    link = b.Link(0);
  }
}

// The first list block behind the HL block at link (0 for none); problem set when the HL block
// cannot be read.
std::uint64_t ListBehindHl(Block4Reader& blocks, std::uint64_t link, std::string& problem) {
  Block4 hl;
  if (!blocks.Read(link, {"HL"}, hl)) {
    problem = blocks.Problem();
    return 0;
  }
  return hl.Link(0);
}

}  // namespace

void ListFragments(Block4Reader& blocks, std::uint64_t link, const char* payload, std::vector<DataFragment>& out,
                   std::string& problem) {
  // No data link means no fragments and no problem.
  if (link == 0) return;
  Block4 b;
  if (!blocks.Read(link, {payload, "DZ", "DL", "HL"}, b, false)) {
    problem = blocks.Problem();
    return;
  }
  // An HL block only wraps the list; its first link must be a DL block here.
  if (b.Is("HL")) {
    link = ListBehindHl(blocks, link, problem);
    if (link == 0) return;
    if (!blocks.Read(link, {"DL"}, b, false)) {
      problem = blocks.Problem();
      return;
    }
  }
  // A single data block (DT/SD or DZ) instead of a list.
  if (!b.Is("DL")) {
    AddBlock(blocks, link, payload, out, problem);
    return;
  }
  WalkChain(blocks, link, "DL", problem, [&](std::uint64_t at, const Block4& dl) {
    const std::uint32_t count = dl.Field<std::uint32_t>(4);
    // Link 0 is the chain link, so count may use at most the remaining links: 4 links allow a
    // count of up to 3.
    if (dl.links.empty() || count > dl.links.size() - 1) {
      problem = "the DL block " + At(at) + " lists " + std::to_string(count) + " blocks but has " +
                std::to_string(dl.links.empty() ? 0 : dl.links.size() - 1) + " links";
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t part = dl.links[1 + i];
      // A null entry in the list is skipped, not treated as an error.
      if (part != 0 && !AddBlock(blocks, part, payload, out, problem)) return false;
    }
    return true;
  });
}

bool IsColumnData(Block4Reader& blocks, std::uint64_t link) {
  if (link == 0) return false;
  // Decided only by block kinds; the problem of an unreadable HL block is dropped here because it
  // is reported again when the data is listed.
  if (blocks.IsKind(link, "DV") || blocks.IsKind(link, "LD")) return true;
  if (!blocks.IsKind(link, "HL")) return false;
  std::string unread;  // said when the data is listed
  const std::uint64_t first = ListBehindHl(blocks, link, unread);
  return first != 0 && blocks.IsKind(first, "LD");
}

void ListColumnFragments(Block4Reader& blocks, std::uint64_t link, std::uint32_t dataBytes, std::uint32_t invalBytes,
                         std::vector<DataFragment>& values, std::vector<DataFragment>& invalid, std::string& problem) {
  // Zero bytes for the invalidation of a DV block whose DI block is left out.
  auto allValid = [&] {
    // The zeros cover the records of the last value fragment: dataBytes 8, invalBytes 1 and an
    // 800-byte DV block give 100 records and so 100 zero bytes.
    if (invalBytes == 0 || values.empty()) return;
    DataFragment f;
    f.zeros = true;
    f.size = f.stored = dataBytes ? values.back().size / dataBytes * invalBytes : 0;
    invalid.push_back(f);
  };
  if (link == 0) return;
  Block4 b;
  if (!blocks.Read(link, {"DV", "DZ", "LD", "HL"}, b, false)) {
    problem = blocks.Problem();
    return;
  }
  if (b.Is("HL")) {
    // Behind an HL block the chain's kind is checked by WalkChain, which sets problem if the block
    // is not an LD block; a 0 link lists nothing.
    link = ListBehindHl(blocks, link, problem);
  } else if (!b.Is("LD")) {
    if (AddBlock(blocks, link, "DV", values, problem)) allValid();
    return;
  }
  WalkChain(blocks, link, "LD", problem, [&](std::uint64_t at, const Block4& ld) {
    const std::uint32_t flags = ld.Field<std::uint32_t>(0);
    const std::uint32_t count = ld.Field<std::uint32_t>(4);
    const bool withInvalid = (flags & kLdInvalidData) != 0;
    // Link 0 is the chain link, then count value links, then count invalidation links when the
    // flag is set: count 3 with invalidation needs 7 links.
    const std::uint64_t needed = 1 + std::uint64_t{count} * (withInvalid ? 2 : 1);
    if (needed > ld.links.size()) {
      problem = "the LD block " + At(at) + " lists " + std::to_string(count) + " blocks but has " +
                std::to_string(ld.links.size()) + " links";
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint64_t part = ld.links[1 + i];
      // A null value link also skips its invalidation link, which keeps the two lists in step.
      if (part == 0) continue;
      if (!AddBlock(blocks, part, "DV", values, problem)) return false;
      const std::uint64_t di = withInvalid ? ld.links[1 + count + i] : 0;
      // Without invalidation bytes per record no invalidation stream is built at all.
      if (invalBytes == 0) continue;
      if (di == 0) {
        allValid();
        continue;
      }
      if (!AddBlock(blocks, di, "DI", invalid, problem)) return false;
    }
    return true;
  });
}

bool Inflate(const unsigned char* in, std::size_t inBytes, std::size_t expected, std::vector<unsigned char>& out,
             std::string& why) {
  // The output is sized to the declared size up front and inflated into directly.
  out.resize(expected);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    why = "the inflater cannot be set up";
    return false;
  }
  z.next_in = const_cast<unsigned char*>(in);
  unsigned char spare[1];
  std::size_t fedIn = 0, gotOut = 0;
  int rc = Z_OK;
  // uInt counts: fed in slices, so that blocks above 4 GiB cannot wrap the counters.
  constexpr std::size_t kSlice = 1u << 30;
  while (rc == Z_OK) {
    const std::size_t inNow = std::min(kSlice, inBytes - fedIn);
    // Once all declared bytes are out, a one-byte spare buffer is offered, so any further byte
    // proves the stream is longer than declared.
    const bool full = gotOut == expected;
    const std::size_t outNow = full ? 1 : std::min(kSlice, expected - gotOut);
    z.next_in = const_cast<unsigned char*>(in) + fedIn;
    z.avail_in = static_cast<uInt>(inNow);
    z.next_out = full ? spare : out.data() + gotOut;
    z.avail_out = static_cast<uInt>(outNow);
    rc = inflate(&z, Z_NO_FLUSH);
    fedIn += inNow - z.avail_in;
    if (full) {
      if (z.avail_out == 0) {
        inflateEnd(&z);
        why = "the compressed data gives more bytes than the " + std::to_string(expected) + " declared";
        return false;
      }
    } else {
      gotOut += outNow - z.avail_out;
    }
    // Z_BUF_ERROR means no progress: with all input fed, the stream is cut short; otherwise the
    // next slice of input is fed.
    if (rc == Z_BUF_ERROR && fedIn == inBytes) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    why = rc == Z_DATA_ERROR ? "the compressed data is corrupt" : "the compressed data ends early";
    // A stream that stopped without its end marker is reported with how far it got.
    if (rc == Z_OK || rc == Z_BUF_ERROR) why = "the compressed data ends after " + std::to_string(gotOut) + " of " + std::to_string(expected) + " bytes";
    return false;
  }
  // The end marker came before the declared number of bytes.
  if (gotOut != expected) {
    why = "the compressed data gives " + std::to_string(gotOut) + " bytes; " + std::to_string(expected) + " are declared";
    return false;
  }
  return true;
}

// The first rows*columns bytes are stored column by column, byte c of row r at c*rows + r; with 2
// columns and 7 bytes, a0 a1 a2 b0 b1 b2 x becomes a0 b0 a1 b1 a2 b2 x, the leftover tail copied
// as is.
void Untranspose(const unsigned char* in, std::size_t size, std::uint32_t columns, unsigned char* out) {
  // With no columns, or fewer bytes than columns, the data is copied unchanged.
  if (columns == 0) {
    std::memcpy(out, in, size);
    return;
  }
  const std::size_t rows = size / columns;
  const std::size_t whole = rows * columns;
  if (rows == 0) {
    std::memcpy(out, in, size);
    return;
  }
  for (std::size_t c = 0; c < columns; ++c) {
    const unsigned char* column = in + c * rows;
    for (std::size_t r = 0; r < rows; ++r) out[r * columns + c] = column[r];
  }
  std::memcpy(out + whole, in + whole, size - whole);
}

DataStream4::DataStream4(BlockReader& in, std::vector<DataFragment> fragments)
    : in_(in), fragments_(std::move(fragments)) {
  // total_ counts the bytes the stream gives, the inflated sizes for compressed fragments.
  for (const DataFragment& f : fragments_) total_ += f.size;
}

bool LoadFragment(BlockReader& in, const DataFragment& f, std::vector<unsigned char>& out, std::vector<unsigned char>& work,
                  std::string& problem) {
  // The same bound as in AddBlock is applied here, before work or out is sized from f.size or
  // f.stored.
  if (f.size > DataStream4::kMostInflated || f.size > f.stored * DataStream4::kMostRatio + 64) {
    problem = "a DZ block " + At(f.position) + " declares " + std::to_string(f.size) + " bytes from " +
              std::to_string(f.stored) + " compressed ones, more than deflate can give";
    return false;
  }
  if (!FitsInMemory(f.stored)) {
    problem = "a DZ block " + At(f.position) + " holds " + std::to_string(f.stored) + " bytes, more than this process can hold";
    return false;
  }
  // The compressed bytes are charged to the record-byte budget, since they are read from the file.
  if (!in.Limits().TakeRecordBytes(f.stored)) {
    problem = "the data read exceeds the size of the file";
    return false;
  }
  work.resize(static_cast<std::size_t>(f.stored));
  in.ReadAt(f.position, work.data(), work.size());
  std::string why;
  if (f.zipType == layout4::kZipTransposeDeflate) {
    // Transposed data is inflated into a temporary buffer, then rearranged into out.
    std::vector<unsigned char> z;
    if (!Inflate(work.data(), work.size(), static_cast<std::size_t>(f.size), z, why)) {
      problem = "DZ block data " + At(f.position) + ": " + why;
      return false;
    }
    out.resize(z.size());
    Untranspose(z.data(), z.size(), f.zipParameter, out.data());
  } else if (!Inflate(work.data(), work.size(), static_cast<std::size_t>(f.size), out, why)) {
    problem = "DZ block data " + At(f.position) + ": " + why;
    return false;
  }
  return true;
}

bool DataStream4::Load() {
  // work_ keeps the compressed bytes' buffer across loads; buf_ receives the whole inflated
  // fragment.
  loaded_ = LoadFragment(in_, fragments_[index_], buf_, work_, problem_);
  return loaded_;
}

std::size_t DataStream4::Read(unsigned char* dst, std::size_t n) {
  std::size_t done = 0;
  // problem_ stays set, so after a failure every later Read returns 0.
  while (done < n && index_ < fragments_.size() && problem_.empty()) {
    const DataFragment& f = fragments_[index_];
    const std::uint64_t left = f.size - inFragment_;
    // An exhausted fragment is left behind; clearing loaded_ makes the next compressed fragment
    // load.
    if (left == 0) {
      ++index_;
      inFragment_ = 0;
      loaded_ = false;
      continue;
    }
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, n - done));
    if (f.zeros) {
      std::memset(dst + done, 0, take);
    } else if (f.zipped) {
      // A compressed fragment is inflated once on first touch, then served from buf_ at the
      // current offset.
      if (!loaded_ && !Load()) break;
      std::memcpy(dst + done, buf_.data() + inFragment_, take);
    } else {
      // Plain bytes are charged to the budget as they are read, slice by slice.
      if (!in_.Limits().TakeRecordBytes(take)) {
        problem_ = "the data read exceeds the size of the file";
        break;
      }
      const std::size_t got = in_.ReadAvailable(f.position + inFragment_, dst + done, take);
      if (got < take) {
        problem_ = "the data ends early " + At(f.position + inFragment_ + got);
        // The bytes that did arrive are counted before stopping.
        done += got;
        break;
      }
    }
    done += take;
    inFragment_ += take;
  }
  return done;
}

// Skip only moves the position: nothing is read, loaded or charged, and a set problem_ does not
// stop it; a compressed fragment entered by a skip is loaded when Read next touches it.
std::uint64_t DataStream4::Skip(std::uint64_t n) {
  std::uint64_t done = 0;
  while (done < n && index_ < fragments_.size()) {
    const DataFragment& f = fragments_[index_];
    const std::uint64_t left = f.size - inFragment_;
    if (left == 0) {
      ++index_;
      inFragment_ = 0;
      loaded_ = false;
      continue;
    }
    const std::uint64_t take = std::min(left, n - done);
    done += take;
    inFragment_ += take;
  }
  return done;
}

}  // namespace mesquon
