#include "Catalog4.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "BlockLayouts.h"
#include "FieldHelpers.h"
#include "Mdf4Layout.h"
#include "Text4.h"
#include "mesquon/QXMDFStatus.h"

namespace mesquon {

namespace {

using namespace layout4;

// Conversions nest (text tables referring to conversions); deeper than this is refused.
constexpr int kMostConversionDepth = 8;
// Members of compact structures are listed down to this depth.
constexpr int kMostStructureDepth = 8;
// Elements of one array channel listed as channels, at most.
constexpr std::uint64_t kMostArrayElements = 1u << 16;

std::string Place(std::size_t d) { return "DG " + std::to_string(d); }
std::string Place(std::size_t j, std::size_t d) { return "CG " + std::to_string(j) + ", DG " + std::to_string(d); }
std::string Place(std::size_t k, std::size_t j, std::size_t d) {
  return "CN " + std::to_string(k) + ", CG " + std::to_string(j) + ", DG " + std::to_string(d);
}

std::string Trimmed(const unsigned char* p, std::size_t n) {
  std::string s(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The memory a copy of a conversion takes (its tables and texts, nested ones included), for
// the read's memory bound: a table shared by many channels is copied for each.
std::uint64_t MemoryOf(const Conversion& c) {
  constexpr std::uint64_t kEntry = 64;  // an entry beside its text: numbers and a string object
  std::uint64_t m = sizeof(Conversion) + c.formula.size() + c.unit.size() + c.name.size() + c.comment.size() +
                    c.defaultText.size() + 8 * c.parameters.size();
  m += kEntry * (c.table.size() + c.valueRanges.size() + c.bitfields.size());
  for (const TextTableEntry& e : c.texts) m += kEntry + e.text.size();
  for (const TextRangeEntry& e : c.ranges) m += kEntry + e.text.size();
  for (const TextMapEntry& e : c.textMap) m += kEntry + e.input.size() + e.output.size();
  for (const Conversion& n : c.nested) m += MemoryOf(n);
  return m;
}

class Builder {
 public:
  Builder(BlockReader& in, Catalog& c, std::vector<Group4Plan>& plans, std::vector<std::uint64_t>& attachments)
      : blocks_(in), c_(c), plans_(plans), attachments_(attachments) {}

  std::int32_t Run(std::string& why);

 private:
  void ReadHistory(std::uint64_t link);
  void ReadAttachments(std::uint64_t link);
  void ReadEvents(std::uint64_t link);
  void ReadHierarchy(std::uint64_t link, std::size_t depth, std::set<std::uint64_t>& seen);
  void ReadDataGroup(const Block4& dg, std::size_t d);
  void ReadChannels(std::uint64_t link, std::size_t j, std::size_t d, Group& g, Group4Plan& plan, int depth,
                    std::set<std::uint64_t>& seen);
  void AddChannel(const Block4& cn, std::size_t j, std::size_t d, Group& g, Group4Plan& plan);
  // A plain fixed array (the CA at link): the channel just added becomes element 0, named
  // "name[0]" ("name[0][0]" ...), and the other elements follow it as channels of their own.
  // Any other array keeps its first element only, with a diagnostic.
  void AddArrayElements(const Block4& cn, std::uint64_t link, std::size_t j, std::size_t d, Group& g, Group4Plan& plan);
  // The conversion at link; problem says what could not be taken.
  Conversion ReadConversion(std::uint64_t link, int depth, std::set<std::uint64_t>& path, std::string& problem);
  std::string TextOr(std::uint64_t link, std::vector<Diagnostic>& diagnostics, const std::string& place,
                     const char* what);
  std::string SourceName(std::uint64_t link, std::vector<Diagnostic>& diagnostics, const std::string& place);

  Block4Reader blocks_;
  Catalog& c_;
  std::vector<Group4Plan>& plans_;
  std::vector<std::uint64_t>& attachments_;
  std::map<std::uint64_t, std::string> sources_;
  bool countsStale_ = false;
  bool lastDtStale_ = false;  // the last DT block's length was not updated: it runs to the end of the file
  std::map<std::uint64_t, std::pair<Conversion, std::string>> conversions_;
  // VLSD channels whose data link names a channel group: resolved once their data group's
  // channel groups are all known.
  struct VlsdLink {
    std::size_t group = 0;  // in the catalog
    std::size_t channel = 0;
    std::uint64_t link = 0;
  };
  std::vector<VlsdLink> vlsdLinks_;
  // Groups whose master is in another channel group (4.2 remote masters): resolved once every
  // group is known, since it may come later in the file.
  struct RemoteMaster {
    std::size_t group = 0;  // in the catalog
    std::uint64_t link = 0;
  };
  std::vector<RemoteMaster> remoteMasters_;
  std::map<std::uint64_t, std::size_t> groupAt_;  // CG block offset -> catalog group
  void ResolveRemoteMasters();
};

std::string Builder::TextOr(std::uint64_t link, std::vector<Diagnostic>& diagnostics, const std::string& place,
                            const char* what) {
  std::string text;
  if (!blocks_.Text(link, text))
    diagnostics.push_back({kStatusNotTx, place, std::string("the ") + what + " cannot be read: " + blocks_.Problem()});
  return text;
}

std::string Builder::SourceName(std::uint64_t link, std::vector<Diagnostic>& diagnostics, const std::string& place) {
  if (link == 0) return {};
  if (auto known = sources_.find(link); known != sources_.end()) return known->second;
  Block4 si;
  if (!blocks_.Read(link, {"SI"}, si)) {
    diagnostics.push_back({kStatusNotTx, place, "the source cannot be read: " + blocks_.Problem()});
    return {};
  }
  return sources_[link] = TextOr(si.Link(0), diagnostics, place, "source name");
}

std::int32_t Builder::Run(std::string& why) {
  BlockReader& in = blocks_.In();
  unsigned char id[kIdBlockSize];
  in.ReadAt(0, id, sizeof id);
  c_.fileSize = in.FileSize();
  c_.formatId = Trimmed(id + 8, 8);
  c_.programId = Trimmed(id + 16, 8);
  c_.version = Get<std::uint16_t>(id + kIdVersionOffset);
  const std::uint16_t unfinished = Get<std::uint16_t>(id + kIdUnfinishedFlagsOffset);
  // An unfinished file whose writer did not update the cycle counts: the data says how many.
  countsStale_ = (unfinished & kUnfinishedCycleCounts) != 0;
  lastDtStale_ = (unfinished & kUnfinishedLastDtLength) != 0;
  if (std::memcmp(id, "UnFinMF", 7) == 0 || unfinished != 0)
    c_.diagnostics.push_back({kStatusFileUnfinished, {}, "the file is not finalized (flags " + std::to_string(unfinished) +
                                             "); record counts are taken from the data where it holds fewer"});
  Block4 hd;
  if (!blocks_.Read(kHeaderOffset, {"HD"}, hd)) {
    why = blocks_.Problem();
    return kStatusNotHd;
  }
  c_.startTimeNs = hd.Field<std::uint64_t>(0);
  c_.timeZoneMinutes = hd.Field<std::int16_t>(8);
  c_.daylightMinutes = hd.Field<std::int16_t>(10);
  c_.timeFlags = hd.Field<std::uint8_t>(12);
  c_.comment = TextOr(hd.Link(5), c_.diagnostics, "HD", "file comment");
  ReadHistory(hd.Link(1));
  ReadAttachments(hd.Link(3));
  ReadEvents(hd.Link(4));
  std::set<std::uint64_t> nodes;
  ReadHierarchy(hd.Link(2), 0, nodes);
  std::set<std::uint64_t> seen;
  std::size_t d = 0;
  for (std::uint64_t link = hd.Link(0); link != 0; ++d) {
    if (!seen.insert(link).second) {
      c_.diagnostics.push_back({kStatusNotDg, Place(d), "the data-group chain loops back " + At(link) + "; it ends here"});
      break;
    }
    Block4 dg;
    if (!blocks_.Read(link, {"DG"}, dg)) {
      c_.diagnostics.push_back({kStatusNotDg, Place(d), blocks_.Problem() + "; the data-group chain ends here"});
      break;
    }
    if (!dg.badLinks.empty()) c_.diagnostics.push_back({kStatusNotDg, Place(d), dg.badLinks});
    ReadDataGroup(dg, d);
    link = dg.Link(0);
  }
  ResolveRemoteMasters();
  c_.dataGroups = d;
  c_.declaredDataGroups = static_cast<std::uint16_t>(std::min<std::size_t>(d, UINT16_MAX));
  return kStatusOk;
}

void Builder::ReadHistory(std::uint64_t link) {
  std::set<std::uint64_t> seen;
  while (link != 0) {
    if (!seen.insert(link).second) {
      c_.diagnostics.push_back({kStatusNotTx, "FH", "the file-history chain loops back " + At(link)});
      return;
    }
    Block4 fh;
    if (!blocks_.Read(link, {"FH"}, fh)) {
      c_.diagnostics.push_back({kStatusNotTx, "FH", blocks_.Problem()});
      return;
    }
    HistoryEntry& e = c_.history.emplace_back();
    e.timeNs = fh.Field<std::uint64_t>(0);
    e.timeZoneMinutes = fh.Field<std::int16_t>(8);
    e.daylightMinutes = fh.Field<std::int16_t>(10);
    e.comment = TextOr(fh.Link(1), c_.diagnostics, "FH", "file-history comment");
    link = fh.Link(0);
  }
}

void Builder::ReadAttachments(std::uint64_t link) {
  std::set<std::uint64_t> seen;
  while (link != 0) {
    if (!seen.insert(link).second) {
      c_.diagnostics.push_back({kStatusNotTx, "AT", "the attachment chain loops back " + At(link)});
      return;
    }
    Block4 at;
    if (!blocks_.Read(link, {"AT"}, at, false)) {
      c_.diagnostics.push_back({kStatusNotTx, "AT", blocks_.Problem()});
      return;
    }
    // The fixed fields only: the embedded bytes stay in the file until asked for.
    unsigned char fields[kAtData];
    const std::uint64_t start = link + kBlockHeadSize + 8 * at.links.size();
    blocks_.In().ReadAt(start, fields, sizeof fields);
    at.data.assign(fields, fields + sizeof fields);
    Attachment& a = c_.attachments.emplace_back();
    const std::string place = "AT " + std::to_string(c_.attachments.size() - 1);
    if (!at.badLinks.empty()) c_.diagnostics.push_back({kStatusNotTx, place, at.badLinks});
    a.fileName = TextOr(at.Link(1), c_.diagnostics, place, "attachment file name");
    a.mimeType = TextOr(at.Link(2), c_.diagnostics, place, "attachment MIME type");
    a.comment = TextOr(at.Link(3), c_.diagnostics, place, "attachment comment");
    const std::uint16_t flags = at.Field<std::uint16_t>(0);
    a.embedded = (flags & 1u) != 0;
    a.compressed = (flags & 2u) != 0;
    a.originalSize = at.Field<std::uint64_t>(24);
    a.embeddedSize = at.Field<std::uint64_t>(32);
    attachments_.push_back(start + kAtData);
    link = at.Link(0);
  }
}

void Builder::ReadEvents(std::uint64_t link) {
  std::set<std::uint64_t> seen;
  while (link != 0) {
    if (!seen.insert(link).second) {
      c_.diagnostics.push_back({kStatusNotTx, "EV", "the event chain loops back " + At(link)});
      return;
    }
    Block4 ev;
    if (!blocks_.Read(link, {"EV"}, ev)) {
      c_.diagnostics.push_back({kStatusNotTx, "EV", blocks_.Problem()});
      return;
    }
    Event& e = c_.events.emplace_back();
    const std::string place = "EV " + std::to_string(c_.events.size() - 1);
    e.name = TextOr(ev.Link(3), c_.diagnostics, place, "event name");
    e.comment = TextOr(ev.Link(4), c_.diagnostics, place, "event comment");
    e.type = ev.Field<std::uint8_t>(0);
    e.syncType = ev.Field<std::uint8_t>(1);
    e.rangeType = ev.Field<std::uint8_t>(2);
    e.cause = ev.Field<std::uint8_t>(3);
    e.syncValue = static_cast<double>(ev.Field<std::int64_t>(16)) * ev.Real(24);
    link = ev.Link(0);
  }
}

void Builder::ReadHierarchy(std::uint64_t link, std::size_t depth, std::set<std::uint64_t>& seen) {
  while (link != 0) {
    if (!seen.insert(link).second || depth > kMostStructureDepth) {
      c_.diagnostics.push_back({kStatusNotTx, "CH", "the channel hierarchy loops back " + At(link) + " or nests too deep"});
      return;
    }
    Block4 ch;
    if (!blocks_.Read(link, {"CH"}, ch)) {
      c_.diagnostics.push_back({kStatusNotTx, "CH", blocks_.Problem()});
      return;
    }
    HierarchyNode& n = c_.hierarchy.emplace_back();
    n.depth = depth;
    n.name = TextOr(ch.Link(2), c_.diagnostics, "CH", "hierarchy name");
    n.comment = TextOr(ch.Link(3), c_.diagnostics, "CH", "hierarchy comment");
    n.elementCount = ch.Field<std::uint32_t>(0);
    n.type = ch.Field<std::uint8_t>(4);
    ReadHierarchy(ch.Link(1), depth + 1, seen);
    link = ch.Link(0);
  }
}

void Builder::ReadDataGroup(const Block4& dg, std::size_t d) {
  const std::uint8_t idBytes = dg.Field<std::uint8_t>(0);
  std::string dataProblem;
  std::vector<DataFragment> fragments;
  const bool idValid = idBytes == 0 || idBytes == 1 || idBytes == 2 || idBytes == 4 || idBytes == 8;
  const bool columns = idValid && IsColumnData(blocks_, dg.Link(2));
  if (idValid && !columns) ListFragments(blocks_, dg.Link(2), "DT", fragments, dataProblem);
  if (lastDtStale_ && !fragments.empty() && !fragments.back().zipped && fragments.back().position <= blocks_.FileSize()) {
    fragments.back().size = fragments.back().stored = blocks_.FileSize() - fragments.back().position;
    dataProblem.clear();
  }
  std::uint64_t streamBytes = 0;
  for (const DataFragment& f : fragments) streamBytes += f.size;
  std::set<std::uint64_t> seen;
  std::vector<Unsorted4Group> layout;
  std::vector<std::uint64_t> cgLinks;
  const std::size_t firstPlan = plans_.size();
  const std::size_t firstLink = vlsdLinks_.size();
  std::size_t j = 0;
  for (std::uint64_t link = dg.Link(1); link != 0; ++j) {
    if (!seen.insert(link).second) {
      c_.diagnostics.push_back({kStatusNotCg, Place(j, d), "the channel-group chain loops back " + At(link)});
      break;
    }
    Block4 cg;
    if (!blocks_.Read(link, {"CG"}, cg)) {
      c_.diagnostics.push_back({kStatusNotCg, Place(j, d), blocks_.Problem() + "; the data group's chain ends here"});
      break;
    }
    cgLinks.push_back(link);
    link = cg.Link(0);
    const std::uint16_t flags = cg.Field<std::uint16_t>(16);
    Unsorted4Group& shape = layout.emplace_back();
    shape.recordId = cg.Field<std::uint64_t>(0);
    shape.vlsd = (flags & kCgVlsd) != 0;
    shape.recordSize = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{cg.Field<std::uint32_t>(24)} + cg.Field<std::uint32_t>(28), UINT32_MAX));
    shape.wanted = cg.Field<std::uint64_t>(8);
    if (flags & kCgVlsd) continue;  // the values of a VLSD channel, not a group of channels
    groupAt_[cgLinks.back()] = c_.groups.size();
    Group& g = c_.groups.emplace_back();
    Group4Plan& plan = plans_.emplace_back();
    g.dataGroup = d;
    g.channelGroup = j;
    plan.layoutIndex = layout.size() - 1;
    plan.recordIdBytes = idBytes;
    g.recordIdBytes = idBytes;
    g.recordIdCount = idBytes ? 1 : 0;
    g.recordId64 = cg.Field<std::uint64_t>(0);
    g.recordId = static_cast<std::uint16_t>(std::min<std::uint64_t>(g.recordId64, UINT16_MAX));
    g.recordCount = cg.Field<std::uint64_t>(8);
    g.flags = flags;
    const std::uint32_t dataBytes = cg.Field<std::uint32_t>(24);
    g.invalidationBytes = cg.Field<std::uint32_t>(28);
    const std::uint64_t size = std::uint64_t{dataBytes} + g.invalidationBytes;
    g.recordSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
    g.dataOffset = dg.Link(2);
    const std::string place = Place(j, d);
    if (!dg.badLinks.empty()) g.diagnostics.push_back({kStatusNotDg, Place(d), dg.badLinks});
    if (!cg.badLinks.empty()) g.diagnostics.push_back({kStatusNotCg, place, cg.badLinks});
    g.acquisitionName = TextOr(cg.Link(2), g.diagnostics, place, "acquisition name");
    g.source = SourceName(cg.Link(3), g.diagnostics, place);
    g.comment = TextOr(cg.Link(5), g.diagnostics, place, "channel-group comment");
    if (size > UINT32_MAX) g.diagnostics.push_back({kStatusUnknownRecordId, place, "the record of " + std::to_string(size) + " bytes is too large to read"});
    std::set<std::uint64_t> channelsSeen;
    ReadChannels(cg.Link(1), j, d, g, plan, 0, channelsSeen);
    for (std::size_t k = 0; k < g.channels.size() && g.master < 0; ++k)
      if (g.channels[k].IsMaster()) g.master = static_cast<int>(k);
    if ((flags & kCgRemoteMaster) && g.master < 0) remoteMasters_.push_back({c_.groups.size() - 1, cg.Link(6)});
    if (!idValid) {
      g.diagnostics.push_back({kStatusUnknownRecordId, Place(d), "record IDs of " + std::to_string(idBytes) +
                                                                   " bytes are not defined; the group's records are not read"});
      continue;
    }
    plan.dataLink = dg.Link(2);
    plan.fragments = fragments;
    plan.streamBytes = streamBytes;
    std::uint64_t whole = 0;  // records the data holds
    if (columns) {
      if (idBytes != 0 || cgLinks.size() > 1 || cg.Link(0) != 0) {
        g.diagnostics.push_back({kStatusUnknownRecordId, Place(d), "data stored by columns (LD, DV blocks) belongs to "
                                                                   "one sorted channel group; the group's records are not read"});
        plan.fragments.clear();
        continue;
      }
      plan.columns = true;
      plan.dataBytes = dataBytes;
      plan.invalBytes = g.invalidationBytes;
      ListColumnFragments(blocks_, dg.Link(2), dataBytes, g.invalidationBytes, plan.fragments, plan.invalFragments,
                          dataProblem);
      std::uint64_t values = 0, invalid = 0;
      for (const DataFragment& f : plan.fragments) values += f.size;
      for (const DataFragment& f : plan.invalFragments) invalid += f.size;
      plan.streamBytes = values;
      whole = dataBytes ? values / dataBytes : g.recordCount;
      if (g.invalidationBytes) whole = std::min(whole, invalid / g.invalidationBytes);
    } else if (idBytes != 0) {
      g.availableRecords = g.recordCount;  // counted when the data is read
      if (!dataProblem.empty()) g.diagnostics.push_back({kStatusDataBroken, Place(d), dataProblem});
      continue;
    } else {
      whole = g.recordSize ? streamBytes / g.recordSize : g.recordCount;
    }
    // An unfinished file's counts are stale: what the data holds is the count.
    if (countsStale_ && (columns ? dataBytes : g.recordSize) != 0 && whole != g.recordCount) {
      g.diagnostics.push_back({kStatusFileUnfinished, place, "the file is not finalized: the group declares " +
                                                                std::to_string(g.recordCount) + " records, its data holds " +
                                                                std::to_string(whole)});
      g.recordCount = whole;
    }
    if (size > UINT32_MAX) whole = 0;  // said above: too large to read
    g.availableRecords = std::min(g.recordCount, whole);
    if (!dataProblem.empty()) g.diagnostics.push_back({kStatusDataBroken, Place(d), dataProblem});
    if (g.availableRecords < g.recordCount)
      g.diagnostics.push_back({kStatusUnknownRecordId, Place(d), "the data holds " + std::to_string(g.availableRecords) +
                                                                     " of " + std::to_string(g.recordCount) + " records"});
  }
  for (std::size_t k = firstPlan; k < plans_.size(); ++k) plans_[k].layout = layout;
  for (std::size_t v = firstLink; v < vlsdLinks_.size(); ++v) {
    const VlsdLink& l = vlsdLinks_[v];
    Channel& ch = c_.groups[l.group].channels[l.channel];
    const auto at = static_cast<std::size_t>(std::find(cgLinks.begin(), cgLinks.end(), l.link) - cgLinks.begin());
    if (idBytes != 0 && at < layout.size() && layout[at].vlsd) {
      plans_[l.group].channels[l.channel].signalGroup = at;
      continue;
    }
    ch.diagnostics.push_back({kStatusCnDataTypeUnsupported, Place(l.channel, c_.groups[l.group].channelGroup, d),
                              "the values are in the channel group " + At(l.link) +
                                  ", which is not a VLSD channel group of this unsorted data group"});
    ch.sampleType = SampleType::None;
  }
  vlsdLinks_.resize(firstLink);
}

void Builder::ResolveRemoteMasters() {
  for (const RemoteMaster& r : remoteMasters_) {
    Group& g = c_.groups[r.group];
    const auto found = groupAt_.find(r.link);
    std::string why;
    if (found == groupAt_.end()) {
      why = "which is not a channel group of the file's data groups";
    } else if (const Group& from = c_.groups[found->second]; found->second == r.group || from.master < 0) {
      why = "which has no master channel of its own";
    } else if (const Channel& m = from.channels[static_cast<std::size_t>(from.master)]; m.remoteGroup >= 0) {
      why = "whose master is itself in another group";
    } else if (!m.Decodable() || m.elementBytes == 0 || m.sampleType == SampleType::Bytes || m.sampleType == SampleType::String) {
      why = "whose master channel cannot be decoded as numbers";
    } else if (!blocks_.In().Limits().TakeSampleBytes(
                   MemoryOf(m.conversion) +
                   ReadLimits::TextMemory(m.shortName.size() + m.longName.size() + m.displayName.size() +
                                          m.description.size() + m.comment.size() + m.source.size()))) {
      // Every copy is charged, so that many groups naming one master cannot multiply its texts.
      why = "whose master's copy would take more memory than a file of this size may";
    } else {
      // The group gets a copy of that master as its own last channel, its values read from there.
      Channel copy = m;
      copy.diagnostics.clear();
      copy.remoteGroup = static_cast<std::ptrdiff_t>(found->second);
      Channel4Plan plan;
      plan.source = ValueSource4::RemoteMaster;
      plan.remoteChannel = static_cast<std::size_t>(from.master);
      g.master = static_cast<int>(g.channels.size());
      g.channels.push_back(std::move(copy));
      plans_[r.group].channels.push_back(std::move(plan));
      continue;
    }
    g.diagnostics.push_back({kStatusNotCg, Place(g.channelGroup, g.dataGroup),
                             "the group's master channel is in the channel group " + At(r.link) +
                                 " (a remote master, 4.2), " + why + ": its records are counted from 0 instead of timed"});
  }
}

void Builder::ReadChannels(std::uint64_t link, std::size_t j, std::size_t d, Group& g, Group4Plan& plan, int depth,
                           std::set<std::uint64_t>& seen) {
  while (link != 0) {
    const std::size_t k = g.channels.size();
    if (!seen.insert(link).second) {
      g.diagnostics.push_back({kStatusNotCn, Place(k, j, d), "the channel chain loops back " + At(link)});
      return;
    }
    Block4 cn;
    if (!blocks_.Read(link, {"CN"}, cn)) {
      g.diagnostics.push_back({kStatusNotCn, Place(k, j, d), blocks_.Problem() + "; the group's later channels are missing"});
      return;
    }
    AddChannel(cn, j, d, g, plan);
    const std::uint64_t composition = cn.Link(1);
    if (composition != 0) {
      Block4 head;
      if (blocks_.Read(composition, {"CN", "CA"}, head, false) && head.Is("CN")) {
        if (depth < kMostStructureDepth) ReadChannels(composition, j, d, g, plan, depth + 1, seen);
      } else if (head.Is("CA")) {
        AddArrayElements(cn, composition, j, d, g, plan);
      } else {
        g.channels[k].diagnostics.push_back({kStatusCnDataTypeUnsupported, Place(k, j, d),
                                             "the composition cannot be read: " + blocks_.Problem()});
      }
    }
    link = cn.Link(0);
  }
}

void Builder::AddArrayElements(const Block4& cn, std::uint64_t link, std::size_t j, std::size_t d, Group& g,
                               Group4Plan& plan) {
  const std::size_t k = g.channels.size() - 1;
  const std::string place = Place(k, j, d);
  auto refuse = [&](const std::string& why) {
    g.channels[k].diagnostics.push_back({kStatusCnDataTypeUnsupported, place, why + "; only its first element is read"});
  };
  Block4 ca;
  if (!blocks_.Read(link, {"CA"}, ca)) return refuse("the array cannot be read: " + blocks_.Problem());
  const std::uint8_t type = ca.Field<std::uint8_t>(0), storage = ca.Field<std::uint8_t>(1);
  const std::uint16_t dims = ca.Field<std::uint16_t>(2);
  const std::uint32_t flags = ca.Field<std::uint32_t>(4);
  if (cn.data.size() < kCnData) return refuse("the channel block is too short for an array");
  if (type != 0 || storage != 0 || flags != 0 || ca.Link(0) != 0 || dims == 0)
    return refuse("the channel is an array of type " + std::to_string(type) + ", storage " + std::to_string(storage) +
                  ", flags " + std::to_string(flags) + " (only plain fixed arrays are read)");
  const std::int32_t byteStride = static_cast<std::int32_t>(ca.Field<std::uint32_t>(8));
  const std::uint32_t invalStride = ca.Field<std::uint32_t>(12);
  std::vector<std::uint64_t> size(dims);
  std::uint64_t count = 1;
  for (std::size_t i = 0; i < dims; ++i) {
    size[i] = ca.Field<std::uint64_t>(16 + 8 * i);
    if (size[i] == 0 || size[i] > kMostArrayElements || count * size[i] > kMostArrayElements)
      return refuse("the array of " + std::to_string(dims) + " dimensions is empty or has more than " +
                    std::to_string(kMostArrayElements) + " elements");
    count *= size[i];
  }
  const std::string name = g.channels[k].shortName;
  auto suffix = [&](std::uint64_t e) {
    std::string s;
    for (std::size_t i = dims; i-- > 0;) {
      s = "[" + std::to_string(e % size[i]) + "]" + s;
      e /= size[i];
    }
    return s;
  };
  g.channels[k].shortName = name + suffix(0);
  const std::uint32_t byteOffset = cn.Field<std::uint32_t>(4);
  const std::uint32_t invalPos = cn.Field<std::uint32_t>(16);
  for (std::uint64_t e = 1; e < count; ++e) {
    Block4 element = cn;
    const std::int64_t at = std::int64_t{byteOffset} + static_cast<std::int64_t>(e) * byteStride;
    if (at < 0 || at > UINT32_MAX) return refuse("an element of the array lies outside the record");
    Put<std::uint32_t>(element.data.data() + 4, static_cast<std::uint32_t>(at));
    Put<std::uint32_t>(element.data.data() + 16, static_cast<std::uint32_t>(invalPos + e * invalStride));
    AddChannel(element, j, d, g, plan);
    g.channels.back().shortName = name + suffix(e);
  }
}

void Builder::AddChannel(const Block4& cn, std::size_t j, std::size_t d, Group& g, Group4Plan& plan) {
  using namespace layout;
  const std::size_t k = g.channels.size();
  const std::string place = Place(k, j, d);
  Channel& ch = g.channels.emplace_back();
  Channel4Plan& p = plan.channels.emplace_back();
  if (!cn.badLinks.empty()) ch.diagnostics.push_back({kStatusNotCn, place, cn.badLinks});
  ch.shortName = TextOr(cn.Link(2), ch.diagnostics, place, "channel name");
  ch.source = SourceName(cn.Link(3), ch.diagnostics, place);
  ch.comment = TextOr(cn.Link(7), ch.diagnostics, place, "channel comment");
  ch.storedChannelType = cn.Field<std::uint8_t>(0);
  ch.syncType = cn.Field<std::uint8_t>(1);
  ch.storedDataType = cn.Field<std::uint8_t>(2);
  const std::uint8_t bitOffset = cn.Field<std::uint8_t>(3);
  const std::uint32_t byteOffset = cn.Field<std::uint32_t>(4);
  const std::uint32_t bitCount = cn.Field<std::uint32_t>(8);
  ch.flags = cn.Field<std::uint32_t>(12);
  ch.rangeValid = (ch.flags & kCnRangeValid) != 0;
  ch.minimum = cn.Real(24);
  ch.maximum = cn.Real(32);
  ch.firstBit = bitOffset;
  ch.additionalByteOffset = static_cast<std::uint16_t>(std::min<std::uint32_t>(byteOffset, UINT16_MAX));
  ch.bitCount = static_cast<std::uint16_t>(std::min<std::uint32_t>(bitCount, UINT16_MAX));
  const bool master = ch.storedChannelType == kCnMaster || ch.storedChannelType == kCnVirtualMaster;
  ch.channelType = master ? kChannelTime : 0;

  std::string problem;
  if (cn.Link(4) != 0) {
    std::set<std::uint64_t> path;
    ch.conversion = ReadConversion(cn.Link(4), 0, path, problem);
    if (!blocks_.In().Limits().TakeSampleBytes(MemoryOf(ch.conversion))) {
      ch.conversion = Conversion{};
      problem = "the conversion tables of the channels take more memory than a file of this size may; this channel's "
                "physical values are its raw values";
    }
    if (!problem.empty()) ch.diagnostics.push_back({kStatusCcUnsupported, place, problem});
  }
  if (cn.Link(6) != 0) ch.conversion.unit = TextOr(cn.Link(6), ch.diagnostics, place, "unit");

  // The MDF 3 form of the data type, and how the values are delivered.
  std::uint16_t type = 0;
  bool decodable = true;
  std::string refusal;
  const bool real = bitCount == 16 || bitCount == 32 || bitCount == 64;
  switch (ch.storedDataType) {
    case kDtUnsignedLe: type = kUnsignedLittleEndian; break;
    case kDtUnsignedBe: type = kUnsignedBigEndian; break;
    case kDtSignedLe: type = kSignedLittleEndian; break;
    case kDtSignedBe: type = kSignedBigEndian; break;
    case kDtFloatLe: type = bitCount == 64 ? kDoubleLittleEndian : kFloatLittleEndian; decodable = real; break;
    case kDtFloatBe: type = bitCount == 64 ? kDoubleBigEndian : kFloatBigEndian; decodable = real; break;
    case kDtUtf8: type = kString; break;
    case kDtLatin1: case kDtUtf16Le: case kDtUtf16Be:
      type = kString;
      p.textFrom = ch.storedDataType;
      break;
    case kDtBytes: case kDtMimeSample: case kDtMimeStream: case kDtCanOpenDate: case kDtCanOpenTime: type = kByteArray; break;
    default:
      decodable = false;
      refusal = "data type " + std::to_string(ch.storedDataType) + " is not decoded";
  }
  if (!decodable && refusal.empty())
    refusal = "a floating-point value of " + std::to_string(bitCount) + " bits; only 16, 32 and 64 bits are decoded";
  ch.dataType = type;
  ch.bigEndian = type == kUnsignedBigEndian || type == kSignedBigEndian || type == kFloatBigEndian || type == kDoubleBigEndian;
  const bool integer = type == kUnsignedLittleEndian || type == kUnsignedBigEndian || type == kSignedLittleEndian || type == kSignedBigEndian;
  // Invalidation: a bit behind the data bytes, or every value (masters never have one).
  p.allInvalid = (ch.flags & kCnAllInvalid) != 0;
  if ((ch.flags & kCnInvalBitValid) && !master) {
    const std::uint32_t pos = cn.Field<std::uint32_t>(16);
    const std::uint64_t byte = std::uint64_t{g.recordSize - g.invalidationBytes} + pos / 8;
    if (pos / 8 >= g.invalidationBytes) {
      ch.diagnostics.push_back({kStatusCnDataTypeUnsupported, place, "the invalidation bit " + std::to_string(pos) +
                                                                        " lies past the group's invalidation bytes; it is not read"});
    } else {
      p.hasInvalidBit = true;
      p.invalidBit.dataType = kUnsignedLittleEndian;
      p.invalidBit.bitCount = 1;
      p.invalidBit.firstByte = static_cast<std::uint32_t>(byte);
      p.invalidBit.bitShift = pos % 8;
      p.invalidBit.byteCount = 1;
    }
  }
  switch (ch.storedChannelType) {
    case kCnFixed: case kCnMaster: case kCnSync: case kCnMaxLength: break;
    case kCnVirtualMaster: case kCnVirtualData:
      p.hasInvalidBit = false;
      p.source = ValueSource4::RecordIndex;
      // No bytes of the record: the values are the record indices.
      ch.firstBit = 0;
      ch.additionalByteOffset = 0;
      ch.bitCount = 0;
      ch.dataType = kUnsignedLittleEndian;
      ch.sampleType = SampleType::U64;
      ch.elementBytes = 8;
      return;
    case kCnVlsd:
      if (type != kString && type != kByteArray) {
        decodable = false;
        refusal = "numeric values of variable length are not read";
      } else if (bitCount == 0 || bitCount > 64) {
        decodable = false;
        refusal = "the offset field of " + std::to_string(bitCount) + " bits is not a 64-bit integer";
      }
      break;
    default: decodable = false; refusal = "channel type " + std::to_string(ch.storedChannelType) + " is not known"; break;
  }
  if (decodable && integer && bitCount > 64) { decodable = false; refusal = "an integer of " + std::to_string(bitCount) + " bits is wider than 64 bits"; }
  if (decodable && bitCount == 0) { decodable = false; refusal = "the channel has no bits"; }
  if (decodable && bitCount > UINT16_MAX) { decodable = false; refusal = "a value of " + std::to_string(bitCount) + " bits is too wide to read"; }
  const std::uint64_t endByte = byteOffset + (bitOffset + std::uint64_t{bitCount} + 7) / 8;
  if (decodable && endByte > g.recordSize) {
    decodable = false;
    refusal = "the value (bytes " + std::to_string(byteOffset) + " to " + std::to_string(endByte) + ") lies past the record of " +
              std::to_string(g.recordSize) + " bytes";
  }
  if (!decodable) {
    ch.diagnostics.push_back({kStatusCnDataTypeUnsupported, place, refusal});
    return;
  }
  MDFChannelBlock& b = p.decode;
  if (ch.storedChannelType == kCnVlsd) {
    // The record holds the value's offset in the signal data; the values have their own lengths.
    b.dataType = kUnsignedLittleEndian;
    b.bitCount = static_cast<std::uint16_t>(bitCount);
    b.firstByte = byteOffset;
    b.bitShift = bitOffset & 7u;
    b.byteCount = static_cast<std::uint16_t>((bitCount + 7u) / 8u);
    p.source = ValueSource4::SignalData;
    ch.sampleType = type == kString ? SampleType::String : SampleType::Bytes;
    ch.elementBytes = 0;
    const std::uint64_t data = cn.Link(5);
    if (data != 0 && blocks_.IsKind(data, "CG")) {
      vlsdLinks_.push_back({c_.groups.size() - 1, k, data});
      return;
    }
    std::string broken;
    ListFragments(blocks_, data, "SD", p.signal, broken);
    if (!broken.empty()) ch.diagnostics.push_back({kStatusDataBroken, place, "the signal data: " + broken});
    return;
  }
  b.dataType = type;
  if ((type == kFloatLittleEndian || type == kFloatBigEndian) && bitCount == 16) {
    // Half precision (4.2): its 16 bits are taken as an integer and widened to a float.
    b.dataType = type == kFloatBigEndian ? kUnsignedBigEndian : kUnsignedLittleEndian;
    p.half = true;
  }
  b.bitCount = static_cast<std::uint16_t>(bitCount);
  b.firstByte = byteOffset;
  b.bitShift = bitOffset & 7u;
  b.byteCount = static_cast<std::uint16_t>((bitCount + 7u) / 8u);
  if (p.textFrom) {
    b.dataType = kByteArray;
    p.fieldBytes = (bitCount + 7u) / 8u;
    ch.sampleType = SampleType::String;
    ch.elementBytes = std::max<std::uint32_t>(Utf8Room(p.textFrom, p.fieldBytes), 1);
    return;
  }
  if (type == kString) ch.sampleType = SampleType::String;
  else if (type == kByteArray) ch.sampleType = SampleType::Bytes;
  else if (integer) {
    const bool s = type == kSignedLittleEndian || type == kSignedBigEndian;
    ch.sampleType = bitCount <= 8 ? (s ? SampleType::I8 : SampleType::U8) : bitCount <= 16 ? (s ? SampleType::I16 : SampleType::U16)
                  : bitCount <= 32 ? (s ? SampleType::I32 : SampleType::U32) : (s ? SampleType::I64 : SampleType::U64);
  } else ch.sampleType = bitCount == 64 ? SampleType::F64 : SampleType::F32;
  const std::size_t numeric = SampleTypeBytes(ch.sampleType);
  ch.elementBytes = numeric ? static_cast<std::uint32_t>(numeric) : (bitCount + 7u) / 8u;
}

Conversion Builder::ReadConversion(std::uint64_t link, int depth, std::set<std::uint64_t>& path, std::string& problem) {
  using namespace layout;
  if (auto known = conversions_.find(link); known != conversions_.end()) {
    problem = known->second.second;
    return known->second.first;
  }
  Conversion c;
  if (depth > kMostConversionDepth || !path.insert(link).second) {
    problem = "the conversion " + At(link) + " refers back to itself or nests too deep";
    return c;
  }
  Block4 cc;
  if (!blocks_.Read(link, {"CC"}, cc)) {
    problem = "the conversion cannot be read: " + blocks_.Problem();
    path.erase(link);
    return c;
  }
  if (!cc.badLinks.empty()) problem = cc.badLinks;
  c.present = true;
  std::vector<Diagnostic> ignored;
  c.name = TextOr(cc.Link(0), ignored, {}, "conversion name");
  c.unit = TextOr(cc.Link(1), ignored, {}, "conversion unit");
  c.comment = TextOr(cc.Link(2), ignored, {}, "conversion comment");
  if (!ignored.empty()) problem = ignored.front().message;
  const std::uint8_t kind = cc.Field<std::uint8_t>(0);
  const std::uint16_t flags = cc.Field<std::uint16_t>(2);
  const std::size_t refCount = std::min<std::size_t>(cc.Field<std::uint16_t>(4), cc.links.size() > 4 ? cc.links.size() - 4 : 0);
  std::size_t valCount = cc.Field<std::uint16_t>(6);
  if (kCcData + 8 * valCount > cc.data.size()) {
    problem = "the conversion " + At(link) + " declares " + std::to_string(valCount) + " values but holds fewer";
    valCount = cc.data.size() > kCcData ? (cc.data.size() - kCcData) / 8 : 0;
  }
  c.rangeValid = (flags & kCcRangeValid) != 0;
  c.minimum = cc.Real(8);
  c.maximum = cc.Real(16);
  auto val = [&](std::size_t i) { return cc.Real(kCcData + 8 * i); };
  // A reference: a text (NIL: empty), or a nested conversion (its index in c.nested).
  auto ref = [&](std::size_t i, std::string& text, std::int32_t& nested) {
    const std::uint64_t r = i < refCount ? cc.links[4 + i] : 0;
    text.clear();
    nested = -1;
    if (r == 0) return;
    if (blocks_.IsKind(r, "CC")) {
      std::string inner;
      Conversion n = ReadConversion(r, depth + 1, path, inner);
      if (!inner.empty() && problem.empty()) problem = inner;
      nested = static_cast<std::int32_t>(c.nested.size());
      c.nested.push_back(std::move(n));
      return;
    }
    if (!blocks_.Text(r, text) && problem.empty()) problem = "a conversion text cannot be read: " + blocks_.Problem();
  };
  auto need = [&](bool ok, const char* what) {
    if (!ok && problem.empty())
      problem = "the conversion " + At(link) + " of type " + std::to_string(kind) + " has " + std::to_string(valCount) +
                " values and " + std::to_string(refCount) + " references; " + what;
    return ok;
  };
  std::int32_t unused = -1;
  switch (kind) {
    case kCcIdentity: c.type = kConvIdentity; break;
    case kCcLinear:
      c.type = kConvLinear;
      if (need(valCount >= 2, "a linear one needs 2 values")) c.parameters = {val(0), val(1)};
      break;
    case kCcRational:
      c.type = kConvRational;
      if (need(valCount >= 6, "a rational one needs 6 values"))
        for (std::size_t i = 0; i < 6; ++i) c.parameters.push_back(val(i));
      break;
    case kCcAlgebraic:
      c.type = kConvFormula;
      if (need(refCount >= 1, "an algebraic one needs its formula")) ref(0, c.formula, unused);
      break;
    case kCcTableInterpolated:
    case kCcTable:
      c.type = kind == kCcTable ? static_cast<std::uint16_t>(mesquon::ConversionType::TableNearest) : static_cast<std::uint16_t>(kConvTableInterpolated);
      need(valCount % 2 == 0, "a table needs pairs of values");
      for (std::size_t i = 0; i + 1 < valCount; i += 2) c.table.push_back({val(i), val(i + 1)});
      break;
    case kCcRangeToValue:
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::RangeToValue);
      need(valCount % 3 == 1, "ranges need three values each and a default");
      for (std::size_t i = 0; i + 2 < valCount; i += 3) c.valueRanges.push_back({val(i), val(i + 1), val(i + 2)});
      c.hasDefault = valCount % 3 == 1;
      if (c.hasDefault) c.defaultValue = val(valCount - 1);
      break;
    case kCcValueToText: {
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::ValueToText);
      need(refCount == valCount + 1, "a value-to-text table needs one more reference than values");
      for (std::size_t i = 0; i < valCount; ++i) {
        TextTableEntry& e = c.texts.emplace_back();
        e.raw = val(i);
        ref(i, e.text, e.nested);
      }
      c.hasDefault = true;
      ref(valCount, c.defaultText, c.defaultNested);
      break;
    }
    case kCcRangeToText: {
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::RangeToText);
      need(valCount % 2 == 0 && refCount == valCount / 2 + 1, "a range-to-text table needs a reference per range and a default");
      for (std::size_t i = 0; i + 1 < valCount; i += 2) {
        TextRangeEntry& e = c.ranges.emplace_back();
        e.lower = val(i);
        e.upper = val(i + 1);
        ref(i / 2, e.text, e.nested);
      }
      c.hasDefault = true;
      ref(valCount / 2, c.defaultText, c.defaultNested);
      break;
    }
    case kCcTextToValue: {
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::TextToValue);
      need(valCount == refCount + 1, "a text-to-value table needs one more value than references");
      for (std::size_t i = 0; i < refCount && i < valCount; ++i) {
        TextTableEntry& e = c.texts.emplace_back();
        e.raw = val(i);
        ref(i, e.text, unused);
      }
      c.hasDefault = valCount > refCount;
      if (c.hasDefault) c.defaultValue = val(refCount);
      break;
    }
    case kCcTextToText: {
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::TextToText);
      need(refCount % 2 == 1, "a text-to-text table needs pairs of references and a default");
      for (std::size_t i = 0; i + 1 < refCount; i += 2) {
        TextMapEntry& e = c.textMap.emplace_back();
        ref(i, e.input, unused);
        ref(i + 1, e.output, unused);
      }
      const std::uint64_t fallback = refCount % 2 == 1 ? cc.links[4 + refCount - 1] : 0;
      c.hasDefault = fallback != 0;
      if (c.hasDefault) ref(refCount - 1, c.defaultText, unused);
      break;
    }
    case kCcBitfieldText: {
      c.type = static_cast<std::uint16_t>(mesquon::ConversionType::BitfieldText);
      need(refCount == valCount, "a bit-field table needs a reference per mask");
      for (std::size_t i = 0; i < valCount; ++i) {
        BitfieldEntry& e = c.bitfields.emplace_back();
        e.mask = cc.UInt(kCcData + 8 * i, 8);
        std::string text;
        ref(i, text, e.nested);
      }
      break;
    }
    default:
      c.type = static_cast<std::uint16_t>(1000 + kind);
      if (problem.empty()) problem = "conversion type " + std::to_string(kind) + " is not known; physical values are the raw values";
  }
  path.erase(link);
  if (depth == 0) conversions_.emplace(link, std::make_pair(c, problem));
  return c;
}

}  // namespace

bool IsMdf4(BlockReader& in) {
  unsigned char id[kIdBlockSize];
  if (in.ReadAvailable(0, id, sizeof id) < sizeof id) return false;
  const bool named = std::memcmp(id, "MDF     ", 8) == 0 || std::memcmp(id, "UnFinMF ", 8) == 0;
  return named && Get<std::uint16_t>(id + kIdVersionOffset) >= kFirstVersion;
}

std::int32_t BuildCatalog4(BlockReader& in, Catalog& catalog, std::vector<Group4Plan>& plans,
                           std::vector<std::uint64_t>& attachments, std::string& why) {
  Builder b(in, catalog, plans, attachments);
  return b.Run(why);
}

}  // namespace mesquon
