// Read and Write of the generated shapes, each beside the physical limit measured in the same
// run: streaming the same file out of the page cache (x_cat) or writing as many bytes (x_dd);
// and the streaming writer (MdfWriter) writing the wide shape's records, beside x_dd. The wide
// shape as an MDF 4.10 file is read through the core API, uncompressed (beside x_cat) and in
// DZ blocks of 4 MiB (beside x_inflate, zlib alone inflating the same blocks), streamed with
// the memory it takes at its peak above what the process held before (peak_MB).
//
//   mesquon_bench [--quick] [--records N] [--adaptive-heap] [benchmark options]
//
// --quick: a few thousand records and short runs, to prove in CI that every benchmark runs.
// Files go to $MESQUON_BENCH_DIR, or to a folder in the temporary directory.
//
// Every large block is new memory in every iteration, as in a process that reads one file: the
// C library's thresholds for mapping blocks are fixed. Left to adapt (--adaptive-heap), they
// decide by what ran before whether a read's buffers are new memory or reused heap, and the
// same read measured twice as long in one run as in another.
#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#  include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Mdf4BenchFile.h"
#include "PageCacheReference.h"
#include "Shapes.h"
#include "mesquon/Mdf.h"

namespace mesquon::bench {

namespace {

using tool::Shape;

constexpr std::uint32_t kFullRecords = 500000;
constexpr std::uint32_t kQuickRecords = 3000;
constexpr const char* kQuickMinTime = "--benchmark_min_time=0.01";
// The C library's initial threshold: blocks from 128 KiB on are mapped, and unmapped when freed.
constexpr int kMapThresholdBytes = 128 << 10;

std::uint32_t g_records = kFullRecords;

std::filesystem::path Folder() {
  const char* dir = std::getenv("MESQUON_BENCH_DIR");
  std::filesystem::path p = dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path() / "mesquon-bench";
  std::filesystem::create_directories(p);
  return p;
}

qxfw::WString PathOf(const std::filesystem::path& p) { return qxfw::WString(p.u16string()); }

const char* NameOf(Shape shape) {
  std::size_t n = 0;
  const tool::ShapeInfo* shapes = tool::ShapeList(n);
  for (std::size_t k = 0; k < n; ++k)
    if (shapes[k].shape == shape) return shapes[k].name;
  return "?";
}

// The generated file of a shape, made once per run.
const std::filesystem::path& FileOf(Shape shape) {
  static std::map<Shape, std::filesystem::path> files;
  auto it = files.find(shape);
  if (it != files.end()) return it->second;
  const auto path = Folder() / (std::string(NameOf(shape)) + "-" + std::to_string(g_records) + ".mdf");
  const std::string why = tool::WriteShape(shape, g_records, PathOf(path));
  if (!why.empty()) throw std::runtime_error("generating " + path.string() + ": " + why);
  return files.emplace(shape, path).first->second;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Totals {
  std::uint64_t samples = 0;
  std::uint64_t sampleBytes = 0;
};

std::uint64_t ElementBytes(VARTYPE vt) {
  switch (vt & ~VT_BYREF) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_UI4: case VT_R4: return 4;
    default: return 8;
  }
}

Totals Count(const QXTStructMDFData& d) {
  Totals t;
  auto add = [&](const MDFSampleArray& s) {
    if (s.value.vt == VT_EMPTY || s.sampleCount <= 0) return;
    t.samples += static_cast<std::uint64_t>(s.sampleCount);
    t.sampleBytes += static_cast<std::uint64_t>(s.sampleCount) * ElementBytes(s.value.vt);
  };
  for (int i = 0; i < d.signalCount; ++i) add(d.signals[i].samples);
  for (int i = 0; i < d.timeVectorCount; ++i) add(d.timeVectors[i].samples);
  return t;
}

// fill: seconds to write the decoded samples' bytes into new memory, in every iteration (0 for
// reads that reuse their buffers); x_floor holds the read against the reference and that.
void Report(benchmark::State& state, double seconds, double reference, std::uint64_t bytes, const Totals& totals,
            const char* ratioName, double fill = 0) {
  const double n = static_cast<double>(state.iterations());
  if (n == 0 || seconds <= 0) return;
  state.counters["MB/s"] = static_cast<double>(bytes) * n / seconds / 1e6;
  state.counters["Msamples/s"] = static_cast<double>(totals.samples) * n / seconds / 1e6;
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["sample_MB"] = static_cast<double>(totals.sampleBytes) / 1e6;
  state.counters[ratioName] = reference > 0 ? seconds / reference : 0.0;
  if (fill > 0) state.counters["x_floor"] = seconds / (reference + fill);
}

void BM_Read(benchmark::State& state, Shape shape) {
  const std::filesystem::path& path = FileOf(shape);
  const std::uint64_t bytes = std::filesystem::file_size(path);
  const qxfw::WString wpath = PathOf(path);
  double spent = 0, reference = 0, fill = 0;
  Totals totals;
  for (auto _ : state) {
    QXTStructMDFData d;
    QXTStructMDFError error;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = QXCMDFAccess::Read(wpath, &d, &error);
    const double t = Since(start);
    totals = Count(d);
    d.ReleaseArrays();
    if (!ok) {
      state.SkipWithError("the read failed");
      break;
    }
    const double r = SecondsToStream(path.string());
    fill += SecondsToFill(totals.sampleBytes);
    state.SetIterationTime(t);
    spent += t;
    reference += r;
  }
  Report(state, spent, reference, bytes, totals, "x_cat", fill);
}

void BM_Write(benchmark::State& state, Shape shape) {
  // What a host writes back after reading: the structure that reading the shape gives.
  QXTStructMDFData d;
  QXTStructMDFError error;
  if (!QXCMDFAccess::Read(PathOf(FileOf(shape)), &d, &error)) {
    state.SkipWithError("reading the shape failed");
    d.ReleaseArrays();
    return;
  }
  const Totals totals = Count(d);
  const auto out = Folder() / (std::string("written-") + NameOf(shape) + ".mdf");
  const auto ref = Folder() / "reference-write.bin";
  const qxfw::WString wout = PathOf(out);
  double spent = 0, reference = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = QXCMDFAccess::Write(wout, &d, &error);
    const double t = Since(start);
    if (!ok) {
      state.SkipWithError("the write failed");
      break;
    }
    bytes = std::filesystem::file_size(out);
    const double r = SecondsToWrite(ref.string(), bytes);
    state.SetIterationTime(t);
    spent += t;
    reference += r;
  }
  d.ReleaseArrays();
  std::filesystem::remove(out);
  std::filesystem::remove(ref);
  Report(state, spent, reference, bytes, totals, "x_dd");
}

// Opening the catalog only: no sample is read.
void BM_Open(benchmark::State& state, Shape shape) {
  const std::filesystem::path& path = FileOf(shape);
  std::size_t channels = 0;
  for (auto _ : state) {
    MdfFile file = MdfFile::Open(path);
    channels = 0;
    for (const Group& g : file.GetCatalog().groups) channels += g.channels.size();
    benchmark::DoNotOptimize(channels);
  }
  state.counters["channels"] = static_cast<double>(channels);
}

// Every decodable channel of every group through the core API, whole (chunkRecords 0) or in
// chunks of that many records.
void CoreRead(benchmark::State& state, Shape shape, std::size_t chunkRecords) {
  const std::filesystem::path& path = FileOf(shape);
  const std::uint64_t bytes = std::filesystem::file_size(path);
  double spent = 0, reference = 0, fill = 0;
  Totals totals;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    MdfFile file = MdfFile::Open(path);
    totals = {};
    auto count = [&](const Column& column) {
      totals.samples += column.Size();
      totals.sampleBytes += column.Size() * column.ElementBytes();
    };
    std::vector<Selection> all;
    for (std::size_t g = 0; g < file.GetCatalog().groups.size(); ++g) {
      const Group& group = file.GetGroup(g);
      Selection& s = all.emplace_back();
      s.group = g;
      for (std::size_t c = 0; c < group.channels.size(); ++c)
        if (group.channels[c].Decodable()) s.channels.push_back(c);
    }
    std::vector<std::vector<Column>> read;  // released after the clock stops, as Read's arrays are
    if (chunkRecords == 0) {
      // Every group whole, in one call: the groups of an unsorted data group in one pass.
      read = file.Read(std::move(all));
      for (const std::vector<Column>& columns : read)
        for (const Column& column : columns) count(column);
    } else {
      // Every group in one cursor: the groups of an unsorted data group in one pass over it.
      Chunk chunk;
      ChunkCursor cursor = file.Chunks(std::move(all), chunkRecords);
      while (cursor.Next(chunk))
        for (const Column& column : chunk.columns) count(column);
    }
    const double t = Since(start);
    read.clear();
    // A whole read hands over new columns; a cursor reuses a chunk's.
    if (chunkRecords == 0) fill += SecondsToFill(totals.sampleBytes);
    state.SetIterationTime(t);
    spent += t;
    reference += SecondsToStream(path.string());
  }
  Report(state, spent, reference, bytes, totals, "x_cat", fill);
}

