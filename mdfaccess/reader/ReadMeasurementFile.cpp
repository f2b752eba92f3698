// The read driver: the block tree in fixed passes, the channel mapping, then the records.
#include "ReadMeasurementFile.h"

#include <vector>

#include "BlockLayouts.h"
#include "ElementType.h"
#include "LibraryState.h"
#include "MDFDataGroupBlock.h"
#include "MDFHeaderBlock.h"
#include "MDFIdBlock.h"
#include "MDFTextBlock.h"
#include "ReadLimits.h"
#include "SampleBudget.h"
#include "SampleStorage.h"

namespace mesquon {

namespace {

// Closes readFile on every way out of the driver, exceptions of the file layer included.
struct ReadFileCloser {
  // This runs on the successful return as well as on every failure and exception after the open,
  // so readFile is aborted however the driver ends.
  ~ReadFileCloser() { readFile.Abort(); }
};

// b and c default to 0, so one-index texts such as "DG %d" use the same helper as "CN %d, CG %d,
// DG %d".
qxfw::WString Location(const char16_t* format, int a, int b = 0, int c = 0) {
  qxfw::WString s;
  s.Format(format, a, b, c);
  return s;
}

// Display name kept in the comment of CN blocks without a display-name link:
// "$Displayname:", the name, and a closing "$".
void SplitDisplayName(qxfw::WString& comment, qxfw::WString& displayName) {
  // The tag is 13 characters long, so Mid(kTag.size()) below drops exactly the tag from the taken
  // text.
  static constexpr std::u16string_view kTag = u"$Displayname:";
  displayName = qxfw::WString();
  if (comment.IsEmpty()) return;
  const int p = comment.Find(kTag);
  if (p < 0) return;
  // The search starts at p + 1, so the tag's own leading '$' is not taken as the closing one.
  const int q = comment.Find(u'$', p + 1);
  // Example: "Speed $Displayname: RPM$ raw" gives "RPM" as the display name and "Speed  raw" as
  // the comment. Without a closing '$', the display name stays empty and the comment keeps the tag
  // and is only trimmed.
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
  // The literal is two backslash characters. "a\\b" splits into "a" and "b"; the +2 skips both
  // separators.
  const int p = comment.Find(u"\\\\");
  // Without the separator, neither part is written here.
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
  // Only the V3 block size carries a display name of its own. V2 and base blocks take it out of
  // the comment, and any other size leaves displayName untouched.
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

}  // namespace

int ReadMeasurementFile(const qxfw::WString& path, QXTStructMDFData& data, QXTStructMDFError& error) {
  error.path = path;
  error.code = kStatusOk;
  FillPowersOfTwo();

  // fail reports lastStatus, so every driver check sets lastStatus before calling it. The block
  // readers set it themselves.
  auto fail = [&](const qxfw::WString& message) {
    error.code = lastStatus;
    error.message = message;
    return 1;
  };

  // This returns before the closer exists, so a file that never opened is not aborted.
  if (!readFile.Open(path, qxfw::File::modeRead)) {
    error.code = kStatusFileOpenFailed;
    error.message = qxfw::WString();
    return 1;
  }
  ReadFileCloser closer;
  ReadLimits& limits = ReadLimits::Current();
  limits.Reset(readFile.GetLength());

  MDFIdBlock id;
  if (id.Read()) return fail({});
  const std::uint16_t v = id.version;
  // Example: 330 gives 3.3 and 320 gives 3.2; the units digit of the version is dropped.
  data.versionMajor = static_cast<std::int8_t>(v / 100);
  data.versionMinor = static_cast<std::int8_t>((v - 100 * (v / 100)) / 10);

  MDFHeaderBlock hd;
  if (hd.Read()) return fail({});
  MDFTextBlock fileComment, program;
  // A link of 0 means no block, and the text object stays default.
  if (hd.fileComment != 0 && fileComment.ReadText(hd.fileComment)) return fail({});
  if (hd.programBlock != 0 && program.ReadProgramBlock(hd.programBlock)) return fail({});

  // Data groups: the chain, as far as the header declares it.
  std::vector<MDFDataGroupBlock> groups;
  const int declared = hd.dataGroupCount;
  std::uint32_t link = hd.firstDataGroup;
  // The header's count bounds the walk even when the chain goes on. Each block is first charged to
  // the limits at its short size, and a refused charge ends the read.
  for (int i = 0; i < declared; ++i) {
    groups.emplace_back();
    MDFDataGroupBlock& dg = groups.back();
    if (!limits.TakeBlock(layout::dg::kSizeShort)) {
      lastStatus = kStatusNotDg;
      return fail(Location(u"DG %d", i));
    }
    if (dg.Read(link)) return fail(Location(u"DG %d", i));
    link = dg.nextDataGroup;
    if (dg.nextDataGroup == 0) {
      // A chain that ends early is not a failure: the groups read are kept, and error.code stays
      // at kStatusDgChainShort on the return of 0 below.
      if (i < declared - 1) {
        lastStatus = kStatusDgChainShort;
        error.code = kStatusDgChainShort;
        error.message.Format(u"Number Of DG present in File:%d ; Number of DG read successfully: %d", declared, i + 1);
      }
      break;
    }
  }

  // Channel groups.
  for (std::size_t d = 0; d < groups.size(); ++d) {
    MDFDataGroupBlock& dg = groups[d];
    std::uint32_t cgLink = dg.firstChannelGroup;
    for (int j = 0; j < dg.channelGroupCount; ++j) {
      dg.channelGroups.emplace_back();
      MDFChannelGroupBlock& cg = dg.channelGroups.back();
      if (!limits.TakeBlock(layout::cg::kSize)) {
        lastStatus = kStatusNotCg;
        return fail(Location(u"CG %d, DG %d", j, static_cast<int>(d)));
      }
      if (cg.Read(cgLink)) return fail(Location(u"CG %d, DG %d", j, static_cast<int>(d)));
      cgLink = cg.nextChannelGroup;
    }
  }

  // Channels, counting pass.
  std::int32_t s = 0, t = 0, c = 0;
  for (std::size_t d = 0; d < groups.size(); ++d) {
    for (std::size_t j = 0; j < groups[d].channelGroups.size(); ++j) {
      MDFChannelGroupBlock& cg = groups[d].channelGroups[j];
      std::uint32_t cnLink = cg.firstChannel;
      for (int k = 0; k < cg.channelCount; ++k) {
        cg.channels.emplace_back();
        MDFChannelBlock& cn = cg.channels.back();
        auto where = [&] { return Location(u"CN %d, CG %d, DG %d", k, static_cast<int>(j), static_cast<int>(d)); };
        if (!limits.TakeBlock(layout::cn::kSizeBase)) {
          lastStatus = kStatusNotCn;
          return fail(where());
        }
        if (cn.Read(cnLink)) return fail(where());
        cnLink = cn.nextChannel;
        // Every channel type other than kChannelData is counted as a time channel, the same split
        // the mapping pass makes.
        if (cn.channelType == layout::kChannelData) {
          ++s;
          ++cg.dataChannelCount;
        } else {
          ++t;
          ++cg.timeChannelCount;
        }
        ++c;
      }
    }
  }

  // Nothing is allocated for records that the file cannot hold.
  for (std::size_t d = 0; d < groups.size(); ++d) {
    // Every data group is checked against the file size before AllocateArrays, so declared record
    // counts the file cannot hold never size an allocation.
    if (!GroupFitsFile(groups[d], limits.FileSize())) {
      lastStatus = kStatusUnknownRecordId;
      return fail(Location(u"DG %d", static_cast<int>(d)));
    }
  }

  data.AllocateArrays(s, t, c);
  // Declared after the arrays: on every way out it zero-fills what no decoder completed.
  SampleStorage storage;

  // Channels, mapping pass.
  s = t = c = 0;
  std::int32_t g = 0;
  for (std::size_t d = 0; d < groups.size(); ++d) {
    // g numbers channel groups across all data groups; firstGroup in the records loop follows the
    // same numbering for MarkDecoded.
    for (std::size_t j = 0; j < groups[d].channelGroups.size(); ++j, ++g) {
      MDFChannelGroupBlock& cg = groups[d].channelGroups[j];
      const auto records = static_cast<std::int32_t>(cg.recordCount);
      for (std::size_t k = 0; k < cg.channels.size(); ++k, ++c) {
        MDFChannelBlock& cn = cg.channels[k];
        // A conversion failure that leaves lastStatus at kStatusNotCc does not stop the read; the
        // channel is still mapped.
        if (cn.conversionBlock.Read(data, cn.conversion, c) && lastStatus != kStatusNotCc)
          return fail(Location(u"CN %d, CG %d, DG %d", static_cast<int>(k), static_cast<int>(j), static_cast<int>(d)));
        const VARTYPE element = ElementTypeFor(cn.dataType, cn.bitCount);
        if (cn.channelType == layout::kChannelData) {
          cn.signalIndex = s;
          cn.timeVectorIndex = 0;
          MDFSignal& sig = data.signals[s];
          // With VT_EMPTY, no sample storage is allocated for the channel.
          if (element != VT_EMPTY) storage.Allocate(sig.samples, records, element, static_cast<std::size_t>(g));
          MapSignal(cn, sig);
          sig.timeVectorIndex = g;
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
          SplitGroupComment(cg.comment, tv);
          ++t;
        }
      }
    }
  }

  // This is called once every sample array is allocated and before any decoder writes into them.
  storage.Prepare();

  // Records. The sorted decoder fills its one channel group; the unsorted decoder all of its
  // groups, with zeros past the records it found, also when it fails.
  std::size_t firstGroup = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    MDFDataGroupBlock& dg = groups[i];
    bool failed = false;
    // A record ID count of 0 means sorted, and 1 or 2 means unsorted. With any other count neither
    // decoder runs and the groups stay unmarked for the storage's zero-fill.
    if (dg.recordIdCount == 0) {
      failed = dg.ReadSortedRecords(data);
      // Only the first channel group is marked, since the sorted decoder fills
      // channelGroups.front() alone.
      if (!failed && !dg.channelGroups.empty()) storage.MarkDecoded(firstGroup);
    } else if (dg.recordIdCount <= 2) {
      failed = dg.ReadUnsortedRecords(data);
      // All groups are marked even when the decoder fails, because it zero-fills past the records
      // it found on both paths.
      for (std::size_t j = 0; j < dg.channelGroups.size(); ++j) storage.MarkDecoded(firstGroup + j);
    }
    firstGroup += dg.channelGroups.size();
    // The failure return comes after the marking, so the storage's destructor sees this group's
    // completed arrays.
    if (failed) return fail(Location(u"DG %d", static_cast<int>(i)));
  }

  data.date = hd.date;
  data.time = hd.time;
  data.author = hd.author;
  data.organization = hd.organization;
  data.project = hd.project;
  data.subject = hd.subject;
  // A header link of 0 yields an empty text rather than the unread block's default.
  data.fileComment = hd.fileComment != 0 ? fileComment.text : qxfw::WString();
  data.programData = hd.programBlock != 0 ? program.text : qxfw::WString();
  return 0;
}

}  // namespace mesquon
