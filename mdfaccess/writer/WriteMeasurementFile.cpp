// The write driver: groups signals by time vector, fills every block record, plans every
// link, then emits the file in one forward pass with no seek.
#include "WriteMeasurementFile.h"

#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "BlockLayouts.h"
#include "FieldHelpers.h"
#include "LibraryState.h"
#include "MDFDataGroupBlock.h"
#include "MDFHeaderBlock.h"
#include "MDFIdBlock.h"
#include "MDFTextBlock.h"
#include "MDFWriteGroup.h"
#include "WriteChecks.h"

namespace mesquon {

namespace {

using namespace layout;

std::uint16_t DataTypeForSamples(VARTYPE vt) {
  switch (vt) {
    case VT_BYREF | VT_I1:
    case VT_BYREF | VT_I2:
    case VT_BYREF | VT_I4:
    case VT_I8: return kSigned;
    case VT_BYREF | VT_UI1:
    case VT_BYREF | VT_UI2:
    case VT_BYREF | VT_UI4:
    case VT_UI8: return kUnsigned;
    case VT_BYREF | VT_R4:
    case VT_BYREF | VT_R8: return kFloat;
    case VT_BYREF | VT_BSTR: return kString;
    default: return kUnsigned;
  }
}

std::uint64_t TextBlockSize(const qxfw::WString& text) {
  return text.IsEmpty() ? 0 : ToNarrow(text).size() + tx::kOverhead;
}

// Closes writeFile on every way out, exceptions of the file layer included; what was written
// stays in the file.
struct WriteFileCloser {
  bool armed = true;
  ~WriteFileCloser() {
    if (armed) writeFile.Abort();
  }
};

void FillChannel(MDFChannelBlock& cn, const MDFSampleArray& samples, std::uint16_t bits, double rate,
                 const qxfw::WString& unit, const MDFChannelRecord& conversion) {
  cn.bitCount = bits;
  cn.dataType = DataTypeForSamples(samples.value.vt);
  cn.sampleRate = rate;
  cn.conversionBlock.unit = unit;
  const ConversionShape shape = ShapeForKind(conversion.conversionKind, conversion.tableSize);
  cn.conversionBlock.conversionType = shape.type;
  cn.conversionBlock.sizeInfo = shape.sizeInfo;
  cn.conversionBlock.blockSize = static_cast<std::uint16_t>(shape.blockSize);
}

}  // namespace

int WriteMeasurementFile(const qxfw::WString& path, const QXTStructMDFData& data, QXTStructMDFError& error) {
  error.path = path;
  auto refuse = [&](const std::string& why) {
    error.code = kStatusFileCreateFailed;
    error.message = qxfw::WString(qxfw::FromUtf8(why));
    return 1;
  };
  // Nothing is created for a structure that cannot be written faithfully or safely.
  if (std::string why = CheckStructure(data); !why.empty()) return refuse(why);

  const int major = data.versionMajor;
  const std::int32_t tvCount = data.timeVectorCount;

  // Grouping.
  std::vector<MDFWriteGroup> groups(static_cast<std::size_t>(tvCount));
  for (std::int32_t i = 0; i < tvCount; ++i)
    for (std::int32_t s = 0; s < data.signalCount; ++s)
      if (data.signals[s].timeVectorIndex == i) {
        groups[static_cast<std::size_t>(i)].signalIndices.push_back(s);
        ++groups[static_cast<std::size_t>(i)].memberCount;
      }

  // Preparation.
  MDFIdBlock id;
  MDFHeaderBlock hd;
  MDFTextBlock comment, program;
  id.Init();
  hd.Init();
  comment.Init();
  std::vector<MDFDataGroupBlock> dgs(static_cast<std::size_t>(tvCount));
  id.formatId.Format(u"%d.%02d    ", major, data.versionMinor * 10);
  id.version = static_cast<std::uint16_t>((major * 10 + data.versionMinor) * 10);
  hd.date = data.date;
  hd.time = data.time;
  hd.author = data.author;
  hd.organization = data.organization;
  hd.project = data.project;
  hd.subject = data.subject;
  hd.dataGroupCount = static_cast<std::uint16_t>(tvCount);
  comment.text = data.fileComment;
  program.text = data.programData;

  for (std::int32_t i = 0; i < tvCount; ++i) {
    MDFDataGroupBlock& dg = dgs[static_cast<std::size_t>(i)];
    const MDFWriteGroup& wg = groups[static_cast<std::size_t>(i)];
    const MDFTimeVector& tv = data.timeVectors[i];
    dg.Init();
    dg.channelGroups.resize(1);
    MDFChannelGroupBlock& cg = dg.channelGroups[0];
    cg.Init();
    cg.channels.resize(static_cast<std::size_t>(wg.memberCount));
    for (MDFChannelBlock& cn : cg.channels) {
      cn.Init();
      cn.conversionBlock.Init();
    }
    dg.channelGroupCount = 1;
    cg.channelCount = static_cast<std::uint16_t>(wg.memberCount);
    cg.recordCount = static_cast<std::uint32_t>(tv.samples.sampleCount);
    cg.comment = tv.groupCommentPart1 + qxfw::WString(u"\\\\") + tv.groupCommentPart2;

    MDFChannelBlock& time = cg.channels[0];
    time.channelType = kChannelTime;
    time.shortName = u"Time";
    FillChannel(time, tv.samples, tv.bitCount, tv.sampleRate, tv.unit, data.channels[tv.channelIndex]);
    for (std::int32_t k = 1; k < wg.memberCount; ++k) {
      const MDFSignal& sig = data.signals[wg.signalIndices[static_cast<std::size_t>(k - 1)]];
      MDFChannelBlock& cn = cg.channels[static_cast<std::size_t>(k)];
      cn.channelType = kChannelData;
      cn.shortName = sig.name;
      cn.description = sig.description;
      cn.longName = sig.longName;
      cn.comment = sig.comment;
      if (major == 2) {
        // Version 2 channels have no display-name link: the name travels in the comment.
        if (!sig.displayName.IsEmpty()) cn.comment += qxfw::WString(u"$Displayname: ") + sig.displayName + u" $ ";
      } else {
        cn.displayName = sig.displayName;
      }
      FillChannel(cn, sig.samples, sig.bitCount, sig.sampleRate, sig.unit, data.channels[sig.channelIndex]);
      cn.conversionBlock.rangeValid = sig.rangeValid;
      cn.conversionBlock.minValue = sig.minValue;
      cn.conversionBlock.maxValue = sig.maxValue;
    }
    cg.ComputeRecordLayout();
  }

  // Limits of the file's 16- and 32-bit fields, known only once the layout is computed.
  std::uint64_t p = 0;
  for (const MDFDataGroupBlock& dg : dgs)
    if (dg.channelGroups[0].layoutRecordSize > 0xFFFF) return refuse("a record of more than 65535 bytes");

  const std::uint32_t cnSize = major == 2 ? cn::kSizeV2 : cn::kSizeV3;
  if (major == 2)
    for (const MDFDataGroupBlock& dg : dgs)
      for (const MDFChannelBlock& cn : dg.channelGroups[0].channels)
        if (cn.additionalByteOffset != 0) return refuse("a channel beyond bit 65535 cannot be placed in a version 2 file");

  // Link planning.
  p = id::kSize + hd::kSize;
  if (!data.fileComment.IsEmpty()) {
    hd.fileComment = static_cast<std::uint32_t>(tx::kFileCommentOffset);
    p = tx::kFileCommentOffset + tx::kFileCommentSize;
  } else {
    hd.fileComment = 0;
  }
  if (!data.programData.IsEmpty()) {
    // Sized as written: without trailing white space (a text of blanks gives 5 bytes).
    qxfw::WString trimmed = data.programData;
    hd.programBlock = static_cast<std::uint32_t>(p);
    p += ToNarrow(trimmed.TrimRight()).size() + tx::kOverhead;
  }
  hd.firstDataGroup = static_cast<std::uint32_t>(p);
  for (std::int32_t i = 0; i < tvCount; ++i)
    dgs[static_cast<std::size_t>(i)].nextDataGroup = i + 1 < tvCount ? static_cast<std::uint32_t>(p + dg::kSize * (i + 1)) : 0;
  p += std::uint64_t{dg::kSize} * static_cast<std::uint64_t>(tvCount);
  for (std::int32_t i = tvCount - 1; i >= 0; --i) {
    MDFDataGroupBlock& dg = dgs[static_cast<std::size_t>(i)];
    MDFChannelGroupBlock& cg = dg.channelGroups[0];
    dg.firstChannelGroup = static_cast<std::uint32_t>(p);
    p += cg::kSize;
    if (!cg.comment.IsEmpty()) {
      cg.commentLink = static_cast<std::uint32_t>(p);
      p += TextBlockSize(cg.comment);
    }
    cg.firstChannel = static_cast<std::uint32_t>(p);
    for (std::size_t k = 0; k < cg.channels.size(); ++k) {
      MDFChannelBlock& cn = cg.channels[k];
      if (k > 0) cg.channels[k - 1].nextChannel = static_cast<std::uint32_t>(p);
      p += cnSize;
      cn.conversion = static_cast<std::uint32_t>(p);
      p += cn.conversionBlock.blockSize;
      if (cn.conversionBlock.conversionType == kConvTextRange) {
        const MDFChannelRecord& rec = data.channels[k == 0 ? data.timeVectors[i].channelIndex
                                                           : data.signals[groups[static_cast<std::size_t>(i)].signalIndices[k - 1]].channelIndex];
        for (std::int32_t e = 0; e < rec.tableSize; ++e) p += ToNarrow(rec.TextRangeEntries()[e].text).size() + tx::kOverhead;
      }
      if (!cn.longName.IsEmpty()) {
        cn.longNameLink = static_cast<std::uint32_t>(p);
        p += TextBlockSize(cn.longName);
      }
      if (!cn.comment.IsEmpty()) {
        cn.commentLink = static_cast<std::uint32_t>(p);
        p += TextBlockSize(cn.comment);
      }
      if (!cn.displayName.IsEmpty()) {
        cn.displayNameLink = static_cast<std::uint32_t>(p);
        p += TextBlockSize(cn.displayName);
      }
      if (p > std::numeric_limits<std::uint32_t>::max()) break;
    }
    dg.dataRecords = static_cast<std::uint32_t>(p);
    p += std::uint64_t{cg.recordSize} * cg.recordCount;
    if (p > std::numeric_limits<std::uint32_t>::max()) return refuse("the file would reach 4 GiB, beyond what MDF 3 links address");
  }

  // Emission.
  if (!writeFile.Open(path, qxfw::File::modeCreateExclusive)) {
    error.code = kStatusFileCreateFailed;
    error.message = qxfw::WString();
    return 1;
  }
  WriteFileCloser closer;
  id.Write();
  hd.Write();
  comment.WriteFileComment();
  program.WriteProgramBlock();
  for (const MDFDataGroupBlock& dg : dgs) dg.Write();
  for (std::int32_t i = tvCount - 1; i >= 0; --i) {
    MDFChannelGroupBlock& cg = dgs[static_cast<std::size_t>(i)].channelGroups[0];
    const MDFWriteGroup& wg = groups[static_cast<std::size_t>(i)];
    cg.Write();
    for (std::size_t k = 0; k < cg.channels.size(); ++k) {
      MDFChannelBlock& cn = cg.channels[k];
      cn.Write(major);
      const std::int32_t rec = k == 0 ? data.timeVectors[i].channelIndex : data.signals[wg.signalIndices[k - 1]].channelIndex;
      cn.conversionBlock.Write(data, rec);
      cn.WriteLongNameText();
      cn.WriteCommentText();
      cn.WriteDisplayNameText();
    }
    cg.WriteRecords(data, wg, i);
  }
  closer.armed = false;
  writeFile.Close();
  return 0;
}

}  // namespace mesquon
