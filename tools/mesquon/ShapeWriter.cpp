#include "ShapeWriter.h"

#include <algorithm>
#include <cstring>

#include "BlockLayouts.h"
#include "qxfw/File.h"

namespace mesquon::tool {

namespace {

using namespace mesquon::layout;

constexpr std::uint16_t kVersion = 330;
constexpr std::uint32_t kDgAt = id::kSize + hd::kSize;
constexpr std::uint32_t kFirstCgAt = kDgAt + dg::kSize;
// Records are gathered into blocks of about this size before they go to the file.
constexpr std::size_t kFlushBytes = 1u << 20;

class Block {
 public:
  explicit Block(std::size_t size) : bytes_(size, 0) {}
  Block& U16(std::size_t at, std::uint64_t v) { return Int(at, v, 2); }
  Block& U32(std::size_t at, std::uint64_t v) { return Int(at, v, 4); }
  Block& Int(std::size_t at, std::uint64_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) bytes_[at + i] = static_cast<unsigned char>(v >> (8 * i));
    return *this;
  }
  Block& Real(std::size_t at, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return Int(at, bits, 8);
  }
  Block& Text(std::size_t at, std::string_view s, std::size_t width) {
    std::memcpy(bytes_.data() + at, s.data(), std::min(s.size(), width));
    return *this;
  }
  const std::vector<unsigned char>& Bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

std::string Ascii(const qxfw::WString& w) {
  std::string s;
  for (char16_t c : w.view()) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}

const MDFSampleArray& SamplesOf(const QXTStructMDFData& data, const PlacedGroup& g, const PlacedChannel& c) {
  return c.signal < 0 ? data.timeVectors[g.timeVector].samples : data.signals[c.signal].samples;
}

std::uint16_t BitsOf(const QXTStructMDFData& data, const PlacedGroup& g, const PlacedChannel& c) {
  return c.signal < 0 ? data.timeVectors[g.timeVector].bitCount : data.signals[c.signal].bitCount;
}

std::uint16_t DataTypeOf(VARTYPE vt) {
  switch (vt & ~VT_BYREF) {
    case VT_I1: case VT_I2: case VT_I4: return kSigned;
    case VT_R4: case VT_R8: return kFloat;
    case VT_BSTR: return kString;
    default: return kUnsigned;
  }
}

// ORs the low bits of v into the record at bit position first.
void PutBits(unsigned char* record, std::uint32_t first, unsigned bits, std::uint64_t v) {
  if (bits < 64) v &= (std::uint64_t{1} << bits) - 1;
  const unsigned shift = first % 8;
  unsigned char* p = record + first / 8;
  const unsigned bytes = (shift + bits + 7) / 8;
  for (unsigned i = 0; i < bytes; ++i) {
    const unsigned at = 8 * i;
    const std::uint64_t part = at >= shift ? v >> (at - shift) : v << (shift - at);
    p[i] |= static_cast<unsigned char>(part);
  }
}

void PutSample(unsigned char* record, const MDFSampleArray& s, std::size_t i, std::uint32_t first, unsigned bits) {
  const void* buf = qxfw::VariantByRef(s.value);
  switch (s.value.vt & ~VT_BYREF) {
    case VT_UI1: PutBits(record, first, bits, static_cast<const std::uint8_t*>(buf)[i]); break;
    case VT_UI2: PutBits(record, first, bits, static_cast<const std::uint16_t*>(buf)[i]); break;
    case VT_UI4: PutBits(record, first, bits, static_cast<const std::uint32_t*>(buf)[i]); break;
    case VT_I1: PutBits(record, first, bits, static_cast<std::uint64_t>(static_cast<const std::int8_t*>(buf)[i])); break;
    case VT_I2: PutBits(record, first, bits, static_cast<std::uint64_t>(static_cast<const std::int16_t*>(buf)[i])); break;
    case VT_I4: PutBits(record, first, bits, static_cast<std::uint64_t>(static_cast<const std::int32_t*>(buf)[i])); break;
    case VT_R4: std::memcpy(record + first / 8, static_cast<const float*>(buf) + i, 4); break;
    case VT_R8: std::memcpy(record + first / 8, static_cast<const double*>(buf) + i, 8); break;
    case VT_BSTR: {
      const BSTR text = static_cast<const BSTR*>(buf)[i];
      const std::size_t n = std::min<std::size_t>(text ? SysStringLen(text) : 0, bits / 8);
      for (std::size_t k = 0; k < n; ++k) record[first / 8 + k] = static_cast<unsigned char>(text[k]);
      break;
    }
    default: break;
  }
}

}  // namespace

bool WritePlaced(const qxfw::WString& path, const QXTStructMDFData& data, const PlacedLayout& layout,
                 const std::function<void(std::uint64_t, std::uint64_t)>& advance) {
  // Block tree: ID, HD, the one DG, then each CG followed by its CNs; the records last.
  std::vector<std::uint32_t> cgAt;
  std::uint32_t p = kFirstCgAt;
  for (const PlacedGroup& g : layout.groups) {
    cgAt.push_back(p);
    p += cg::kSize + static_cast<std::uint32_t>(g.channels.size()) * cn::kSizeV3;
  }
  const std::uint32_t dataAt = p;

  qxfw::File out;
  if (!out.Open(path, qxfw::File::modeCreateExclusive)) return false;

  Block idb(id::kSize);
  idb.Text(id::kFileId, "MDF     ", 8).Text(id::kFormatId, "3.30    ", 8).Text(id::kProgramId, "mesquon ", 8);
  idb.U16(id::kVersion, kVersion);
  out.Write(idb.Bytes().data(), idb.Bytes().size());

  Block hdb(hd::kSize);
  hdb.Text(head::kId, "HD", 2).U16(head::kSize, hd::kSize).U32(hd::kFirstDg, kDgAt).U16(hd::kDgCount, 1);
  hdb.Text(hd::kDate, Ascii(data.date), hd::kDateWidth).Text(hd::kTime, Ascii(data.time), hd::kTimeWidth);
  hdb.Text(hd::kAuthor, Ascii(data.author), hd::kNameWidth).Text(hd::kOrganization, Ascii(data.organization), hd::kNameWidth);
  hdb.Text(hd::kProject, Ascii(data.project), hd::kNameWidth).Text(hd::kSubject, Ascii(data.subject), hd::kNameWidth);
  out.Write(hdb.Bytes().data(), hdb.Bytes().size());

  Block dgb(dg::kSize);
  dgb.Text(head::kId, "DG", 2).U16(head::kSize, dg::kSize).U32(dg::kFirstCg, layout.groups.empty() ? 0 : kFirstCgAt);
  dgb.U32(dg::kData, dataAt).U16(dg::kCgCount, layout.groups.size()).U16(dg::kRecordIds, layout.recordIds);
  out.Write(dgb.Bytes().data(), dgb.Bytes().size());

  for (std::size_t gi = 0; gi < layout.groups.size(); ++gi) {
    const PlacedGroup& g = layout.groups[gi];
    const MDFTimeVector& tv = data.timeVectors[g.timeVector];
    Block cgb(cg::kSize);
    const std::uint32_t firstCn = cgAt[gi] + cg::kSize;
    cgb.Text(head::kId, "CG", 2).U16(head::kSize, cg::kSize).U32(cg::kNext, gi + 1 < cgAt.size() ? cgAt[gi + 1] : 0);
    cgb.U32(cg::kFirstCn, g.channels.empty() ? 0 : firstCn).U16(cg::kRecordId, g.recordId);
    cgb.U16(cg::kChannelCount, g.channels.size()).U16(cg::kRecordSize, g.recordSize);
    cgb.U32(cg::kRecordCount, static_cast<std::uint32_t>(tv.samples.sampleCount));
    out.Write(cgb.Bytes().data(), cgb.Bytes().size());
    for (std::size_t k = 0; k < g.channels.size(); ++k) {
      const PlacedChannel& c = g.channels[k];
      const MDFSampleArray& s = SamplesOf(data, g, c);
      Block cnb(cn::kSizeV3);
      const std::uint32_t next = k + 1 < g.channels.size() ? firstCn + static_cast<std::uint32_t>(k + 1) * cn::kSizeV3 : 0;
      cnb.Text(head::kId, "CN", 2).U16(head::kSize, cn::kSizeV3).U32(cn::kNext, next);
      cnb.U16(cn::kChannelType, c.signal < 0 ? kChannelTime : kChannelData);
      cnb.Text(cn::kShortName, c.signal < 0 ? "Time" : Ascii(data.signals[c.signal].name), cn::kShortNameWidth);
      if (c.signal >= 0) cnb.Text(cn::kDescription, Ascii(data.signals[c.signal].description), cn::kDescriptionWidth);
      cnb.U16(cn::kFirstBit, c.firstBit).U16(cn::kBitCount, BitsOf(data, g, c)).U16(cn::kDataType, DataTypeOf(s.value.vt));
      cnb.Real(cn::kSampleRate, c.signal < 0 ? tv.sampleRate : data.signals[c.signal].sampleRate);
      out.Write(cnb.Bytes().data(), cnb.Bytes().size());
    }
  }

  // Records, tick by tick.
  std::uint64_t total = 0;
  for (const PlacedGroup& g : layout.groups) total += static_cast<std::uint64_t>(data.timeVectors[g.timeVector].samples.sampleCount);
  // A record ID byte leads every record; with two record IDs a copy of it follows too.
  const std::size_t lead = layout.recordIds > 0 ? 1 : 0;
  const std::size_t trail = layout.recordIds == 2 ? 1 : 0;
  std::vector<std::uint32_t> next(layout.groups.size(), 0);
  std::vector<unsigned char> pending;
  pending.reserve(kFlushBytes + 0x10000);
  std::uint64_t done = 0;
  for (std::uint64_t tick = 0; done < total; ++tick) {
    for (std::size_t gi = 0; gi < layout.groups.size(); ++gi) {
      const PlacedGroup& g = layout.groups[gi];
      const auto count = static_cast<std::uint32_t>(data.timeVectors[g.timeVector].samples.sampleCount);
      if (tick % g.period != 0 || next[gi] >= count) continue;
      const std::size_t at = pending.size();
      pending.resize(at + lead + g.recordSize + trail, 0);
      if (lead) pending[at] = static_cast<unsigned char>(g.recordId);
      unsigned char* record = pending.data() + at + lead;
      for (const PlacedChannel& c : g.channels) PutSample(record, SamplesOf(data, g, c), next[gi], c.firstBit, BitsOf(data, g, c));
      if (trail) pending.back() = static_cast<unsigned char>(g.recordId);
      ++next[gi];
      ++done;
    }
    if (pending.size() >= kFlushBytes) {
      out.Write(pending.data(), pending.size());
      pending.clear();
      if (advance) advance(done, total);
    }
  }
  out.Write(pending.data(), pending.size());
  out.Close();
  if (advance) advance(total, total);
  return true;
}

}  // namespace mesquon::tool
