// Small, complete MDF files with every block placed back to back in the order a reader visits
// them, and a list of where each block starts: for cutting files short at block boundaries,
// for hostile variants of valid files, and as seeds for fuzzing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MdfImage.h"

namespace mdftest {

// What a block is, in the order the reader visits them: the block tree, then whether the file
// holds the records, then the conversions (records are decoded last).
enum class BlockKind { Id, Hd, FileComment, Program, Dg, Cg, CgComment, Cn, CnText, Records, Cc, RangeText };

struct PlacedBlock {
  std::size_t offset;
  BlockKind kind;
  int dg, cg, cn;  // position of the block's owner (-1 where it does not apply)
};

struct CompactFile {
  MdfImage image;
  std::vector<PlacedBlock> blocks;
  std::size_t end = 0;  // first free byte

  std::size_t Place(std::size_t size, BlockKind kind, int dg = -1, int cg = -1, int cn = -1) {
    const std::size_t at = end;
    blocks.push_back({at, kind, dg, cg, cn});
    end += size;
    image.Ensure(end);
    return at;
  }
  std::size_t PlaceTx(const std::string& text, BlockKind kind, int dg = -1, int cg = -1, int cn = -1,
                      const char* id = "TX") {
    const std::size_t at = Place(text.size() + 5, kind, dg, cg, cn);
    image.Tx(at, text, id);
    return at;
  }
  // The offset of the first block of this kind (for patching links in hostile variants).
  std::size_t First(BlockKind kind) const {
    for (const PlacedBlock& b : blocks)
      if (b.kind == kind) return b.offset;
    return 0;
  }
};

// A conversion block's kind, and its data behind the 46-byte fixed part.
enum class Conversion { None, Identity, Linear, Table, TableNoInterpolation, TextTable, TextRange, Rational, Formula };

struct CompactChannel {
  MdfImage::Cn cn;
  Conversion conversion = Conversion::None;
  bool texts = false;  // long name, display name and comment TX blocks
};

inline std::uint16_t ConversionSize(Conversion c) {
  switch (c) {
    case Conversion::Linear: return 46 + 16;
    case Conversion::Table: return 46 + 3 * 16;
    case Conversion::TableNoInterpolation: return 46 + 16;
    case Conversion::TextTable: return 46 + 2 * 40;
    case Conversion::TextRange: return 46 + 2 * 20;
    case Conversion::Rational: return 46 + 48;
    case Conversion::Formula: return 46 + 256;
    default: return 46;
  }
}

// Places channel k's CC block and, for a text range, its two TX blocks.
inline void PlaceConversion(CompactFile& f, Conversion c, int dg, int cg, int k, std::size_t cnAt) {
  if (c == Conversion::None) return;
  const std::uint16_t size = ConversionSize(c);
  const std::size_t at = f.Place(size, BlockKind::Cc, dg, cg, k);
  f.image.U32(cnAt + 8, at);
  MdfImage& m = f.image;
  const std::size_t d = at + 46;
  switch (c) {
    case Conversion::Identity: m.Cc(at, 65535, 0, size, "s"); break;
    case Conversion::Linear: m.Cc(at, 0, 2, size, "km/h").Real(d, 1.5).Real(d + 8, 0.25); break;
    case Conversion::Table:
      m.Cc(at, 1, 3, size, "rpm").U16(at + 4, 1).Real(at + 6, -5).Real(at + 14, 5);
      for (int i = 0; i < 3; ++i) m.Real(d + 16 * i, i).Real(d + 16 * i + 8, 10.0 * i);
      break;
    case Conversion::TableNoInterpolation: m.Cc(at, 2, 1, size).Real(d, 1).Real(d + 8, 2); break;
    case Conversion::TextTable: m.Cc(at, 11, 2, size).Real(d, 0).Text(d + 8, "Off").Real(d + 40, 1).Text(d + 48, "On"); break;
    case Conversion::Rational:
      m.Cc(at, 9, 6, size);
      for (int i = 0; i < 6; ++i) m.Real(d + 8 * i, 0.5 * i);
      break;
    case Conversion::Formula: m.Cc(at, 10, 0, size).Text(d, "X*2+1"); break;
    case Conversion::TextRange: {
      m.Cc(at, 12, 2, size).Real(d, 0).Real(d + 8, 10).Real(d + 20, 10).Real(d + 28, 20);
      const std::size_t low = f.PlaceTx("low", BlockKind::RangeText, dg, cg, k);
      const std::size_t high = f.PlaceTx("high", BlockKind::RangeText, dg, cg, k);
      m.U32(d + 16, low).U32(d + 36, high);
      break;
    }
    case Conversion::None: break;
  }
}

struct CompactGroup {
  std::uint16_t recordId = 0;
  std::uint16_t recordSize = 0;
  std::uint32_t records = 0;
  std::vector<CompactChannel> channels;
  std::string comment;
};

// One data group: the groups' CG blocks (with comments), then every CN with its texts, then
// the records (as given), then the CC blocks. Links run forward; CN k links CN k + 1.
inline CompactFile CompactDataGroup(std::uint16_t version, std::uint16_t recordIds, const std::vector<CompactGroup>& groups,
                                    const std::vector<unsigned char>& records) {
  CompactFile f;
  f.Place(64, BlockKind::Id);
  f.image.Id(version);
  f.Place(164, BlockKind::Hd);
  const std::size_t comment = f.PlaceTx("compact file", BlockKind::FileComment);
  const std::size_t program = f.PlaceTx("settings", BlockKind::Program, -1, -1, -1, "PR");
  const std::size_t dg = f.Place(28, BlockKind::Dg, 0);
  f.image.Hd(static_cast<std::uint32_t>(dg), 1, static_cast<std::uint32_t>(comment), static_cast<std::uint32_t>(program));

  std::vector<std::size_t> cgAt;
  for (std::size_t j = 0; j < groups.size(); ++j) {
    cgAt.push_back(f.Place(26, BlockKind::Cg, 0, static_cast<int>(j)));
    if (!groups[j].comment.empty()) f.PlaceTx(groups[j].comment, BlockKind::CgComment, 0, static_cast<int>(j));
  }
  std::vector<std::vector<std::size_t>> cnAt(groups.size());
  for (std::size_t j = 0; j < groups.size(); ++j) {
    const CompactGroup& g = groups[j];
    for (std::size_t k = 0; k < g.channels.size(); ++k) {
      MdfImage::Cn cn = g.channels[k].cn;
      const std::size_t at = f.Place(cn.size, BlockKind::Cn, 0, static_cast<int>(j), static_cast<int>(k));
      cnAt[j].push_back(at);
      // CN texts in the order the reader takes them: long name, display name, comment.
      if (g.channels[k].texts) {
        const int jj = static_cast<int>(j), kk = static_cast<int>(k);
        if (cn.size >= 222) cn.longName = static_cast<std::uint32_t>(f.PlaceTx(cn.name + " long name", BlockKind::CnText, 0, jj, kk));
        if (cn.size >= 228) cn.displayName = static_cast<std::uint32_t>(f.PlaceTx(cn.name + " shown", BlockKind::CnText, 0, jj, kk));
        cn.comment = static_cast<std::uint32_t>(f.PlaceTx("about " + cn.name, BlockKind::CnText, 0, jj, kk));
      }
      f.image.Channel(at, cn);
    }
    for (std::size_t k = 0; k + 1 < cnAt[j].size(); ++k) f.image.U32(cnAt[j][k] + 4, cnAt[j][k + 1]);
  }
  const std::size_t data = f.Place(records.size(), BlockKind::Records, 0);
  for (std::size_t j = 0; j < groups.size(); ++j)
    for (std::size_t k = 0; k < groups[j].channels.size(); ++k)
      PlaceConversion(f, groups[j].channels[k].conversion, 0, static_cast<int>(j), static_cast<int>(k), cnAt[j][k]);

  f.image.Dg(dg, 0, static_cast<std::uint32_t>(cgAt.empty() ? 0 : cgAt[0]), static_cast<std::uint32_t>(data),
             static_cast<std::uint16_t>(groups.size()), recordIds);
  for (std::size_t j = 0; j < groups.size(); ++j) {
    const CompactGroup& g = groups[j];
    const std::size_t commentAt = g.comment.empty() ? 0 : cgAt[j] + 26;
    f.image.Cg(cgAt[j], j + 1 < cgAt.size() ? static_cast<std::uint32_t>(cgAt[j + 1]) : 0,
               static_cast<std::uint32_t>(cnAt[j].empty() ? 0 : cnAt[j][0]), static_cast<std::uint16_t>(g.channels.size()),
               g.recordSize, g.records, g.recordId, static_cast<std::uint32_t>(commentAt));
  }
  std::copy(records.begin(), records.end(), f.image.bytes.begin() + static_cast<std::ptrdiff_t>(data));
  return f;
}

inline CompactChannel Channel(const char* name, std::uint16_t type, std::uint16_t dataType, std::uint16_t firstBit,
                              std::uint16_t bits, Conversion conversion = Conversion::None, bool texts = false,
                              std::uint16_t cnSize = 228) {
  CompactChannel c;
  c.cn.name = name;
  c.cn.type = type;
  c.cn.dataType = dataType;
  c.cn.firstBit = firstBit;
  c.cn.bits = bits;
  c.cn.size = cnSize;
  c.conversion = conversion;
  c.texts = texts;
  return c;
}

// Deterministic record bytes.
inline std::vector<unsigned char> PatternBytes(std::size_t n, std::uint32_t seed = 7) {
  std::vector<unsigned char> b(n);
  for (unsigned char& x : b) {
    seed = seed * 1103515245u + 12345u;
    x = static_cast<unsigned char>(seed >> 16);
  }
  return b;
}

// Sorted: a time channel and one channel of every data type and width class, every
// conversion type, CN texts; 43-byte records. cnSize 218, 222 or 228.
inline CompactFile CompactSorted(std::uint32_t records = 3, std::uint16_t cnSize = 228, std::uint16_t version = 300) {
  CompactGroup g;
  g.recordSize = 43;
  g.records = records;
  g.comment = "Raster\\\\Device";
  g.channels = {
      Channel("time", 1, 3, 0, 64, Conversion::Identity, false, cnSize),
      Channel("u8", 0, 0, 64, 8, Conversion::Linear, false, cnSize),
      Channel("u12", 0, 0, 72, 12, Conversion::Table, false, cnSize),
      Channel("u32", 0, 0, 88, 32, Conversion::TextTable, false, cnSize),
      Channel("i8", 0, 1, 120, 8, Conversion::TextRange, false, cnSize),
      Channel("i16", 0, 1, 128, 16, Conversion::Formula, false, cnSize),
      Channel("i32", 0, 1, 144, 32, Conversion::Rational, false, cnSize),
      Channel("f32", 0, 2, 176, 32, Conversion::None, false, cnSize),
      Channel("f64", 0, 3, 208, 64, Conversion::TableNoInterpolation, false, cnSize),
      Channel("text", 0, 7, 272, 64, Conversion::None, true, cnSize),
      Channel("bytes", 0, 8, 336, 8, Conversion::None, false, cnSize),
  };
  return CompactDataGroup(version, 0, {g}, PatternBytes(43u * records));
}

// Unsorted with 1 or 2 record IDs: two channel groups (IDs 1 and 2) of a time channel and a
// data channel, 3 and 2 records interleaved. The first group may declare another count.
inline CompactFile CompactUnsorted(std::uint16_t recordIds, std::uint32_t firstDeclares = 3) {
  CompactGroup a, b;
  a.recordId = 1;
  a.recordSize = 10;
  a.records = firstDeclares;
  a.comment = "fast";
  a.channels = {Channel("t1", 1, 3, 0, 64, Conversion::Identity), Channel("a", 0, 0, 64, 16, Conversion::Linear)};
  b.recordId = 2;
  b.recordSize = 9;
  b.records = 2;
  b.channels = {Channel("t2", 1, 2, 0, 32), Channel("b", 0, 1, 32, 8), Channel("c", 0, 7, 40, 32)};
  std::vector<unsigned char> data;
  std::uint32_t seed = 3;
  for (int id : {1, 2, 1, 1, 2}) {
    data.push_back(static_cast<unsigned char>(id));
    const auto body = PatternBytes(id == 1 ? 10 : 9, ++seed);
    data.insert(data.end(), body.begin(), body.end());
    if (recordIds == 2) data.push_back(static_cast<unsigned char>(id));
  }
  return CompactDataGroup(300, recordIds, {a, b}, data);
}

}  // namespace mdftest
