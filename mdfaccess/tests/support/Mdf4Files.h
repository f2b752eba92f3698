// MDF 4 files that the tests, the fuzz seeds and the command-line checks share: the standard
// group of every value layout, its data placed in any form.
#pragma once

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Mdf4Image.h"
#include "MdfImage.h"

namespace mdftest {

// The 8-byte little-endian value at `at` of the image (a link, say).
inline std::uint64_t Get(const Mdf4Image& m, std::uint64_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | m.bytes[at + static_cast<std::uint64_t>(i)];
  return v;
}

// An image saved in a temporary file for as long as the object lives.
struct SavedFile {
  std::filesystem::path path;
  SavedFile(const Mdf4Image& image, const std::string& name) : path(TempFile(name)) { image.Save(path); }
  ~SavedFile() { std::filesystem::remove(path); }
};

// A master channel "time" (f64 at byte 0, in seconds) before the channel at next.
inline std::uint64_t TimeChannel(Mdf4Image& m, std::uint64_t next) {
  Mdf4Image::Cn4 time;
  time.next = next;
  time.type = 2;
  time.sync = 1;
  time.dataType = 4;
  time.bits = 64;
  return m.Channel("time", time);
}

constexpr std::uint32_t kRecordSize = 24;
constexpr std::size_t kRecords = 10;

// Record i of the standard group: time (f64 LE) at 0, a 12-bit unsigned at byte 8 bit 3,
// a signed 16-bit big-endian at 10, a 32-bit big-endian real at 12, a 4-byte UTF-8 text at 16,
// an unsigned 32-bit little-endian at 20.
inline std::vector<unsigned char> Records(std::size_t n = kRecords) {
  std::vector<unsigned char> out(n * kRecordSize, 0);
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char* r = out.data() + i * kRecordSize;
    const double t = 0.5 * static_cast<double>(i);
    std::memcpy(r, &t, 8);
    const std::uint32_t u12 = static_cast<std::uint32_t>(i * 377) & 0xFFF;
    const std::uint32_t packed = (u12 << 3) | 0x5;  // low bits belong to no channel
    r[8] = static_cast<unsigned char>(packed);
    r[9] = static_cast<unsigned char>(packed >> 8);
    const auto s = static_cast<std::uint16_t>(-static_cast<int>(i) * 100);
    r[10] = static_cast<unsigned char>(s >> 8);
    r[11] = static_cast<unsigned char>(s);
    const float f = 1.25f * static_cast<float>(i);
    std::uint32_t fb;
    std::memcpy(&fb, &f, 4);
    for (int k = 0; k < 4; ++k) r[12 + k] = static_cast<unsigned char>(fb >> (24 - 8 * k));
    r[16] = 'a';
    r[17] = static_cast<unsigned char>('0' + i % 10);
    const std::uint32_t big = 4000000000u + static_cast<std::uint32_t>(i);
    std::memcpy(r + 20, &big, 4);
  }
  return out;
}