// The wide shape as MDF 4.10, made once per run: dzBytes 0 in one DT block, else in DZ blocks
// of that size.
constexpr std::size_t kDzBytes = 4u << 20;

const std::filesystem::path& Mdf4FileOf(std::size_t dzBytes) {
  static std::map<std::size_t, std::filesystem::path> files;
  auto it = files.find(dzBytes);
  if (it != files.end()) return it->second;
  const auto path = Folder() / ("wide-" + std::to_string(g_records) + (dzBytes ? "-dz" : "") + ".mf4");
  WriteMdf4Of(FileOf(Shape::Wide), path, dzBytes);
  return files.emplace(dzBytes, path).first->second;
}

// Memory of the process as the kernel counts it (kB): resident now, and its peak since the
// last reset (Linux; 0 elsewhere).
std::uint64_t StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::uint64_t kb = 0;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0) kb = std::strtoull(line + n + 1, nullptr, 10);
  std::fclose(f);
  return kb;
}
void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// zlib alone inflating every DZ block of the file (compressed bytes read beforehand).
double SecondsToInflate(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> out;
  double spent = 0;
  for (std::size_t at = 64; at + 48 <= file.size();) {  // the blocks after the ID block
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | file[at + 8 + static_cast<std::size_t>(i)];
    if (std::memcmp(file.data() + at, "##DZ", 4) == 0) {
      std::uint64_t org = 0, stored = 0;
      for (int i = 7; i >= 0; --i) org = (org << 8) | file[at + 32 + static_cast<std::size_t>(i)];
      for (int i = 7; i >= 0; --i) stored = (stored << 8) | file[at + 40 + static_cast<std::size_t>(i)];
      out.resize(org);
      uLongf size = static_cast<uLongf>(org);
      const auto start = std::chrono::steady_clock::now();
      uncompress(out.data(), &size, file.data() + at + 48, static_cast<uLong>(stored));
      spent += Since(start);
    }
    if (length < 24) break;
    at += (length + 7) / 8 * 8;
  }
  return spent;
}

