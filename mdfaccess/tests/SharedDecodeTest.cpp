// Large sorted sections decoded in ranges on several threads: the caller's record budget is
// charged as one pass would charge it, and readers that cannot be opened are not tried again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BlockReader.h"
#include "ChannelDecoder.h"
#include "HelperThreads.h"
#include "MDFChannelBlock.h"
#include "MdfImage.h"
#include "RangeDecode.h"

using mesquon::BlockReader;
using mesquon::ChannelDecoder;
using mesquon::SharedDecoder;
using mesquon::SortedChunks;

namespace {

// 4-byte records numbered from 0: 4 MiB, enough to be shared out.
constexpr std::uint32_t kRecords = 1u << 20;
constexpr std::uint64_t kBytes = std::uint64_t{kRecords} * 4;
constexpr auto kDrop = SortedChunks::CutRecord::Drop;

void WriteRecords(const std::filesystem::path& path, std::uint32_t records) {
  std::vector<unsigned char> bytes(std::size_t{records} * 4);
  for (std::uint32_t i = 0; i < records; ++i)
    for (unsigned b = 0; b < 4; ++b) bytes[std::size_t{i} * 4 + b] = static_cast<unsigned char>(i >> (8 * b));
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<std::streamsize>(bytes.size()));
}

struct RecordsFile {
  std::filesystem::path path;
  explicit RecordsFile(const std::string& name) : path(mdftest::TempFile(name)) { WriteRecords(path, kRecords); }
  ~RecordsFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

qxfw::WString W(const std::filesystem::path& p) { return qxfw::WString(p.u16string()); }

std::vector<ChannelDecoder> DecodersInto(std::vector<std::uint32_t>& out) {
  mesquon::MDFChannelBlock cn;
  cn.dataType = 0;
  cn.bitCount = 32;
  cn.byteCount = 4;
  return {ChannelDecoder::For(cn, 4, mesquon::SampleType::U32, out.data(), out.size())};
}

bool SharedOut() { return mesquon::DecodeRangesFor(kBytes) >= 2; }

}  // namespace

TEST(SharedDecode, ChargesTheWholeSectionToTheCallersBudgetAsOnePassWould) {
  if (!SharedOut()) GTEST_SKIP() << "one core: nothing is shared out";
  RecordsFile file("shared-budget");
  BlockReader in;
  ASSERT_TRUE(in.Open(W(file.path)));
  std::vector<std::uint32_t> values(kRecords, 0xFFFFFFFFu);
  const std::vector<ChannelDecoder> decoders = DecodersInto(values);
  SharedDecoder shared(W(file.path));

  const std::uint64_t before = in.Limits().RecordBytesLeft();
  const auto done = shared.Decode(in, decoders, 0, 4, 0, kRecords, 0, kDrop);
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->records, kRecords);
  EXPECT_EQ(done->status, 0);
  EXPECT_EQ(before - in.Limits().RecordBytesLeft(), kBytes);
  for (std::uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(values[i], i) << i;

  // One byte short of the section: the budget would stop it part way, so it is left to the
  // caller's own pass, and nothing is charged.
  in.Limits().Reset(in.FileSize());
  ASSERT_TRUE(in.Limits().TakeRecordBytes(in.Limits().RecordBytesLeft() - (kBytes - 1)));
  EXPECT_FALSE(shared.Decode(in, decoders, 0, 4, 0, kRecords, 0, kDrop).has_value());
  EXPECT_EQ(in.Limits().RecordBytesLeft(), kBytes - 1);
}

TEST(SharedDecode, ReadersThatCannotBeOpenedAreNotTriedAgain) {
  if (!SharedOut()) GTEST_SKIP() << "one core: nothing is shared out";
  RecordsFile file("shared-source");
  BlockReader in;
  ASSERT_TRUE(in.Open(W(file.path)));
  std::vector<std::uint32_t> values(kRecords);
  const std::vector<ChannelDecoder> decoders = DecodersInto(values);
  // The path the other ranges open: missing, or a file of another size (replaced meanwhile).
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "another size" : "missing");
    const auto elsewhere = mdftest::TempFile("shared-elsewhere");
    std::filesystem::remove(elsewhere);
    if (present) WriteRecords(elsewhere, kRecords / 2);
    SharedDecoder shared(W(elsewhere));
    EXPECT_FALSE(shared.Decode(in, decoders, 0, 4, 0, kRecords, 0, kDrop).has_value());
    // Now the file there is the same: the failure is remembered.
    std::filesystem::remove(elsewhere);
    std::filesystem::copy_file(file.path, elsewhere);
    EXPECT_FALSE(shared.Decode(in, decoders, 0, 4, 0, kRecords, 0, kDrop).has_value());
    in.Limits().Reset(in.FileSize());  // the whole budget for one pass
    EXPECT_TRUE(SharedDecoder(W(elsewhere)).Decode(in, decoders, 0, 4, 0, kRecords, 0, kDrop).has_value());
    std::filesystem::remove(elsewhere);
  }
}

TEST(SharedDecode, HelperThreadsRunEveryShareOfEveryRoundOnceBeforeReturning) {
  // Rounds of changing width on the same helpers; the helpers' shares take longer than the
  // caller's, so that a round that returned early would be seen unfinished.
  mesquon::HelperThreads helpers;
  for (const std::size_t n : {1, 3, 2, 4, 1, 3}) {
    std::vector<std::atomic<int>> ran(n);
    helpers.Run(n, [&](std::size_t k) {
      if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++ran[k];
    });
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(ran[k].load(), 1) << "share " << k << " of " << n;
  }
  // What the caller's share throws comes out once the helpers are done with the round.
  std::atomic<int> finished{0};
  EXPECT_THROW(helpers.Run(3,
                           [&](std::size_t k) {
                             if (k == 0) throw std::runtime_error("share 0");
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                             ++finished;
                           }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 2);
}