// The standard file: one sorted group of the channels above, its data placed by `data`
// (which returns the DG's data link); withIndex false leaves the virtual index channel out.
inline Mdf4Image Standard(std::uint16_t version, const std::function<std::uint64_t(Mdf4Image&)>& data,
                   std::size_t records = kRecords, bool withIndex = true) {
  Mdf4Image m(version);
  using Cn4 = Mdf4Image::Cn4;
  Cn4 u32;
  u32.dataType = 0;
  u32.byteOffset = 20;
  u32.bits = 32;
  u32.unit = m.Tx("rpm");
  const std::uint64_t cU32 = m.Channel("u32", u32);
  Cn4 text;
  text.next = cU32;
  text.dataType = 7;
  text.byteOffset = 16;
  text.bits = 32;
  const std::uint64_t cText = m.Channel("text", text);
  Cn4 f32;
  f32.next = cText;
  f32.dataType = 5;
  f32.byteOffset = 12;
  f32.bits = 32;
  f32.conversion = m.Cc(1, {}, {10.0, 2.0}, m.Tx("V"));
  const std::uint64_t cF32 = m.Channel("f32be", f32);
  Cn4 s16;
  s16.next = cF32;
  s16.dataType = 3;
  s16.byteOffset = 10;
  s16.bits = 16;
  s16.comment = m.Tx("<CNcomment><TX>signed</TX></CNcomment>", "MD");
  const std::uint64_t cS16 = m.Channel("s16be", s16);
  Cn4 u12;
  u12.next = cS16;
  u12.dataType = 0;
  u12.byteOffset = 8;
  u12.bitOffset = 3;
  u12.bits = 12;
  u12.source = m.Si(m.Tx("ECU 1"));
  const std::uint64_t cU12 = m.Channel("u12", u12);
  Cn4 index;
  index.next = cU12;
  index.type = 6;
  index.bits = 64;
  const std::uint64_t cIndex = m.Channel("index", index);
  Cn4 time;
  time.next = withIndex ? cIndex : cU12;
  time.type = 2;
  time.sync = 1;
  time.dataType = 4;
  time.bits = 64;
  time.unit = m.Tx("s");
  const std::uint64_t cTime = m.Channel("time", time);
  Mdf4Image::Cg4 cg;
  cg.cn = cTime;
  cg.cycles = records;
  cg.dataBytes = kRecordSize;
  cg.acquisitionName = m.Tx("fast");
  const std::uint64_t cgAt = m.Cg(cg);
  const std::uint64_t link = data(m);
  m.HdLink(0, m.Dg(0, cgAt, link));
  m.HdLink(5, m.Tx("<HDcomment><TX>drive</TX></HDcomment>", "MD"));
  m.HdLink(1, m.Fh(m.Fh(0, m.Tx("<FHcomment><TX>second</TX></FHcomment>", "MD"), 2), m.Tx("<FHcomment><TX>first</TX></FHcomment>", "MD"), 1));
  return m;
}

inline std::vector<unsigned char> Slice(const std::vector<unsigned char>& v, std::size_t from, std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(std::min(to, v.size()))};
}

// An unsorted data group of two channel groups and a VLSD one, with record IDs of idBytes
// bytes; `after` bytes follow the records.
inline Mdf4Image Unsorted(std::uint8_t idBytes, const std::vector<unsigned char>& after = {}) {
  Mdf4Image m(410);
  const std::uint64_t idB = idBytes == 8 ? 0x0102030405060708ull : 2;
  Mdf4Image::Cn4 a;
  a.bits = 16;
  Mdf4Image::Cn4 b;
  b.dataType = 4;
  b.bits = 64;
  Mdf4Image::Cg4 vlsd;
  vlsd.recordId = 3;
  vlsd.flags = 1;
  vlsd.dataBytes = 2;
  Mdf4Image::Cg4 gb;
  gb.next = m.Cg(vlsd);
  gb.cn = m.Channel("b", b);
  gb.recordId = idB;
  gb.cycles = 2;
  gb.dataBytes = 8;
  Mdf4Image::Cg4 ga;
  ga.next = m.Cg(gb);
  ga.cn = m.Channel("a", a);
  ga.recordId = 1;
  ga.cycles = 3;
  ga.dataBytes = 2;
  const std::uint64_t cg = m.Cg(ga);
  Fields data;
  auto id = [&](std::uint64_t v) { data.Int(v, idBytes); };
  id(1); data.U16(100);
  id(3); data.U32(2).U8('x').U8('y');
  id(idB); data.Real(1.5);
  id(1); data.U16(101);
  id(1); data.U16(102);
  id(idB); data.Real(2.5);
  data.Bytes(after);
  m.HdLink(0, m.Dg(0, cg, m.Dz(data.b), idBytes));
  return m;
}

