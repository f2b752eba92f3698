// The read budget: whatever a file holds, reading it (and, where a row asks, making every
// sample physical as the CSV export does) takes at most 64 MiB + 64 x its size of memory and
// 2 s + 4 s per MiB of processor time, and ends with the status its place gives. Memory is
// the most heap bytes held at once, counted by the allocator; time is the process's processor
// time, not the test's elapsed time.
//
// QX_BUDGET_SCALE=attack reads the files at the sizes an attacker would pick (up to 1 MiB);
// a reader without a read budget takes gigabytes and minutes on those.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "AllocationMeter.h"
#include "BudgetFiles.h"
#include "CpuClock.h"
#include "CsvExport.h"
#include "HostileFiles.h"
#include "ReadBudget.h"
#include "ReadHelpers.h"
#include "mesquon/Mdf.h"
#include "qxfw/WString.h"

using namespace mdftest;

namespace {

BudgetScale ScaleFromEnvironment() {
  const char* s = std::getenv("QX_BUDGET_SCALE");
  return s && std::string(s) == "attack" ? BudgetScale::Attack : BudgetScale::Test;
}

const std::vector<BudgetCase>& Cases() {
  static const std::vector<BudgetCase> cases = BudgetCases(ScaleFromEnvironment());
  return cases;
}

// What `mesquon export --physical` does with the file: every group planned and written as CSV
// through the export's own code, the text counted instead of stored.
std::size_t ExportPhysical(const std::filesystem::path& path) {
  std::size_t bytes = 0;
  try {
    mesquon::MdfFile file = mesquon::MdfFile::Open(path);
    mesquon::tool::ExportOptions options;
    options.physical = true;
    std::size_t undecodable = 0;
    std::vector<std::string> notEvaluated;
    mesquon::tool::ProgressLine progress("budget", "rows", 0);
    const mesquon::tool::CsvSink count = [&](std::string_view text, std::string&) {
      bytes += text.size();
      return true;
    };
    for (std::size_t g = 0; g < file.GetCatalog().groups.size(); ++g) {
      auto plan = mesquon::tool::PlanGroup(file, g, options, undecodable, notEvaluated);
      std::string why;
      if (plan) mesquon::tool::WriteGroup(file, *plan, true, count, progress, 0, why);
    }
  } catch (const mesquon::Error&) {
    // A file the core cannot open or read further exports what it had.
  }
  return bytes;
}

double MiB(std::uint64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

class Budget : public ::testing::TestWithParam<std::size_t> {};

std::string RowName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char ch : Cases()[info.param].what) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
    if (plain) name += ch;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  return name;
}

}  // namespace

TEST_P(Budget, ReadStaysWithinTheBudgetOfTheFileSize) {
  const BudgetCase& c = Cases()[GetParam()];
  const std::uint64_t size = c.image.bytes.size();
  ASSERT_LE(size, kMiB) << "a crafted file of the table is at most 1 MiB";
  const auto path = TempFile("budget.mdf");
  c.image.Save(path);

  ReadResult r;
  AllocationMeter::Restart();
  const double start = ProcessCpuSeconds();
  r.ok = QXCMDFAccess::Read(PathOf(path), &r.data, &r.error);
  std::size_t exported = 0;
  if (c.physical && r.ok) exported = ExportPhysical(path);
  const double seconds = ProcessCpuSeconds() - start;
  const std::uint64_t peak = AllocationMeter::PeakSinceRestart();
  std::filesystem::remove(path);

  std::printf("[ figures  ] %s: %llu bytes; peak %.1f MiB of %.1f; %.2f s of %.2f; status %d at \"%s\"%s\n", c.what.c_str(),
              static_cast<unsigned long long>(size), MiB(peak), MiB(MemoryBudget(size)), seconds, TimeBudget(size),
              r.error.code, r.Message().c_str(), c.physical ? (", " + std::to_string(exported) + " CSV bytes").c_str() : "");
  EXPECT_LE(peak, MemoryBudget(size)) << "peak memory in MiB: " << MiB(peak);
  EXPECT_LE(seconds, TimeBudget(size)) << "processor seconds";
  EXPECT_EQ(r.ok, c.ok);
  EXPECT_EQ(r.error.code, c.code) << r.Message();
  EXPECT_TRUE(MessageMatches(c.message, r.Message())) << "message: " << r.Message() << ", expected " << c.message;
}

