// Hand-made MDF 4 files for the tests: blocks appended one after the other (8-byte aligned),
// each builder returning the block's offset, links set as given or patched later.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

namespace mdftest {

// A block's data section, field by field (little-endian).
struct Fields {
  // The bytes written so far; each call appends to the end, so the order of chained calls is the
  // order of the fields in the block.
  std::vector<unsigned char> b;
  // Writes the low n bytes of v, least significant first, and drops the rest: Int(0x1234, 1)
  // appends only 0x34, and Int(0x1234, 4) appends 34 12 00 00.
  Fields& Int(std::uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  Fields& U8(std::uint64_t v) { return Int(v, 1); }
  Fields& U16(std::uint64_t v) { return Int(v, 2); }
  Fields& U32(std::uint64_t v) { return Int(v, 4); }
  Fields& U64(std::uint64_t v) { return Int(v, 8); }
  // The double's bit pattern goes through Int, so its bytes come out low byte first whatever the
  // host's byte order.
  Fields& Real(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Int(bits, 8);
  }
  Fields& Bytes(const std::vector<unsigned char>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Fields& Zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

class Mdf4Image {
 public:
  // The whole file; every builder returns an offset into it, and Put grows it when a write lands
  // past the end.
  std::vector<unsigned char> bytes;

  // The ID block (version number and its text) and an HD block at 64 without links.
  explicit Mdf4Image(std::uint16_t version = 410, const std::string& id = "MDF     ") {
    // The first 64 bytes are the ID block, so the HD block appended below starts at 64, which is
    // already 8-aligned and is where HdLink writes.
    bytes.assign(64, 0);
    std::memcpy(bytes.data(), id.data(), std::min<std::size_t>(id.size(), 8));
    // Builds the version text from the number's digits: 410 gives "4.10" and 420 gives "4.20",
    // followed by spaces, of which only the first 8 bytes are copied.
    const std::string text = std::to_string(version / 100) + "." + std::to_string(version % 100 / 10) + std::to_string(version % 10) + "    ";
    std::memcpy(bytes.data() + 8, text.data(), 8);
    std::memcpy(bytes.data() + 16, "Tests   ", 8);
    Put(28, version, 2);
    // The HD block gets six zero links, which HdLink fills once the blocks they point to exist.
    Block("HD", {0, 0, 0, 0, 0, 0}, Fields().U64(1765000000000000000ull).U16(60).U16(0).U8(2).U8(0).U8(0).U8(0).Real(0).Real(0).b);
  }

  void Put(std::uint64_t at, std::uint64_t v, unsigned n) {
    if (bytes.size() < at + n) bytes.resize(at + n, 0);
    for (unsigned i = 0; i < n; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  // Appends a block; returns its offset.
  std::uint64_t Block(const char* id, const std::vector<std::uint64_t>& links, const std::vector<unsigned char>& data) {
    // Pads the image to a multiple of 8 before each block: an image of 100 bytes grows to 104, so
    // every returned offset is 8-aligned.
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    const std::uint64_t at = bytes.size();
    // The length counts the 24-byte header, 8 bytes per link and the data: a DG block with 4 links
    // and 8 data bytes is 24 + 32 + 8 = 64 bytes.
    const std::uint64_t length = 24 + 8 * links.size() + data.size();
    bytes.resize(at + length, 0);
    bytes[at] = '#';
    bytes[at + 1] = '#';
    bytes[at + 2] = static_cast<unsigned char>(id[0]);
    bytes[at + 3] = static_cast<unsigned char>(id[1]);
    Put(at + 8, length, 8);
    Put(at + 16, links.size(), 8);
    for (std::size_t i = 0; i < links.size(); ++i) Put(at + 24 + 8 * i, links[i], 8);
    // The guard keeps memcpy from being handed the pointer of an empty vector.
    if (!data.empty()) std::memcpy(bytes.data() + at + 24 + 8 * links.size(), data.data(), data.size());
    return at;
  }
  // Link i sits 24 + 8 * i bytes into the block, so the block must have been built with more than
  // i links, or the write lands in its data.
  void SetLink(std::uint64_t block, std::size_t i, std::uint64_t target) { Put(block + 24 + 8 * i, target, 8); }
  // Link i of the HD block: 0 DG, 1 FH, 2 CH, 3 AT, 4 EV, 5 comment.
  void HdLink(std::size_t i, std::uint64_t target) { SetLink(64, i, target); }

  // The text is zero-terminated and then zero-padded to a multiple of 8: "rpm" becomes 8 bytes and
  // an 8-character text becomes 16. The id lets the same code make MD blocks.
  std::uint64_t Tx(const std::string& text, const char* id = "TX") {
    std::vector<unsigned char> d(text.begin(), text.end());
    d.push_back(0);
    while (d.size() % 8) d.push_back(0);
    return Block(id, {}, d);
  }
  // The links are next DG, first CG, data and a zero fourth link; the data section holds the
  // record ID size and 7 zero bytes.
  std::uint64_t Dg(std::uint64_t next, std::uint64_t cg, std::uint64_t data, std::uint8_t recordIdBytes = 0) {
    return Block("DG", {next, cg, data, 0}, Fields().U8(recordIdBytes).Zeros(7).b);
  }
  struct Cg4 {
    std::uint64_t next = 0, cn = 0, acquisitionName = 0, source = 0, comment = 0;
    std::uint64_t recordId = 0, cycles = 0;
    std::uint16_t flags = 0;
    std::uint32_t dataBytes = 0, invalBytes = 0;
  };
  std::uint64_t Cg(const Cg4& c) {
    // Link 4 is always written as zero. After the record ID, cycle count and flags, two zero
    // fields come before the data and invalidation byte counts.
    return Block("CG", {c.next, c.cn, c.acquisitionName, c.source, 0, c.comment},
                 Fields().U64(c.recordId).U64(c.cycles).U16(c.flags).U16(0).U32(0).U32(c.dataBytes).U32(c.invalBytes).b);
  }
  struct Cn4 {
    std::uint64_t next = 0, composition = 0, name = 0, source = 0, conversion = 0, data = 0, unit = 0, comment = 0;
    std::uint8_t type = 0, sync = 0, dataType = 0, bitOffset = 0;
    // bits defaults to 8, so a Cn4 left at its defaults is one byte at byte 0.
    std::uint32_t byteOffset = 0, bits = 8, flags = 0, invalPos = 0;
  };
  std::uint64_t Cn(const Cn4& c) {
    return Block("CN", {c.next, c.composition, c.name, c.source, c.conversion, c.data, c.unit, c.comment},
                 Fields().U8(c.type).U8(c.sync).U8(c.dataType).U8(c.bitOffset).U32(c.byteOffset).U32(c.bits).U32(c.flags)
                     .U32(c.invalPos).U8(0).U8(0).U16(0).Real(0).Real(0).Real(0).Real(0).Real(0).Real(0).b);
  }
  // A named channel: its name as a TX block, then the CN block.
  std::uint64_t Channel(const std::string& name, Cn4 c) {
    // c is taken by value, so setting its name leaves the caller's struct unchanged; the TX block
    // is placed before its CN block.
    c.name = Tx(name);
    return Cn(c);
  }
  std::uint64_t Cc(std::uint8_t type, const std::vector<std::uint64_t>& refs, const std::vector<double>& vals,
                   std::uint64_t unit = 0, std::uint64_t name = 0) {
    // The four fixed links come first, with refs after them. The data records the ref and value
    // counts, so Cc(1, {}, {10, 2}) has 4 links and two reals.
    std::vector<std::uint64_t> links = {name, unit, 0, 0};
    links.insert(links.end(), refs.begin(), refs.end());
    Fields f;
    f.U8(type).U8(0).U16(0).U16(refs.size()).U16(vals.size()).Real(0).Real(0);
    for (double v : vals) f.Real(v);
    return Block("CC", links, f.b);
  }
  std::uint64_t CcMasks(const std::vector<std::uint64_t>& refs, const std::vector<std::uint64_t>& masks) {
    Fields f;
    // Type 11 stores 64-bit integer masks where other types store reals; the name and unit links
    // are zero.
    f.U8(11).U8(0).U16(0).U16(refs.size()).U16(masks.size()).Real(0).Real(0);
    for (std::uint64_t m : masks) f.U64(m);
    std::vector<std::uint64_t> links = {0, 0, 0, 0};
    links.insert(links.end(), refs.begin(), refs.end());
    return Block("CC", links, f.b);
  }
  std::uint64_t Si(std::uint64_t name) { return Block("SI", {name, 0, 0}, Fields().U8(1).U8(0).U8(0).Zeros(5).b); }
  std::uint64_t Fh(std::uint64_t next, std::uint64_t comment, std::uint64_t timeNs) {
    return Block("FH", {next, comment}, Fields().U64(timeNs).U16(0).U16(0).U8(0).Zeros(3).b);
  }
  std::uint64_t Dt(const std::vector<unsigned char>& payload, const char* id = "DT") { return Block(id, {}, payload); }
  // A DZ block of the payload, deflated (zipType 0) or transposed in columns first (1).
  std::uint64_t Dz(const std::vector<unsigned char>& payload, std::uint8_t zipType = 0, std::uint32_t columns = 0,
                   const char* original = "DT") {
    std::vector<unsigned char> in = payload;
    // Byte c of row r moves to c * rows + r. Since in starts as a copy, bytes past the last whole
    // row keep their place: a 37-byte payload of 24 columns moves only its first 24 bytes.
    if (zipType == 1 && columns) {
      const std::size_t rows = payload.size() / columns;
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) in[c * rows + r] = payload[r * columns + c];
    }
    // compressBound gives the worst-case output size; compress2 at level 6 lowers size to the
    // bytes it wrote, and z is cut to that.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::vector<unsigned char> z(size);
    compress2(z.data(), &size, in.data(), static_cast<uLong>(in.size()), 6);
    z.resize(size);
    return Block("DZ", {}, Fields().U8(static_cast<unsigned char>(original[0])).U8(static_cast<unsigned char>(original[1]))
                               .U8(zipType).U8(0).U32(columns).U64(payload.size()).U64(z.size()).Bytes(z).b);
  }
  std::uint64_t Dl(std::uint64_t next, const std::vector<std::uint64_t>& parts, const std::vector<std::uint64_t>& offsets) {
    std::vector<std::uint64_t> links = {next};
    links.insert(links.end(), parts.begin(), parts.end());
    Fields f;
    // The count field is parts.size(); offsets are written as given, one per part by the callers
    // here.
    f.U8(0).Zeros(3).U32(parts.size());
    for (std::uint64_t o : offsets) f.U64(o);
    return Block("DL", links, f.b);
  }
  // An LD block (4.2) of DV blocks and, when di is not empty, their DI blocks (0: all valid);
  // offsets: where each DV block's first record is.
  std::uint64_t Ld(std::uint64_t next, const std::vector<std::uint64_t>& dv, const std::vector<std::uint64_t>& di,
                   const std::vector<std::uint64_t>& offsets) {
    std::vector<std::uint64_t> links = {next};
    links.insert(links.end(), dv.begin(), dv.end());
    links.insert(links.end(), di.begin(), di.end());
    Fields f;
    // Bit 31 of the flags is set only when DI links are present; the DV count follows.
    f.U32(di.empty() ? 0 : 1u << 31).U32(dv.size());
    for (std::uint64_t o : offsets) f.U64(o);
    return Block("LD", links, f.b);
  }
  std::uint64_t Hl(std::uint64_t dl, std::uint8_t zipType) { return Block("HL", {dl}, Fields().U16(0).U8(zipType).Zeros(5).b); }

  void Save(const std::filesystem::path& path) const {
    // trunc replaces any earlier file at the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace mdftest