// A group whose channels (one byte each, the same byte) carry one conversion of every type.
inline Mdf4Image Conversions() {
  Mdf4Image m(420);
  std::vector<std::uint64_t> ccs = {
      m.Cc(0, {}, {}), m.Cc(1, {}, {1, 2}), m.Cc(2, {}, {1, 0, 0, 0, 0, 1}), m.Cc(3, {m.Tx("X*2+1")}, {}),
      m.Cc(4, {}, {0, 0, 10, 100}), m.Cc(5, {}, {0, 0, 10, 100}), m.Cc(6, {}, {0, 9, 1, 10, 19, 2, -1}),
      m.Cc(7, {m.Tx("one"), m.Cc(1, {}, {0, 10}), m.Tx("other")}, {1, 2}),
      m.Cc(8, {m.Tx("low"), m.Cc(7, {m.Tx("fifteen"), m.Tx("mid")}, {15}), m.Tx("high")}, {0, 9, 10, 19}),
      m.Cc(9, {m.Tx("on"), m.Tx("off")}, {1, 0, -1}), m.Cc(10, {m.Tx("a"), m.Tx("A"), 0}, {}),
      m.CcMasks({m.Cc(7, {m.Tx("A"), 0}, {1}), m.Cc(7, {m.Tx("B2"), m.Tx("B4"), 0}, {2, 4})}, {0x1, 0x6})};
  std::uint64_t next = 0;
  for (std::uint64_t cc : ccs) {
    Mdf4Image::Cn4 cn;
    cn.next = next;
    cn.conversion = cc;
    next = m.Channel("c", cn);
  }
  Mdf4Image::Cg4 cg;
  cg.cn = next;
  cg.cycles = 4;
  cg.dataBytes = 1;
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt({0, 1, 2, 15})));
  return m;
}

// Signal data of the values, each a UINT32 length and its bytes; offsets gets where each begins.
inline std::vector<unsigned char> SignalData(const std::vector<std::string>& values, std::vector<std::uint64_t>& offsets) {
  Fields f;
  for (const std::string& v : values) {
    offsets.push_back(f.b.size());
    f.U32(v.size()).Bytes({v.begin(), v.end()});
  }
  return f.b;
}

// The channels of a VLSD file's group: "time" (f64 at byte 0, the master) and "value" (a VLSD
// channel of the data type whose offset is at byte 8, its values behind `data`). Returns the
// first channel.
inline std::uint64_t TimeAndVlsd(Mdf4Image& m, std::uint8_t dataType, std::uint64_t data) {
  Mdf4Image::Cn4 value;
  value.type = 1;
  value.dataType = dataType;
  value.byteOffset = 8;
  value.bits = 64;
  value.data = data;
  return TimeChannel(m, m.Channel("value", value));
}

// A sorted group of a time channel (f64 at byte 0) and a VLSD channel (its offset at byte 8) of
// the data type (7 UTF-8) whose record i points at offsets[i]; `data` places the signal data
// and returns the channel's data link.
inline Mdf4Image VlsdFile(const std::vector<std::uint64_t>& offsets, const std::function<std::uint64_t(Mdf4Image&)>& data,
                          std::uint8_t dataType = 7) {
  Mdf4Image m(410);
  Mdf4Image::Cg4 cg;
  cg.cn = TimeAndVlsd(m, dataType, data(m));
  cg.cycles = offsets.size();
  cg.dataBytes = 16;
  Fields records;
  for (std::size_t i = 0; i < offsets.size(); ++i) records.Real(0.25 * static_cast<double>(i)).U64(offsets[i]);
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt(records.b)));
  return m;
}

