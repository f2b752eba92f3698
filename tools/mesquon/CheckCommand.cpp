#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "Command.h"
#include "mesquon/Mdf.h"

namespace mesquon::tool {

int RunCheck(const Args& args);
const Command kCheck{"check", "validate files: decode every sample, report what cannot be read",
    "usage: mesquon check [--host] FILE...\n\n"
    "Opens each FILE, reads every sample of every channel, raw and physical, a bounded chunk\n"
    "of records at a time, and prints one line per element (file, group, channel) that has a\n"
    "diagnostic: its place, status code and the reason. Ends with one summary line per file,\n"
    "with the records read. Large data is shared out between threads, one per core.\n"
    "\n"
    "  --host  read each file through QXCMDFAccess::Read instead, and report its status\n\n"
    "Exit status: 0 everything decodes; 1 something cannot be read, or the output cannot be\n"
    "written; 2 bad usage.\n",
    RunCheck, 15};
const CommandRegistration kCheckRegistration{kCheck};

namespace {

// Decoded samples held at once per data group, all chosen channels together: small enough to
// stay in the processor's cache while each column is converted.
constexpr std::size_t kChunkBytes = 128u << 10;
constexpr std::size_t kMaxChunkRecords = 65536;

void PrintDiagnostic(const std::string& file, const std::string& what, const Diagnostic& d) {
  std::printf("%s: %s%s%s: status %d (%s): %s\n", file.c_str(), d.place.empty() ? "" : d.place.c_str(),
              d.place.empty() || what.empty() ? "" : " ", what.c_str(), d.code, StatusMeaning(d.code), d.message.c_str());
}

// Counts of one file's check.
struct Tally {
  std::size_t groups = 0;
  std::size_t channels = 0;
  std::uint64_t records = 0;
  std::size_t problems = 0;
};

// The converters of a group's decodable channels, in channel order (a conversion that cannot
// be evaluated is one of the channel's diagnostics).
struct GroupWork {
  std::vector<std::size_t> channels;
  std::vector<PhysicalConverter> converters;
  std::vector<bool> texts;
};

// share of shares: the decodable channels are dealt out in turn to that many shares.
GroupWork PrepareGroup(const Group& group, unsigned share = 0, unsigned shares = 1) {
  GroupWork work;
  std::size_t dealt = 0;
  for (std::size_t c = 0; c < group.channels.size(); ++c) {
    const Channel& ch = group.channels[c];
    if (!ch.Decodable() || dealt++ % shares != share) continue;
    work.channels.push_back(c);
    work.converters.emplace_back(ch.conversion, ch.sampleType != SampleType::F32 && ch.sampleType != SampleType::F64);
    work.texts.push_back(ch.conversion.IsText());
  }
  return work;
}

// Reads the chosen channels (work, one per group) of the groups of one data group in chunks,
// raw and physical: one pass over the data group's records, whatever its groups. groups:
// consecutive numbers. range: the records read of a single group. Returns the records read
// of each group (kNotRead for a group with no chosen channel).
constexpr std::uint64_t kNotRead = UINT64_MAX;
std::vector<std::uint64_t> CheckChannels(MdfFile& file, const std::vector<std::size_t>& groups,
                                         const std::vector<GroupWork>& work, RecordRange range) {
  std::vector<std::uint64_t> read(groups.size(), kNotRead);
  std::vector<Selection> chosen;
  std::size_t bytesPerRecord = 0;
  for (std::size_t g : groups) {
    const GroupWork& w = work[g - groups.front()];
    if (w.channels.empty()) continue;
    chosen.push_back({g, w.channels});
    read[g - groups.front()] = 0;
    const Group& group = file.GetGroup(g);
    for (std::size_t c : w.channels) bytesPerRecord += group.channels[c].elementBytes;
  }
  if (chosen.empty()) return read;
  const std::size_t chunkRecords = std::clamp<std::size_t>(kChunkBytes / std::max<std::size_t>(bytesPerRecord, 1), 1, kMaxChunkRecords);
  Chunk chunk;
  std::vector<double> raw, physical;
  std::vector<std::int32_t> texts;
  ChunkCursor cursor = groups.size() == 1 ? file.Chunks(chosen.front().group, std::move(chosen.front().channels), chunkRecords, range)
                                           : file.Chunks(std::move(chosen), chunkRecords);
  while (cursor.Next(chunk)) {
    raw.resize(chunk.count);
    physical.resize(chunk.count);
    texts.resize(chunk.count);
    const GroupWork& w = work[chunk.group - groups.front()];
    read[chunk.group - groups.front()] += chunk.count;
    for (std::size_t i = 0; i < chunk.columns.size(); ++i) {
      const Column& column = chunk.columns[i];
      if (column.Type() == SampleType::Bytes || column.Type() == SampleType::String || w.converters[i].KeepsRaw()) continue;
      column.ToDoubles(raw);
      if (w.texts[i])
        w.converters[i].TextIndices(raw, texts);
      else
        w.converters[i].Values(raw, physical);
    }
  }
  return read;
}

// The channels of every group, dealt out in turn to n shares.
std::vector<std::vector<GroupWork>> Deal(const MdfFile& file, const std::vector<std::size_t>& groups, unsigned n) {
  std::vector<std::vector<GroupWork>> shares(n);
  for (unsigned k = 0; k < n; ++k)
    for (std::size_t g : groups) shares[k].push_back(PrepareGroup(file.GetGroup(g), k, n));
  return shares;
}

// Reads every decodable channel of the groups of one data group, raw and physical. Large data
// is read by several threads, each through its own open file and with its share of the
// channels; what their reads found about the groups (beyond what file found) goes to found.
void CheckDataGroup(MdfFile& file, const std::filesystem::path& path, const std::vector<std::size_t>& groups,
                    Tally& tally, std::vector<Diagnostic>& found) {
  std::uint64_t dataBytes = 0;
  for (std::size_t g : groups) dataBytes += std::uint64_t{file.GetGroup(g).recordSize} * file.RecordsOf(g);
  const unsigned n = DecodeThreadsFor(dataBytes);
  // The records of a lone MDF 3 group are shared out, each thread reading its own range with
  // every channel; other data groups share out their channels, each thread reading all records.
  const bool byRecords = groups.size() == 1 && file.GetCatalog().version < 400;
  const std::vector<std::vector<GroupWork>> shares = Deal(file, groups, byRecords ? 1 : n);
  const std::uint64_t records = file.RecordsOf(groups.front());
  auto work = [&](unsigned w) -> const std::vector<GroupWork>& { return shares[byRecords ? 0 : w]; };
  auto rangeOf = [&](unsigned w) {
    return byRecords && n > 1 ? ShareOfRecords(records, n, w) : RecordRange{};
  };
  std::vector<std::exception_ptr> errors(n);
  std::vector<std::vector<Diagnostic>> seen(n);
  std::vector<std::vector<std::uint64_t>> read(n);
  {
    std::vector<std::jthread> helpers;
    for (unsigned w = 1; w < n; ++w)
      helpers.emplace_back([&, w] {
        try {
          MdfFile own = MdfFile::Open(path);
          read[w] = CheckChannels(own, groups, work(w), rangeOf(w));
          for (std::size_t g : groups)
            for (const Diagnostic& d : own.GetGroup(g).diagnostics) seen[w].push_back(d);
        } catch (...) {
          errors[w] = std::current_exception();
        }
      });
    try {
      read[0] = CheckChannels(file, groups, work(0), rangeOf(0));
    } catch (...) {
      errors[0] = std::current_exception();
    }
  }  // the helpers are joined here
  // The records read of each group: the ranges add up; shares of channels each read them all.
  // A group nobody read (or a read that failed) counts what the catalog says it holds.
  const bool failed = std::any_of(errors.begin(), errors.end(), [](const std::exception_ptr& e) { return e != nullptr; });
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::uint64_t total = kNotRead;
    for (unsigned w = 0; w < n; ++w) {
      const std::uint64_t r = read[w].empty() ? kNotRead : read[w][i];
      if (r == kNotRead) continue;
      total = total == kNotRead ? r : byRecords ? total + r : std::max(total, r);
    }
    tally.records += total == kNotRead || failed ? file.RecordsOf(groups[i]) : total;
  }
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  auto same = [](const Diagnostic& a, const Diagnostic& b) {
    return a.code == b.code && a.place == b.place && a.message == b.message;
  };
  for (unsigned w = 1; w < n; ++w)
    for (const Diagnostic& d : seen[w]) {
      bool known = std::any_of(found.begin(), found.end(), [&](const Diagnostic& f) { return same(f, d); });
      for (std::size_t g : groups)
        for (const Diagnostic& f : file.GetGroup(g).diagnostics) known = known || same(f, d);
      if (!known) found.push_back(d);
    }
}

bool CheckFile(const std::string& name) {
  Tally tally;
  try {
    const std::filesystem::path path = FsPath(name);
    MdfFile file = MdfFile::Open(path);
    const Catalog& catalog = file.GetCatalog();
    for (const Diagnostic& d : catalog.diagnostics) {
      ++tally.problems;
      PrintDiagnostic(name, "", d);
    }
    for (const Group& group : catalog.groups) {
      ++tally.groups;
      tally.channels += group.channels.size();
      for (const Channel& ch : group.channels)
        for (const Diagnostic& d : ch.diagnostics) {
          ++tally.problems;
          PrintDiagnostic(name, "'" + ch.Name() + "'", d);
        }
    }
    // Data group by data group: the groups of each, then their diagnostics (reading an
    // unsorted data group completes them).
    for (std::size_t g = 0; g < catalog.groups.size();) {
      std::vector<std::size_t> groups;
      const std::size_t dataGroup = catalog.groups[g].dataGroup;
      for (; g < catalog.groups.size() && catalog.groups[g].dataGroup == dataGroup; ++g) groups.push_back(g);
      std::vector<Diagnostic> found;
      try {
        CheckDataGroup(file, path, groups, tally, found);
      } catch (const Error& e) {
        ++tally.problems;
        PrintDiagnostic(name, "", {e.code(), e.place(), e.message()});
      }
      for (std::size_t k : groups)
        for (const Diagnostic& d : file.GetGroup(k).diagnostics) {
          ++tally.problems;
          PrintDiagnostic(name, "", d);
        }
      for (const Diagnostic& d : found) {
        ++tally.problems;
        PrintDiagnostic(name, "", d);
      }
    }
  } catch (const Error& e) {
    std::printf("%s: %s\n", name.c_str(), DescribeError(e).c_str());
    return false;
  }
  std::printf("%s: %zu group%s, %zu channel%s, %llu records: %s\n", name.c_str(), tally.groups, tally.groups == 1 ? "" : "s",
              tally.channels, tally.channels == 1 ? "" : "s", static_cast<unsigned long long>(tally.records),
              tally.problems == 0 ? "ok" : (std::to_string(tally.problems) + (tally.problems == 1 ? " problem" : " problems")).c_str());
  return tally.problems == 0;
}

bool CheckThroughHost(const std::string& name) {
  QXTStructMDFData d;
  QXTStructMDFError error;
  const bool ok = QXCMDFAccess::Read(ToPath(name), &d, &error);
  if (ok)
    std::printf("%s: read: %d time vectors, %d signals%s%s\n", name.c_str(), d.timeVectorCount, d.signalCount,
                error.code != 0 ? "; note: " : "", error.code != 0 ? DescribeError(error).c_str() : "");
  else
    std::printf("%s: read failed: %s\n", name.c_str(), DescribeError(error).c_str());
  d.ReleaseArrays();
  return ok;
}

}  // namespace

int RunCheck(const Args& args) {
  const Command& self = kCheck;
  bool host = false;
  std::vector<std::string> files;
  CLI::App app;
  app.add_option("FILE", files)->required();
  app.add_flag("--host", host);
  if (int status = 0; !ParseOptions(self, app, args, status)) return status;
  bool all = true;
  for (const std::string& f : files) {
    const bool ok = host ? CheckThroughHost(f) : CheckFile(f);
    all = all && ok;
    std::fflush(stdout);
  }
  return all ? kExitOk : kExitFailed;
}

}  // namespace mesquon::tool