INSTANTIATE_TEST_SUITE_P(CraftedFiles, Budget, ::testing::Range<std::size_t>(0, Cases().size()), RowName);

// The meter sees every kind of allocation a read makes: operator new in this program, in the
// libraries (their own run-time copies on Windows) and BSTRs.
TEST(AllocationMeter, CountsEveryKindOfAllocation) {
  constexpr std::size_t kBytes = 8u << 20;
  AllocationMeter::Restart();
  {
    std::vector<unsigned char> block(kBytes, 1);
    EXPECT_GE(AllocationMeter::PeakSinceRestart(), kBytes) << AllocationMeter::Method();
  }
  AllocationMeter::Restart();
  {
    // Converted inside the framework library.
    const std::u16string wide = qxfw::FromUtf8(std::string(kBytes, 'a'));
    EXPECT_GE(AllocationMeter::PeakSinceRestart(), 2 * kBytes) << AllocationMeter::Method();
  }
  AllocationMeter::Restart();
  {
    const std::u16string text(kBytes, u'b');
    AllocationMeter::Restart();
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<unsigned>(text.size()));
    EXPECT_GE(AllocationMeter::PeakSinceRestart(), 2 * kBytes) << AllocationMeter::Method();
    const std::int64_t held = AllocationMeter::Held();
    SysFreeString(b);
    EXPECT_LE(AllocationMeter::Held(), held - static_cast<std::int64_t>(2 * kBytes)) << "the release is counted";
  }
}

TEST(AllocationMeter, SeesTheSamplesOfARead) {
  // 100000 records: every channel's samples are held when Read returns.
  const MdfImage image = CompactSorted(100000).image;
  AllocationMeter::Restart();
  auto r = ReadImage(image, "meter.mdf");
  ASSERT_TRUE(r->ok) << r->error.code;
  std::uint64_t samples = 0;
  for (std::int32_t s = 0; s < r->data.signalCount; ++s)
    if (r->data.signals[s].samples.value.vt != (VT_BYREF | VT_BSTR))
      samples += ElementWidth(r->data.signals[s].samples.value.vt) * static_cast<std::uint64_t>(r->data.signals[s].samples.sampleCount);
  samples += 8u * static_cast<std::uint64_t>(r->data.timeVectors[0].samples.sampleCount);
  EXPECT_GE(AllocationMeter::PeakSinceRestart(), samples);
  EXPECT_GT(samples, 2000000u);
}

// An unsorted group counts its records as they are found: one that declares four billion
// records, streamed in chunks of a million, gets chunks sized for the few its data holds.
TEST(ChunkBudget, AnUnsortedGroupsChunksAreSizedByItsData) {
  const auto path = TempFile("chunks-unsorted.mdf");
  CompactUnsorted(1, 4000000000u).image.Save(path);
  std::uint64_t records = 0, peak = 0;
  {
    mesquon::MdfFile file = mesquon::MdfFile::Open(path);
    AllocationMeter::Restart();
    mesquon::ChunkCursor cursor = file.Chunks(0, {0, 1}, 1u << 20);
    mesquon::Chunk chunk;
    while (cursor.Next(chunk)) records += chunk.count;
    peak = AllocationMeter::PeakSinceRestart();
  }
  std::filesystem::remove(path);
  EXPECT_EQ(records, 3u);
  EXPECT_LT(peak, kMiB) << "peak memory in MiB: " << MiB(peak) << " (" << AllocationMeter::Method() << ")";
}

TEST(CpuClock, CountsProcessorTimeNotElapsedTime) {
  using Clock = std::chrono::steady_clock;
  const double beforeSleep = ProcessCpuSeconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LT(ProcessCpuSeconds() - beforeSleep, 0.1) << "waiting uses no processor time";
  const double beforeWork = ProcessCpuSeconds();
  const auto until = Clock::now() + std::chrono::milliseconds(300);
  volatile std::uint64_t x = 0;
  while (Clock::now() < until) x = x + 1;
  // Elapsed 0.3 s of work; another process on the machine may take part of it.
  EXPECT_GT(ProcessCpuSeconds() - beforeWork, 0.05);
}
