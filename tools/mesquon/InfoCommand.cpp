#include <cstdio>

#include "Command.h"
#include "FileLayout.h"
#include "JsonForm.h"
#include "qxfw/File.h"

namespace mesquon::tool {

int RunInfo(const Args& args);
const Command kInfo{"info", "print a readable summary of a file",
    "usage: mesquon info FILE\n\n"
    "Reads FILE and prints its version, header texts, data groups, channel groups and channels.\n"
    "On failure prints the status code, its meaning and where the read stopped; exit status 1.\n",
    RunInfo, 10};
const CommandRegistration kInfoRegistration{kInfo};

namespace {

const char* DataTypeName(VARTYPE vt) {
  switch (vt & ~VT_BYREF) {
    case VT_UI1: return "uint8";
    case VT_UI2: return "uint16";
    case VT_UI4: return "uint32";
    case VT_I1: return "int8";
    case VT_I2: return "int16";
    case VT_I4: return "int32";
    case VT_R4: return "float32";
    case VT_R8: return "float64";
    case VT_BSTR: return "text";
    default: return "-";
  }
}

void PrintChannel(const QXTStructMDFData& d, const char* role, const qxfw::WString& name, const qxfw::WString& unit,
                  std::uint16_t bits, std::int32_t channel, const MDFSampleArray& samples) {
  const char* kind = "-";
  if (channel >= 0 && channel < d.channelCount) {
    kind = ConversionKindName(d.channels[channel].conversionKind);
    if (!kind) kind = "?";
  }
  std::printf("      %-4s %-32s unit %-10s %-7s %2u bits  %-20s %d samples\n", role, U8(name).c_str(),
              unit.IsEmpty() ? "-" : U8(unit).c_str(), DataTypeName(samples.value.vt), bits, kind, samples.sampleCount);
}

void PrintLayout(const qxfw::WString& path) {
  FileLayout layout;
  try {
    layout = ReadFileLayout(path);
  } catch (const qxfw::FileException& e) {
    layout.problem = e.what();
  }
  for (std::size_t g = 0; g < layout.dataGroups.size(); ++g) {
    const DataGroupLayout& dg = layout.dataGroups[g];
    std::printf("  data group %zu: %u record ID%s, %zu channel group%s\n", g, dg.recordIds, dg.recordIds == 1 ? "" : "s",
                dg.groups.size(), dg.groups.size() == 1 ? "" : "s");
    for (std::size_t c = 0; c < dg.groups.size(); ++c) {
      const ChannelGroupLayout& cg = dg.groups[c];
      std::printf("    channel group %zu: record ID %u, %u channels, %u records of %u bytes\n", c, cg.recordId,
                  cg.channelCount, cg.recordCount, cg.recordSize);
    }
  }
  if (!layout.problem.empty()) std::printf("  block chain: %s\n", layout.problem.c_str());
}

}  // namespace

int RunInfo(const Args& args) {
  const Command& self = kInfo;
  if (args.size() != 1) return UsageError(self, "expected one FILE");
  QXTStructMDFData d;
  QXTStructMDFError error;
  const bool ok = QXCMDFAccess::Read(ToPath(args[0]), &d, &error);
  std::printf("%s\n", args[0].c_str());
  if (!ok) {
    std::printf("  read failed: %s\n", DescribeError(error).c_str());
    d.ReleaseArrays();
    return kExitFailed;
  }
  if (error.code != 0) std::printf("  note: %s\n", DescribeError(error).c_str());
  std::printf("  MDF version %d.%d0\n", d.versionMajor, d.versionMinor);
  const std::pair<const char*, const qxfw::WString*> texts[] = {
      {"date", &d.date}, {"time", &d.time}, {"author", &d.author}, {"organization", &d.organization},
      {"project", &d.project}, {"subject", &d.subject}, {"comment", &d.fileComment}, {"program data", &d.programData}};
  for (const auto& [label, text] : texts)
    if (!text->IsEmpty()) std::printf("  %-13s %s\n", label, U8(*text).c_str());
  PrintLayout(ToPath(args[0]));
  std::printf("  %d time vectors, %d signals, %d channels\n", d.timeVectorCount, d.signalCount, d.channelCount);
  // Channel groups in file order: each time vector is one group; its signals point at it.
  for (std::int32_t t = 0; t < d.timeVectorCount; ++t) {
    const MDFTimeVector& tv = d.timeVectors[t];
    std::printf("  time vector %d: %d samples", t, tv.samples.sampleCount);
    if (!tv.groupCommentPart1.IsEmpty() || !tv.groupCommentPart2.IsEmpty())
      std::printf(", comment \"%s\" / \"%s\"", U8(tv.groupCommentPart1).c_str(), U8(tv.groupCommentPart2).c_str());
    std::printf("\n");
    PrintChannel(d, "time", qxfw::WString(u"(time)"), tv.unit, tv.bitCount, tv.channelIndex, tv.samples);
    for (std::int32_t s = 0; s < d.signalCount; ++s) {
      const MDFSignal& sig = d.signals[s];
      if (sig.timeVectorIndex == t) PrintChannel(d, "", sig.name, sig.unit, sig.bitCount, sig.channelIndex, sig.samples);
    }
  }
  // Signals of groups without a time channel.
  for (std::int32_t s = 0; s < d.signalCount; ++s) {
    const MDFSignal& sig = d.signals[s];
    if (sig.timeVectorIndex >= d.timeVectorCount || sig.timeVectorIndex < 0) {
      std::printf("  signal without time vector (%d):\n", sig.timeVectorIndex);
      PrintChannel(d, "", sig.name, sig.unit, sig.bitCount, sig.channelIndex, sig.samples);
    }
  }
  d.ReleaseArrays();
  return kExitOk;
}

}  // namespace mesquon::tool
