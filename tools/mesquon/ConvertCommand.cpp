#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Command.h"
#include "HeldSignals.h"
#include "Mdf3Fit.h"
#include "Progress.h"
#include "StoredTypes.h"
#include "mesquon/Mdf.h"

namespace mesquon::tool {

int RunConvert(const Args& args);
const Command kConvert{"convert", "write a file again: sorted, in another version, nothing lost",
    "usage: mesquon convert IN OUT [--version V]\n\n"
    "Reads IN a bounded chunk of records at a time and writes it as a sorted MDF file OUT:\n"
    "every channel with its name, texts, data type, bit count and bit position, conversion\n"
    "with its parameters, range and rate, every header text, and the version as stored (2.14\n"
    "stays 2.14). An unsorted file becomes sorted: each channel group is read in its own pass\n"
    "over its data group, so memory stays bounded by one chunk whatever the file's size.\n"
    "OUT appears whole or not at all (written beside it and renamed at the end), so OUT may be\n"
    "IN itself. An MDF 4 file becomes 3.30 unless --version says otherwise.\n\n"
    "  --version V  write version V instead: 2.00 to 2.14 or 3.00 to 3.30\n\n"
    "What the target cannot hold (a display name in version 2, a channel that cannot be\n"
    "decoded) is named on stderr, and the exit status is then 1.\n\n"
    "Exit status: 0 everything was written; 1 IN cannot be read, OUT cannot be written, or\n"
    "something was left out (named on stderr); 2 bad usage.\n",
    RunConvert, 40};
const CommandRegistration kConvertRegistration{kConvert};

namespace {

// Decoded values held at once per chunk.
constexpr std::size_t kChunkBytes = 8u << 20;
constexpr std::size_t kMaxChunkRecords = 65536;
// Records copied file to file between two looks at an interruption and the progress line.
constexpr std::uint64_t kCopyPieceBytes = 256u << 20;
constexpr unsigned kMaxMinor2 = 14;
constexpr unsigned kMaxMinor3 = 30;

// "2.00" .. "2.14", "3.00" .. "3.30".
bool ParseVersion(const std::string& text, std::uint8_t& major, std::uint8_t& minor) {
  if (text.size() != 4 || text[1] != '.' || (text[0] != '2' && text[0] != '3')) return false;
  if (text[2] < '0' || text[2] > '9' || text[3] < '0' || text[3] > '9') return false;
  major = static_cast<std::uint8_t>(text[0] - '0');
  minor = static_cast<std::uint8_t>((text[2] - '0') * 10 + (text[3] - '0'));
  return minor <= (major == 2 ? kMaxMinor2 : kMaxMinor3);
}

// Whether the output group stores every record exactly as the input group does: then the
// records are copied as they stand instead of being decoded and encoded again.
bool SameRecords(const Group& in, const Group& out) {
  if (in.recordSize != out.recordSize || in.channels.size() != out.channels.size()) return false;
  for (std::size_t c = 0; c < in.channels.size(); ++c) {
    const Channel& a = in.channels[c];
    const Channel& b = out.channels[c];
    if (a.BitPosition() != b.BitPosition() || a.bitCount != b.bitCount || a.dataType != b.dataType ||
        a.bigEndian != b.bigEndian)
      return false;
  }
  return true;
}

// Whether an MDF 4 group's record bytes mean in a 3.x record of the same layout what they mean
// here: no invalidation bytes or channels marked invalid throughout, no values of variable
// length or from the record index, no texts converted to UTF-8 or floats widened when read.
bool RecordsReadAsMdf3(const Group& g) {
  using namespace mdf4;
  if (g.invalidationBytes != 0) return false;
  for (const Channel& ch : g.channels) {
    const std::uint8_t t = ch.storedChannelType, d = ch.storedDataType;
    const bool half = (d == kFloatLe || d == kFloatBe) && ch.bitCount == 16;
    if (t == kVlsdChannel || t == kVirtualMaster || t == kVirtualData || d == kLatin1 || d == kUtf16Le || d == kUtf16Be || half ||
        (ch.flags & kAllInvalid) || ch.remoteGroup >= 0)
      return false;
  }
  return true;
}

std::size_t ChunkRecords(std::size_t bytesPerRecord) {
  return std::clamp<std::size_t>(kChunkBytes / std::max<std::size_t>(bytesPerRecord, 1), 1, kMaxChunkRecords);
}

std::string Place(std::size_t g, const Channel& ch) {
  return "group " + std::to_string(g) + " channel '" + ch.Name() + "'";
}

// For each chosen channel of variable length, the bytes of its longest value (a text's up to its
// end); none for the others. One pass over the group, reading only those channels.
std::vector<std::optional<std::uint32_t>> LongestValues(MdfFile& in, std::size_t g, const std::vector<std::size_t>& channels) {
  const Group& group = in.GetGroup(g);
  std::vector<std::optional<std::uint32_t>> out(channels.size());
  std::vector<std::size_t> variable, chosen;
  for (std::size_t k = 0; k < channels.size(); ++k)
    if (group.channels[channels[k]].elementBytes == 0) {
      variable.push_back(k);
      chosen.push_back(channels[k]);
    }
  if (variable.empty()) return out;
  std::vector<std::size_t> most(variable.size(), 0);
  Chunk chunk;
  ChunkCursor cursor = in.Chunks(g, chosen, 1u << 14);
  while (cursor.Next(chunk))
    for (std::size_t v = 0; v < variable.size(); ++v)
      for (std::size_t i = 0; i < chunk.count; ++i) most[v] = std::max(most[v], chunk.columns[v].BytesAt(i).size());
  for (std::size_t v = 0; v < variable.size(); ++v)
    out[variable[v]] = static_cast<std::uint32_t>(std::min<std::size_t>(most[v], UINT32_MAX));
  return out;
}

// Values of variable length cut to at most `most` bytes.
void CutValues(Column& c, std::uint32_t most) {
  Column cut(c.Type(), 0, c.Size());
  for (std::size_t i = 0; i < c.Size(); ++i) {
    const auto v = c.BytesAt(i);
    cut.SetValue(i, {v.data(), std::min<std::size_t>(v.size(), most)});
  }
  c = std::move(cut);
}

}  // namespace

int RunConvert(const Args& args) {
  const Command& self = kConvert;
  std::string inName, outName;
  std::optional<std::string> versionText;
  CLI::App app;
  app.add_option("IN", inName)->required();
  app.add_option("OUT", outName)->required();
  app.add_option("--version", versionText);
  if (int status = 0; !ParseOptions(self, app, args, status)) return status;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> version;
  if (versionText) {
    std::uint8_t major = 0, minor = 0;
    if (!ParseVersion(*versionText, major, minor))
      return UsageError(self, "unknown version '" + *versionText + "' (2.00 to 2.14 or 3.00 to 3.30)");
    version.emplace(major, minor);
  }

  std::optional<MdfFile> opened;
  try {
    opened.emplace(MdfFile::Open(FsPath(inName)));
  } catch (const Error& e) {
    std::fprintf(stderr, "mesquon convert: %s: %s\n", inName.c_str(), DescribeError(e).c_str());
    return kExitFailed;
  }
  MdfFile& in = *opened;
  const Catalog& catalog = in.GetCatalog();

  WriterOptions options;
  // The version as stored; an MDF 4 file becomes 3.30.
  const bool fromMdf4 = catalog.version >= 400;
  options.versionMajor = fromMdf4 ? 3 : static_cast<std::uint8_t>(catalog.version / 100);
  options.versionMinor = fromMdf4 ? 30 : static_cast<std::uint8_t>(catalog.version % 100);
  if (version) std::tie(options.versionMajor, options.versionMinor) = *version;
  options.programId = catalog.programId;
  options.date = catalog.date;
  options.time = catalog.time;
  options.author = catalog.author;
  options.organization = catalog.organization;
  options.project = catalog.project;
  options.subject = catalog.subject;
  options.comment = catalog.comment;
  options.programData = catalog.programData;

  // What the output leaves out, each said once; any makes the exit status 1.
  std::vector<std::string> lost;
  for (const Diagnostic& d : catalog.diagnostics)
    lost.push_back(inName + ": " + (d.place.empty() ? "" : d.place + ": ") + d.message);
  int status = kExitOk;
  // Ctrl-C or a termination while the file is written stops the writing between chunks; the
  // writer then removes its temporary file before the request ends the process.
  struct Interrupted {};
  HeldSignals held;
  try {
    MdfWriter out = MdfWriter::Create(FsPath(outName), options);
    struct Plan {
      std::size_t group;
      std::size_t written;
      std::vector<std::size_t> channels;
      std::size_t bytesPerRecord = 0;
      bool copyRecords = false;  // records stored alike: copied undecoded
      std::vector<std::optional<std::uint32_t>> longest;  // channels of variable length
    };
    std::vector<Plan> plans;
    std::uint64_t totalRecords = 0;
    for (std::size_t g = 0; g < catalog.groups.size(); ++g) {
      const Group& group = catalog.groups[g];
      GroupSpec full = SpecOf(group);
      GroupSpec spec;
      spec.comment = group.comment;
      spec.recordSize = group.recordSize;
      Plan plan{g, 0, {}, 0, false, {}};
      for (std::size_t c = 0; c < group.channels.size(); ++c) {
        const Channel& ch = group.channels[c];
        if (!ch.Decodable()) {
          lost.push_back(Place(g, ch) + ": not written, it cannot be decoded" +
                         (ch.diagnostics.empty() ? std::string() : ": " + ch.diagnostics.front().message));
          continue;
        }
        ChannelSpec s = std::move(full.channels[c]);
        if (options.versionMajor == 2 && !s.displayName.empty()) {
          lost.push_back(Place(g, ch) + ": display name '" + s.displayName + "' not written: version " +
                         std::to_string(options.versionMajor) + "." + (options.versionMinor < 10 ? "0" : "") +
                         std::to_string(options.versionMinor) + " has no display names");
          s.displayName.clear();
        }
        spec.channels.push_back(std::move(s));
        plan.channels.push_back(c);
        plan.bytesPerRecord += ch.elementBytes;
      }
      if (fromMdf4) {
        std::vector<std::string> places;
        for (std::size_t c : plan.channels) places.push_back(Place(g, group.channels[c]));
        plan.longest = LongestValues(in, g, plan.channels);
        for (std::size_t k = 0; k < plan.longest.size(); ++k)
          if (plan.longest[k] && *plan.longest[k] > kMostFieldBytes)
            lost.push_back(places[k] + ": values longer than " + std::to_string(kMostFieldBytes) + " bytes are cut to " +
                           std::to_string(kMostFieldBytes) + " (the longest has " + std::to_string(*plan.longest[k]) + ")");
        FitToMdf3(spec, places, plan.longest, lost);
      }
      if (plan.channels.empty() && !group.channels.empty()) {
        lost.push_back("group " + std::to_string(g) + ": not written, none of its channels can be decoded");
        continue;
      }
      try {
        plan.written = out.AddGroup(spec);
      } catch (const Error& e) {
        // Channels that share bits (a value and its bit fields) are kept, each in bits of its
        // own: every value survives, the layout does not, and that is said. A refusal that
        // placing apart does not cure is thrown again by the second AddGroup.
        GroupSpec apart = spec;
        apart.recordSize.reset();
        for (ChannelSpec& s : apart.channels) s.bitPosition.reset();
        plan.written = out.AddGroup(apart);
        lost.push_back("group " + std::to_string(g) + ": bit positions not kept (" + e.message() +
                       "); each channel is placed in bits of its own, every value kept");
      }
      plan.copyRecords = plan.channels.size() == group.channels.size() && (!fromMdf4 || RecordsReadAsMdf3(group)) &&
                         SameRecords(group, out.Layout(plan.written));
      totalRecords += in.RecordsOf(g);
      plans.push_back(std::move(plan));
    }
    ProgressLine progress("mesquon convert", "records", totalRecords);
    std::uint64_t done = 0;
    Chunk chunk;
    for (const Plan& plan : plans) {
      if (plan.channels.empty()) continue;
      // One pass per group: the output is sorted, its groups one after another.
      if (plan.copyRecords) {
        // Stored in the file as they are written: copied file to file, a piece at a time.
        const std::uint32_t recordSize = std::max<std::uint32_t>(in.GetGroup(plan.group).recordSize, 1);
        const std::vector<FileRegion> regions = in.StoredRecords(plan.group);
        const std::uint64_t piece = std::max<std::uint64_t>(kCopyPieceBytes / recordSize, 1) * recordSize;
        std::vector<FileRegion> taken;
        std::uint64_t takenBytes = 0;
        auto copy = [&] {
          if (held.Pending()) throw Interrupted{};
          out.AppendRecordsFrom(plan.written, FsPath(inName), taken);
          done += takenBytes / recordSize;
          progress.Update(done);
          taken.clear();
          takenBytes = 0;
        };
        for (const FileRegion& r : regions) {
          for (std::uint64_t at = r.offset, left = r.size; left > 0;) {
            const std::uint64_t n = std::min(left, piece - takenBytes);
            taken.push_back({at, n});
            takenBytes += n;
            at += n;
            left -= n;
            if (takenBytes == piece) copy();
          }
        }
        if (takenBytes > 0) copy();
        if (!regions.empty()) continue;
        RecordCursor records = in.Records(plan.group, ChunkRecords(in.GetGroup(plan.group).recordSize));
        RecordBlock block;
        while (records.Next(block)) {
          if (held.Pending()) throw Interrupted{};
          out.AppendRecords(plan.written, block.bytes);
          done += block.count;
          progress.Update(done);
        }
        continue;
      }
      ChunkCursor cursor = in.Chunks(plan.group, plan.channels, ChunkRecords(plan.bytesPerRecord));
      std::vector<std::uint64_t> invalid(plan.channels.size(), 0);
      while (cursor.Next(chunk)) {
        if (held.Pending()) throw Interrupted{};
        for (std::size_t k = 0; k < plan.longest.size(); ++k)
          if (plan.longest[k] && *plan.longest[k] > kMostFieldBytes) CutValues(chunk.columns[k], kMostFieldBytes);
        out.AppendColumns(plan.written, chunk.columns);
        for (std::size_t i = 0; i < chunk.invalid.size(); ++i)
          invalid[i] += static_cast<std::uint64_t>(std::count(chunk.invalid[i].begin(), chunk.invalid[i].end(), 1));
        done += chunk.count;
        progress.Update(done);
      }
      // 3.x has no invalidation bits: values marked invalid are written as they stand.
      for (std::size_t i = 0; i < invalid.size(); ++i)
        if (invalid[i] > 0)
          lost.push_back(Place(plan.group, in.GetGroup(plan.group).channels[plan.channels[i]]) + ": " +
                         std::to_string(invalid[i]) + " values marked invalid are written as they stand (" +
                         std::to_string(options.versionMajor) + ".x has no invalidation bits)");
    }
    for (const Plan& plan : plans) {
      const Group& group = in.GetGroup(plan.group);
      for (const Diagnostic& d : group.diagnostics)
        lost.push_back(inName + ": " + (d.place.empty() ? "" : d.place + ": ") + d.message);
    }
    progress.Finish();
    // The input is closed first: Windows does not replace a file that is open (convert a a).
    opened.reset();
    out.Close();
  } catch (const Interrupted&) {
    std::fprintf(stderr, "mesquon convert: %s: interrupted; nothing was written\n", outName.c_str());
    return kExitFailed;
  } catch (const Error& e) {
    std::fprintf(stderr, "mesquon convert: %s\n", e.what());
    for (const std::string& l : lost) std::fprintf(stderr, "mesquon convert: note: %s\n", l.c_str());
    return kExitFailed;
  }
  for (const std::string& l : lost) {
    std::fprintf(stderr, "mesquon convert: %s: %s\n", outName.c_str(), l.c_str());
    status = kExitFailed;
  }
  return status;
}

}  // namespace mesquon::tool