void CoreRead4(benchmark::State& state, std::size_t dzBytes, std::size_t chunkRecords) {
  const std::filesystem::path& path = Mdf4FileOf(dzBytes);
  const std::uint64_t bytes = std::filesystem::file_size(path);
  double spent = 0, reference = 0, peakMb = 0;
  Totals totals;
  for (auto _ : state) {
    const std::uint64_t before = StatusKb("VmRSS:");
    ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    MdfFile file = MdfFile::Open(path);
    totals = {};
    const Group& group = file.GetGroup(0);
    std::vector<std::size_t> chosen;
    for (std::size_t c = 0; c < group.channels.size(); ++c)
      if (group.channels[c].Decodable()) chosen.push_back(c);
    auto count = [&](const Column& column) {
      totals.samples += column.Size();
      totals.sampleBytes += column.Size() * column.ElementBytes();
    };
    if (chunkRecords == 0) {
      for (const Column& column : file.Read(0, chosen)) count(column);
    } else {
      Chunk chunk;
      ChunkCursor cursor = file.Chunks(0, chosen, chunkRecords);
      while (cursor.Next(chunk))
        for (const Column& column : chunk.columns) count(column);
    }
    const double t = Since(start);
    const std::uint64_t peak = StatusKb("VmHWM:");
    peakMb = std::max(peakMb, peak > before ? static_cast<double>(peak - before) / 1024.0 : 0.0);
    state.SetIterationTime(t);
    spent += t;
    reference += dzBytes ? SecondsToInflate(path) : SecondsToStream(path.string());
  }
  Report(state, spent, reference, bytes, totals, dzBytes ? "x_inflate" : "x_cat");
  state.counters["peak_MB"] = peakMb;
}

void BM_CoreRead(benchmark::State& state, Shape shape) { CoreRead(state, shape, 0); }
void BM_CoreStream(benchmark::State& state, Shape shape) { CoreRead(state, shape, 65536); }