// The same group in an unsorted data group (record IDs of one byte) whose values are the
// records of a VLSD channel group: value i's record comes just before record i of the group.
inline Mdf4Image VlsdGroupFile(const std::vector<std::string>& values, const std::vector<std::size_t>& pick) {
  Mdf4Image m(410);
  Mdf4Image::Cg4 vlsd;
  vlsd.recordId = 2;
  vlsd.flags = 1;
  vlsd.cycles = values.size();
  const std::uint64_t vlsdAt = m.Cg(vlsd);
  Mdf4Image::Cg4 cg;
  cg.next = vlsdAt;
  cg.cn = TimeAndVlsd(m, 7, vlsdAt);
  cg.recordId = 1;
  cg.cycles = pick.size();
  cg.dataBytes = 16;
  std::vector<std::uint64_t> offsets;
  SignalData(values, offsets);
  Fields data;
  for (std::size_t i = 0; i < pick.size(); ++i) {
    if (i < values.size()) data.U8(2).U32(values[i].size()).Bytes({values[i].begin(), values[i].end()});
    data.U8(1).Real(0.25 * static_cast<double>(i)).U64(offsets[pick[i]]);
  }
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt(data.b), 1));
  return m;
}

// Values of a VLSD channel, and which one each record holds: rising, then pointing back at
// values written before (as writers that store a repeated value once do).
inline const std::vector<std::string> kVlsdValues = {"", "a", "hello", std::string(300, 'x') + "end",
                                                      "Gr\xC3\xBC\xC3\x9F" "e"};
inline const std::vector<std::size_t> kVlsdPick = {0, 1, 2, 3, 4, 2, 2, 1, 4, 0};

// The VLSD file of those values in each form of its signal data (name, image): an SD block, a
// DZ block, a DL of SD and DZ blocks cut inside a length and inside a value, the same under an
// HL block, and a VLSD channel group.
inline std::vector<std::pair<std::string, Mdf4Image>> VlsdForms() {
  std::vector<std::uint64_t> at;
  const std::vector<unsigned char> sd = SignalData(kVlsdValues, at);
  std::vector<std::uint64_t> offsets;
  for (std::size_t p : kVlsdPick) offsets.push_back(at[p]);
  auto listed = [sd](Mdf4Image& m) {
    return m.Dl(0, {m.Dt(Slice(sd, 0, 7), "SD"), m.Dz(Slice(sd, 7, 200), 0, 0, "SD"), m.Dt(Slice(sd, 200, sd.size()), "SD")},
                {0, 7, 200});
  };
  std::vector<std::pair<std::string, Mdf4Image>> out;
  out.emplace_back("vlsd-sd", VlsdFile(offsets, [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }));
  out.emplace_back("vlsd-dz", VlsdFile(offsets, [&](Mdf4Image& m) { return m.Dz(sd, 0, 0, "SD"); }));
  out.emplace_back("vlsd-dl", VlsdFile(offsets, listed));
  out.emplace_back("vlsd-hl", VlsdFile(offsets, [&](Mdf4Image& m) { return m.Hl(listed(m), 0); }));
  out.emplace_back("vlsd-group", VlsdGroupFile(kVlsdValues, kVlsdPick));
  return out;
}

// Half-precision floats (4.2) and what they are: zeros, normals, the largest, subnormals,
// infinities and a NaN; stored both little- and big-endian.
inline const std::vector<std::pair<std::uint16_t, float>> kHalfFloats = {
    {0x0000, 0.0f},        {0x8000, -0.0f},         {0x3C00, 1.0f},          {0xC000, -2.0f},
    {0x7BFF, 65504.0f},    {0x0001, 5.9604645e-8f}, {0x03FF, 6.0975552e-5f}, {0x0400, 6.1035156e-5f},
    {0x7C00, HUGE_VALF},   {0xFC00, -HUGE_VALF},    {0x3555, 0.33325195f}};

