// The read driver of the host contract: the block tree in its passes, the first failure in
// pass order reported, the channel mapping into the exchange structure, then the records.
#include "ReadMeasurementFile.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "BlockLayouts.h"
#include "BlockReader.h"
#include "BlockTree.h"
#include "ChannelDecoder.h"
#include "HostElementType.h"
#include "RangeDecode.h"
#include "RecordSources.h"
#include "SampleStorage.h"
#include "UnsortedPass.h"
#include "qxfw/BstrArena.h"

namespace mesquon {

namespace {

// Records of one channel group of an unsorted data group decoded together.
constexpr std::size_t kBatchBytes = 128u << 10;
constexpr std::uint64_t kMaxSamples = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

qxfw::WString Location(const char16_t* format, int a, int b = 0, int c = 0) {
  qxfw::WString s;
  s.Format(format, a, b, c);
  return s;
}
qxfw::WString AtDg(std::size_t d) { return Location(u"DG %d", static_cast<int>(d)); }
qxfw::WString AtCg(std::size_t j, std::size_t d) { return Location(u"CG %d, DG %d", static_cast<int>(j), static_cast<int>(d)); }
qxfw::WString AtCn(std::size_t k, std::size_t j, std::size_t d) {
  return Location(u"CN %d, CG %d, DG %d", static_cast<int>(k), static_cast<int>(j), static_cast<int>(d));
}

// Display name kept in the comment of CN blocks without a display-name link:
// "$Displayname:", the name, and a closing "$".
void SplitDisplayName(qxfw::WString& comment, qxfw::WString& displayName) {
  static constexpr std::u16string_view kTag = u"$Displayname:";
  displayName = qxfw::WString();
  if (comment.IsEmpty()) return;
  const int p = comment.Find(kTag);
  if (p < 0) return;
  const int q = comment.Find(u'$', p + 1);
  if (q >= 0) {
    displayName = comment.Mid(p, q - p).Mid(static_cast<int>(kTag.size()));
    displayName.Trim();
    comment.Delete(p, q - p + 1);
  }
  comment.Trim();
}

void SplitGroupComment(const qxfw::WString& comment, MDFTimeVector& tv) {
  if (comment.IsEmpty()) {
    tv.groupCommentPart1 = qxfw::WString();
    tv.groupCommentPart2 = qxfw::WString();
    return;
  }
  const int p = comment.Find(u"\\\\");
  if (p >= 0) {
    tv.groupCommentPart1 = comment.Left(p);
    tv.groupCommentPart2 = comment.Mid(p + 2);
  }
}

void MapSignal(const MDFChannelBlock& cn, MDFSignal& s) {
  s.name = cn.shortName;
  s.description = cn.description;
  s.longName = cn.longName;
  s.comment = cn.comment;
  if (cn.blockSize == layout::cn::kSizeV3) {
    s.displayName = cn.displayName;
  } else if (cn.blockSize == layout::cn::kSizeV2 || cn.blockSize == layout::cn::kSizeBase) {
    SplitDisplayName(s.comment, s.displayName);
  }
  s.unit = cn.conversionBlock.unit;
  s.sampleRate = cn.sampleRate;
  s.bitCount = cn.bitCount;
  s.rangeValid = cn.conversionBlock.rangeValid;
  s.minValue = cn.conversionBlock.minValue;
  s.maxValue = cn.conversionBlock.maxValue;
}

void MapTimeVector(const MDFChannelBlock& cn, MDFTimeVector& tv) {
  tv.bitCount = cn.bitCount;
  tv.unit = cn.conversionBlock.unit;
  tv.comment = cn.comment;
  tv.sampleRate = cn.sampleRate;
}

// The exchange structure carries these conversion kinds; any other type is refused (2307).
bool MapConversion(const MDFConversionBlock& cc, MDFChannelRecord& rec) {
  using namespace layout;
  rec.rangeValid = cc.rangeValid != 0;
  rec.minValue = cc.minValue;
  rec.maxValue = cc.maxValue;
  auto parameters = [&](std::size_t n) {
    for (std::size_t i = 0; i < n && i < cc.parameters.size(); ++i) rec.parameters[i] = cc.parameters[i];
  };
  switch (cc.conversionType) {
    case kConvLinear: rec.conversionKind = Linear; parameters(2); return true;
    case kConvRational: rec.conversionKind = Rational; parameters(6); return true;
    case kConvFormula: rec.conversionKind = Formula; rec.formula = cc.formula; return true;
    case kConvTableInterpolated:
    case kConvTableNoInterpolation: {
      rec.conversionKind = cc.conversionType == kConvTableInterpolated ? TableInterpolated : TableNoInterpolation;
      rec.AllocateTable(static_cast<std::int32_t>(cc.points.size()));
      for (std::size_t i = 0; i < cc.points.size(); ++i) rec.TablePoints()[i] = {cc.points[i].raw, cc.points[i].phys};
      return true;
    }
    case kConvTextTable: {
      rec.conversionKind = TextTable;
      rec.AllocateTable(static_cast<std::int32_t>(cc.texts.size()));
      for (std::size_t i = 0; i < cc.texts.size(); ++i) {
        rec.TextTableEntries()[i].raw = cc.texts[i].raw;
        rec.TextTableEntries()[i].text = cc.texts[i].text;
      }
      return true;
    }
    case kConvTextRange: {
      rec.conversionKind = TextRangeTable;
      rec.AllocateTable(static_cast<std::int32_t>(cc.ranges.size()));
      for (std::size_t i = 0; i < cc.ranges.size(); ++i) {
        MDFTextRangeEntry& e = rec.TextRangeEntries()[i];
        e.lower = cc.ranges[i].lower;
        e.upper = cc.ranges[i].upper;
        e.text = cc.ranges[i].text;
      }
      return true;
    }
    case kConvIdentity: rec.conversionKind = Identity; return true;
    default: rec.conversionKind = Unsupported; return false;
  }
}

// The contract refuses integer channels of the plain types over 32 bits and reals over 64.
std::int32_t WidthRefusal(const MDFChannelBlock& cn) {
  using namespace layout;
  if (cn.bitCount > 32 && (cn.dataType == kUnsigned || cn.dataType == kSigned)) return kStatusCnIntegerTooWide;
  if (cn.bitCount > 64 && (cn.dataType == kFloat || cn.dataType == kDouble)) return kStatusCnFloatTooWide;
  return kStatusOk;
}

std::uint64_t IdBytes(const MDFDataGroupBlock& dg) { return dg.recordIdCount == 2 ? 2 : dg.recordIdCount; }

// How many records of a channel group the file can hold after its data link: a last record cut
// short counts as one. Records of no bytes take no room: only the sample budget bounds them.
std::uint64_t RecordsHeld(const MDFDataGroupBlock& dg, const MDFChannelGroupBlock& cg, std::uint64_t fileSize) {
  const std::uint64_t available = fileSize > dg.dataRecords ? fileSize - dg.dataRecords : 0;
  const std::uint64_t held = RecordsSectionHolds(available, cg.recordSize + IdBytes(dg), cg.recordCount);
  return std::min<std::uint64_t>({held, cg.recordCount, kMaxSamples});
}

// The sample bytes a channel's storage takes per record; a text sample is a BSTR of its own
// (length, UTF-16 text, terminator, heap overhead).
std::uint64_t SampleBytesPerRecord(const MDFChannelBlock& cn, std::uint32_t recordSize) {
  const VARTYPE vt = ElementTypeFor(cn.dataType, cn.bitCount);
  std::uint64_t bytes = ElementBytes(vt);
  if (vt == VT_BSTR) bytes += 2u * std::min<std::uint64_t>(cn.byteCount, recordSize) + 32;
  return bytes;
}

MDFSampleArray& SamplesOf(QXTStructMDFData& data, const MDFChannelBlock& cn) {
  return cn.channelType == layout::kChannelData ? data.signals[cn.signalIndex].samples
                                                : data.timeVectors[cn.timeVectorIndex].samples;
}

std::vector<ChannelDecoder> DecodersOf(QXTStructMDFData& data, const MDFChannelGroupBlock& cg, qxfw::BstrArena& texts) {
  std::vector<ChannelDecoder> decoders;
  for (const MDFChannelBlock& cn : cg.channels) {
    MDFSampleArray& samples = SamplesOf(data, cn);
    if (samples.sampleCount <= 0) continue;
    const VARTYPE vt = ElementTypeFor(cn.dataType, cn.bitCount);
    const std::size_t n = static_cast<std::size_t>(samples.sampleCount);
    const ChannelDecoder d = vt == VT_BSTR
        ? ChannelDecoder::ForHostText(cn, cg.recordSize, qxfw::VariantByRef(samples.value), n, texts)
        : ChannelDecoder::For(cn, cg.recordSize, SampleTypeOfElement(vt), qxfw::VariantByRef(samples.value), n);
    if (d.kind != ChannelDecoder::Kind::None) decoders.push_back(d);
  }
  return decoders;
}

// A sorted data group: its one channel group's records, as many as the file holds. Failure
// flag: fewer records than declared (the ones there are decoded), or the record budget spent.
// Large data is decoded in ranges on several threads (SharedDecoder).
bool DecodeSorted(BlockReader& in, SharedDecoder& shared, QXTStructMDFData& data, const MDFDataGroupBlock& dg,
                  std::uint64_t held, qxfw::BstrArena& texts) {
  const MDFChannelGroupBlock& cg = dg.channelGroups.front();
  const std::vector<ChannelDecoder> decoders = DecodersOf(data, cg, texts);
  if (!decoders.empty() && held > 0) {
    constexpr auto kCut = SortedChunks::CutRecord::FromPrevious;
    const std::optional<RangeDecoded> ranges = shared.Decode(in, decoders, dg.dataRecords, cg.recordSize, 0, held, 0, kCut);
    const RangeDecoded stop = ranges ? *ranges : DecodeRange(in, decoders, dg.dataRecords, cg.recordSize, 0, held, 0, kCut);
    // Records that were not read (the budget spent, or the file shorter than when it was
    // measured) are zero, and the read fails there.
    if (stop.records < held) {
      for (const ChannelDecoder& d : decoders) d.ZeroFrom(static_cast<std::size_t>(stop.records));
      return in.Fail(stop.status ? stop.status : kStatusUnknownRecordId);
    }
  }
  return held < cg.recordCount ? in.Fail(kStatusUnknownRecordId) : false;
}

// An unsorted data group: every channel group's records in one pass. Samples past the records
// found stay zero, whether the group succeeds or fails.
bool DecodeUnsorted(BlockReader& in, QXTStructMDFData& data, const MDFDataGroupBlock& dg,
                    const std::vector<std::uint64_t>& held, qxfw::BstrArena& texts) {
  const std::size_t m = dg.channelGroups.size();
  std::vector<std::vector<ChannelDecoder>> decoders(m);
  std::vector<UnsortedGroup> groups(m);
  for (std::size_t g = 0; g < m; ++g) {
    const MDFChannelGroupBlock& cg = dg.channelGroups[g];
    decoders[g] = DecodersOf(data, cg, texts);
    groups[g] = {cg.recordId, cg.recordSize, held[g], !decoders[g].empty()};
  }
  const UnsortedPassEnd end = DecodeUnsortedSection(in, dg.dataRecords, dg.recordIdCount, groups, decoders, kBatchBytes);
  bool failed = end.status != 0;
  for (std::size_t g = 0; g < m; ++g) {
    for (const ChannelDecoder& d : decoders[g]) d.ZeroFrom(end.taken[g]);
    if (held[g] < dg.channelGroups[g].recordCount) failed = true;
  }
  return failed ? in.Fail(kStatusUnknownRecordId) : false;
}

// The first failure of the block passes, in the order the passes met them: DG, CG, CN.
struct PassFailure {
  std::int32_t code = kStatusOk;
  qxfw::WString where;
};

PassFailure FirstBlockFailure(const BlockTree& tree) {
  for (std::size_t d = 0; d < tree.dataGroups.size(); ++d)
    if (tree.dataGroups[d].readStatus) return {tree.dataGroups[d].readStatus, AtDg(d)};
  for (std::size_t d = 0; d < tree.dataGroups.size(); ++d) {
    const auto& cgs = tree.dataGroups[d].channelGroups;
    for (std::size_t j = 0; j < cgs.size(); ++j)
      if (cgs[j].readStatus) return {cgs[j].readStatus, AtCg(j, d)};
  }
  for (std::size_t d = 0; d < tree.dataGroups.size(); ++d) {
    const auto& cgs = tree.dataGroups[d].channelGroups;
    for (std::size_t j = 0; j < cgs.size(); ++j)
      for (std::size_t k = 0; k < cgs[j].channels.size(); ++k) {
        const MDFChannelBlock& cn = cgs[j].channels[k];
        // The block's own fields are judged before its texts are followed.
        if (cn.readStatus == kStatusNotCn) return {cn.readStatus, AtCn(k, j, d)};
        if (const std::int32_t refusal = WidthRefusal(cn)) return {refusal, AtCn(k, j, d)};
        if (cn.readStatus) return {cn.readStatus, AtCn(k, j, d)};
      }
  }
  return {};
}

}  // namespace

int ReadMeasurementFile(const qxfw::WString& path, QXTStructMDFData& data, QXTStructMDFError& error) {
  error.path = path;
  error.code = kStatusOk;
  auto fail = [&](std::int32_t code, const qxfw::WString& message) {
    error.code = code;
    error.message = message;
    return 1;
  };

  BlockReader in;
  if (!in.Open(path)) return fail(kStatusFileOpenFailed, {});
  struct Closer {
    BlockReader& in;
    ~Closer() { in.Close(); }
  } closer{in};

  BlockTree tree;
  const std::int32_t fileStatus = ReadBlockTree(in, tree);
  if (fileStatus == kStatusNotMdf) return fail(fileStatus, {});
  const std::uint16_t v = tree.id.version;
  data.versionMajor = static_cast<std::int8_t>(v / 100);
  data.versionMinor = static_cast<std::int8_t>((v - 100 * (v / 100)) / 10);
  if (fileStatus) return fail(fileStatus, {});

  if (tree.chainShort) {
    const int declared = tree.header.dataGroupCount;
    error.code = kStatusDgChainShort;
    error.message.Format(u"Number Of DG present in File:%d ; Number of DG read successfully: %d", declared,
                         static_cast<int>(tree.dataGroups.size()));
  }
  if (const PassFailure f = FirstBlockFailure(tree); f.code) return fail(f.code, f.where);

  std::int32_t s = 0, t = 0, c = 0;
  for (const MDFDataGroupBlock& dg : tree.dataGroups)
    for (const MDFChannelGroupBlock& cg : dg.channelGroups) {
      s += cg.dataChannelCount;
      t += cg.timeChannelCount;
      c += static_cast<std::int32_t>(cg.channels.size());
    }
  data.AllocateArrays(s, t, c);
  // Declared after the arrays: on every way out it zero-fills what no decoder completed.
  SampleStorage storage;
  // Text samples: BSTRs made many at a time.
  qxfw::BstrArena texts;

  // Records each channel group gets: as many as the file holds, and no more than the samples
  // of the whole read may take. A data group beyond either fails when its records are read.
  std::vector<std::vector<std::uint64_t>> held(tree.dataGroups.size());
  std::vector<bool> overBudget(tree.dataGroups.size(), false);
  for (std::size_t d = 0; d < tree.dataGroups.size(); ++d) {
    const MDFDataGroupBlock& dg = tree.dataGroups[d];
    const bool decoded = dg.recordIdCount <= 2;
    for (const MDFChannelGroupBlock& cg : dg.channelGroups) {
      std::uint64_t records = decoded ? RecordsHeld(dg, cg, in.FileSize()) : std::min<std::uint64_t>(cg.recordCount, kMaxSamples);
      std::uint64_t perRecord = 0;
      for (const MDFChannelBlock& cn : cg.channels) perRecord += SampleBytesPerRecord(cn, cg.recordSize);
      if (!in.Limits().TakeSampleBytes(records * perRecord)) {
        overBudget[d] = true;
        records = 0;
      }
      held[d].push_back(records);
    }
  }

  // Channels, mapping pass.
  s = t = c = 0;
  std::int32_t g = 0;
  for (std::size_t d = 0; d < tree.dataGroups.size(); ++d) {
    MDFDataGroupBlock& dg = tree.dataGroups[d];
    for (std::size_t j = 0; j < dg.channelGroups.size(); ++j, ++g) {
      MDFChannelGroupBlock& cg = dg.channelGroups[j];
      const auto records = static_cast<std::int32_t>(overBudget[d] ? 0 : held[d][j]);
      // The group's time vector: its first time channel, numbered as the mapping will number it.
      std::int32_t groupTime = -1;
      for (std::int32_t k = 0, tk = t; k < static_cast<std::int32_t>(cg.channels.size()); ++k) {
        if (cg.channels[k].channelType == layout::kChannelData) continue;
        if (cg.channels[k].channelType == layout::kChannelTime) {
          groupTime = tk;
          break;
        }
        ++tk;
      }
      for (std::size_t k = 0; k < cg.channels.size(); ++k, ++c) {
        MDFChannelBlock& cn = cg.channels[k];
        MDFChannelRecord& rec = data.channels[c];
        if (cn.conversionStatus == kStatusNotCc) {
          rec.conversionKind = Identity;
        } else if (cn.conversionStatus) {
          return fail(cn.conversionStatus, AtCn(k, j, d));
        } else if (!MapConversion(cn.conversionBlock, rec)) {
          return fail(kStatusCcUnsupported, AtCn(k, j, d));
        }
        const VARTYPE element = ElementTypeFor(cn.dataType, cn.bitCount);
        if (cn.channelType == layout::kChannelData) {
          cn.signalIndex = s;
          cn.timeVectorIndex = 0;
          MDFSignal& sig = data.signals[s];
          if (element != VT_EMPTY) storage.Allocate(sig.samples, records, element, static_cast<std::size_t>(g));
          MapSignal(cn, sig);
          sig.timeVectorIndex = groupTime;
          sig.channelIndex = c;
          ++s;
        } else {
          // Channel types other than 0 and 1 do not occur in MDF 3 files; any that does is
          // kept as a time vector of its own, so no decoder writes into another's samples.
          cn.signalIndex = 0;
          cn.timeVectorIndex = t;
          MDFTimeVector& tv = data.timeVectors[t];
          if (element != VT_EMPTY) storage.Allocate(tv.samples, records, element, static_cast<std::size_t>(g));
          MapTimeVector(cn, tv);
          tv.channelIndex = c;
          // Every copy of the group's comment is charged to the read's texts.
          if (!in.Limits().TakeTextBytes(static_cast<std::uint64_t>(cg.comment.GetLength())))
            return fail(kStatusCgCommentNotTx, AtCg(j, d));
          SplitGroupComment(cg.comment, tv);
          ++t;
        }
      }
    }
  }

  storage.Prepare();

  // Records.
  std::size_t firstGroup = 0;
  SharedDecoder shared(path);
  for (std::size_t i = 0; i < tree.dataGroups.size(); ++i) {
    const MDFDataGroupBlock& dg = tree.dataGroups[i];
    const std::size_t groups = dg.channelGroups.size();
    bool failed = false;
    if (overBudget[i]) {
      failed = in.Fail(kStatusUnknownRecordId);
    } else if (dg.recordIdCount == 0) {
      if (groups) {
        failed = DecodeSorted(in, shared, data, dg, held[i].front(), texts);
        storage.MarkDecoded(firstGroup);
      }
    } else if (dg.recordIdCount <= 2) {
      // A data group without channel groups has nothing to decode.
      if (groups) failed = DecodeUnsorted(in, data, dg, held[i], texts);
      for (std::size_t j = 0; j < groups; ++j) storage.MarkDecoded(firstGroup + j);
    }
    firstGroup += groups;
    if (failed) return fail(in.Status(), AtDg(i));
  }

  data.date = tree.header.date;
  data.time = tree.header.time;
  data.author = tree.header.author;
  data.organization = tree.header.organization;
  data.project = tree.header.project;
  data.subject = tree.header.subject;
  data.fileComment = tree.header.fileComment != 0 ? tree.fileComment.text : qxfw::WString();
  data.programData = tree.header.programBlock != 0 ? tree.program.text : qxfw::WString();
  return 0;
}

}  // namespace mesquon