// MdfWriter writing the records of a shape's first group as a producer hands them over, a few
// thousand at a time, and closing the file.
void BM_StreamWrite(benchmark::State& state, Shape shape) {
  const std::filesystem::path& source = FileOf(shape);
  Group group;
  std::vector<std::uint8_t> records;
  {
    MdfFile in = MdfFile::Open(source);
    group = in.GetGroup(0);
    records.resize(static_cast<std::size_t>(group.recordSize) * group.recordCount);
    std::FILE* f = std::fopen(source.string().c_str(), "rb");
    const bool ok = f && std::fseek(f, static_cast<long>(group.dataOffset), SEEK_SET) == 0 &&
                    std::fread(records.data(), 1, records.size(), f) == records.size();
    if (f) std::fclose(f);
    if (!ok) {
      state.SkipWithError("reading the shape's records failed");
      return;
    }
  }
  const GroupSpec spec = SpecOf(group);
  Totals totals;
  totals.samples = group.recordCount * group.channels.size();
  for (const Channel& c : group.channels) totals.sampleBytes += std::uint64_t{c.elementBytes} * group.recordCount;
  constexpr std::size_t kRecordsPerAppend = 4096;
  const std::size_t chunk = kRecordsPerAppend * group.recordSize;
  const auto out = Folder() / (std::string("streamed-") + NameOf(shape) + ".mdf");
  const auto ref = Folder() / "reference-write.bin";
  double spent = 0, reference = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    try {
      MdfWriter w = MdfWriter::Create(out);
      w.AddGroup(spec);
      for (std::size_t at = 0; at < records.size(); at += chunk)
        w.AppendRecords(0, std::span<const std::uint8_t>(records).subspan(at, std::min(chunk, records.size() - at)));
      w.Close();
    } catch (const Error& e) {
      state.SkipWithError(e.what());
      break;
    }
    const double t = Since(start);
    bytes = std::filesystem::file_size(out);
    const double r = SecondsToWrite(ref.string(), bytes);
    state.SetIterationTime(t);
    spent += t;
    reference += r;
  }
  std::filesystem::remove(out);
  std::filesystem::remove(ref);
  Report(state, spent, reference, bytes, totals, "x_dd");
}

void Register() {
  struct Entry {
    const char* name;
    void (*run)(benchmark::State&, Shape);
    Shape shape;
  };
  const Entry entries[] = {
      {"Read/wide", BM_Read, Shape::Wide},       {"Write/wide", BM_Write, Shape::Wide},
      {"Read/packed", BM_Read, Shape::Packed},   {"Write/packed", BM_Write, Shape::Packed},
      {"Read/unsorted", BM_Read, Shape::Unsorted},
      {"Read/strings", BM_Read, Shape::Strings}, {"Write/strings", BM_Write, Shape::Strings},
      {"Read/multi", BM_Read, Shape::Multi},
      {"StreamWrite/wide", BM_StreamWrite, Shape::Wide},
  };
  const Shape shapes[] = {Shape::Wide, Shape::Packed, Shape::Strings, Shape::Multi, Shape::Unsorted};
  for (const Shape shape : shapes) {
    const std::string name = NameOf(shape);
    benchmark::RegisterBenchmark(("Open/" + name).c_str(), BM_Open, shape)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("CoreRead/" + name).c_str(), BM_CoreRead, shape)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("CoreStream/" + name).c_str(), BM_CoreStream, shape)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("CoreRead4/wide", [](benchmark::State& s) { CoreRead4(s, 0, 0); })
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CoreStream4/wide", [](benchmark::State& s) { CoreRead4(s, 0, 65536); })
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("CoreStream4/wide-dz", [](benchmark::State& s) { CoreRead4(s, kDzBytes, 65536); })
      ->UseManualTime()->Unit(benchmark::kMillisecond);
  for (const Entry& e : entries) {
    benchmark::RegisterBenchmark(e.name, e.run, e.shape)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

}  // namespace mesquon::bench

int main(int argc, char** argv) {
  using namespace mesquon::bench;
  std::vector<char*> args;
  bool quick = false, adaptiveHeap = false;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--adaptive-heap") == 0) {
      adaptiveHeap = true;
    } else if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
      g_records = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      args.push_back(argv[i]);
    }
  }
#if defined(__GLIBC__)
  // Fixing the threshold also fixes the trim threshold: neither adapts to the blocks freed.
  if (!adaptiveHeap) mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
#else
  (void)adaptiveHeap;
#endif
  std::string minTime = kQuickMinTime;
  if (quick) {
    g_records = kQuickRecords;
    args.push_back(minTime.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