// A group of two half-precision channels, "le" at byte 0 and "be" at byte 2, a record per
// value of kHalfFloats and a NaN last.
inline Mdf4Image HalfFloats() {
  Mdf4Image m(420);
  Mdf4Image::Cn4 be;
  be.dataType = 5;
  be.byteOffset = 2;
  be.bits = 16;
  Mdf4Image::Cn4 le;
  le.next = m.Channel("be", be);
  le.dataType = 4;
  le.bits = 16;
  Mdf4Image::Cg4 cg;
  cg.cn = m.Channel("le", le);
  cg.cycles = kHalfFloats.size() + 1;
  cg.dataBytes = 4;
  Fields records;
  for (const auto& [bits, value] : kHalfFloats) records.U16(bits).U8(bits >> 8).U8(bits & 0xFF);
  records.U16(0x7E01).U8(0x7E).U8(0x01);
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt(records.b)));
  return m;
}

// One byte channel "v" with an invalidation bit: records 1 to 4, the second and fourth invalid.
inline Mdf4Image InvalidValues() {
  Mdf4Image m(411);
  Mdf4Image::Cn4 v;
  v.flags = 2;
  v.invalPos = 0;
  Mdf4Image::Cg4 cg;
  cg.cn = m.Channel("v", v);
  cg.cycles = 4;
  cg.dataBytes = 1;
  cg.invalBytes = 1;
  m.HdLink(0, m.Dg(0, m.Cg(cg), m.Dt({1, 0, 2, 1, 3, 0, 4, 1})));
  return m;
}

// A 4.2 file stored by columns, as loggers write it: data group 0 holds the master "time" (f64,
// 0.5 * i seconds, timeRecords records), data group 1 the byte channel "v" (10 + i, valueRecords
// records) in a group whose master is group 0's (a remote master).
inline Mdf4Image RemoteMaster(std::size_t timeRecords = 6, std::size_t valueRecords = 6) {
  Mdf4Image m(420);
  Mdf4Image::Cg4 timed;
  timed.cn = TimeChannel(m, 0);
  timed.cycles = timeRecords;
  timed.dataBytes = 8;
  const std::uint64_t timedAt = m.Cg(timed);
  Fields times, values;
  for (std::size_t i = 0; i < timeRecords; ++i) times.Real(0.5 * static_cast<double>(i));
  for (std::size_t i = 0; i < valueRecords; ++i) values.U8(10 + i);
  const std::uint64_t remote = m.Block("CG", {0, m.Channel("v", Mdf4Image::Cn4{}), 0, 0, 0, 0, timedAt},
                                       Fields().U64(0).U64(valueRecords).U16(1u << 3).U16(0).Zeros(4).U32(1).U32(0).b);
  const std::uint64_t second = m.Dg(0, remote, m.Dt(values.b, "DV"));
  m.HdLink(0, m.Dg(second, timedAt, m.Dt(times.b, "DV")));
  return m;
}

// The standard file in each data form (name, image), for seeds and command-line checks.
inline std::vector<std::pair<std::string, Mdf4Image>> StandardForms() {
  const std::vector<unsigned char> all = Records();
  std::vector<std::pair<std::string, Mdf4Image>> out;
  out.emplace_back("dt", Standard(410, [&](Mdf4Image& m) { return m.Dt(all); }));
  out.emplace_back("v400", Standard(400, [&](Mdf4Image& m) { return m.Dt(all); }));
  out.emplace_back("dz", Standard(411, [&](Mdf4Image& m) { return m.Dz(all, 0); }));
  out.emplace_back("dz-transposed", Standard(410, [&](Mdf4Image& m) { return m.Dz(all, 1, kRecordSize); }));
  out.emplace_back("hl", Standard(410, [&](Mdf4Image& m) {
    return m.Hl(m.Dl(0, {m.Dz(Slice(all, 0, 37), 1, kRecordSize), m.Dt(Slice(all, 37, all.size()))}, {0, 37}), 1);
  }));
  out.emplace_back("ld", Standard(420, [&](Mdf4Image& m) {
    return m.Hl(m.Ld(0, {m.Dt(Slice(all, 0, 4 * kRecordSize), "DV"), m.Dz(Slice(all, 4 * kRecordSize, all.size()), 0, 0, "DV")},
                     {}, {0, 4}),
                0);
  }));
  return out;
}

}  // namespace mdftest
