// Values of variable length (VLSD channels): from signal data in every block form, from a
// VLSD channel group, as texts in every encoding and as bytes, whole and in chunks; and crafted
// offsets, lengths and links, each ending the records where the values cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Mdf4Files.h"
#include "MdfImage.h"
#include "mesquon/MdfFile.h"

using namespace mdftest;
using mesquon::Column;
using mesquon::MdfFile;
using mesquon::SampleType;

namespace {

const std::vector<std::string>& kValues = kVlsdValues;
const std::vector<std::size_t>& kPick = kVlsdPick;

std::vector<std::uint64_t> Offsets(const std::vector<std::uint64_t>& at) {
  std::vector<std::uint64_t> out;
  for (std::size_t p : kPick) out.push_back(at[p]);
  return out;
}

std::string Messages(const MdfFile& f) {
  std::string out;
  for (const auto& g : f.GetCatalog().groups) {
    for (const auto& d : g.diagnostics) out += d.message + "\n";
    for (const auto& ch : g.channels)
      for (const auto& d : ch.diagnostics) out += d.message + "\n";
  }
  return out;
}

// The VLSD channel's values, read whole and in chunks of three records, which must agree.
void Texts(MdfFile& f, std::vector<std::string>& out) {
  const Column whole = f.Read(0, 1);
  EXPECT_TRUE(whole.Variable());
  for (std::size_t i = 0; i < whole.Size(); ++i) out.emplace_back(whole.TextAt(i));
  mesquon::Chunk chunk;
  auto cursor = f.Chunks(0, {1}, 3);
  std::size_t at = 0;
  while (cursor.Next(chunk))
    for (std::size_t i = 0; i < chunk.count; ++i, ++at) {
      ASSERT_LT(at, out.size());
      EXPECT_EQ(chunk.columns[0].TextAt(i), out[at]) << "record " << at;
    }
  EXPECT_EQ(at, out.size());
}

std::vector<std::string> Texts(MdfFile& f) {
  std::vector<std::string> out;
  Texts(f, out);
  return out;
}

TEST(Mdf4Vlsd, SignalDataInEveryBlockFormAndAChannelGroup) {
  std::vector<std::string> expected;
  for (std::size_t p : kPick) expected.push_back(kValues[p]);
  for (const auto& [name, image] : VlsdForms()) {
    SCOPED_TRACE(name);
    SavedFile file(image, "mdf4-vlsd.mf4");
    MdfFile f = MdfFile::Open(file.path);
    const mesquon::Channel& ch = f.GetGroup(0).channels.at(1);
    EXPECT_EQ(ch.sampleType, SampleType::String);
    EXPECT_EQ(ch.elementBytes, 0u);
    EXPECT_EQ(Texts(f), expected) << Messages(f);
    EXPECT_TRUE(f.GetCatalog().Clean()) << Messages(f);
  }
}

TEST(Mdf4Vlsd, TextsInEveryEncodingAndBytes) {
  // An empty value first: no text has been converted before it.
  const std::vector<std::string> utf8 = {"", "Gr\xC3\xBC\xC3\x9F" "e", "abc"};
  auto utf16 = [](const std::string& s, bool big) {  // the test's texts are in the BMP
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
      unsigned c = static_cast<unsigned char>(s[i]);
      if (c >= 0xC0) {
        c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
        i += 2;
      } else {
        ++i;
      }
      out += big ? std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)}
                 : std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    }
    return out + std::string(2, '\0');  // terminated, as writers do
  };
  const std::vector<std::string> latin1 = {"", "Gr\xFC\xDF" "e", "abc"};
  struct Case {
    std::uint8_t dataType;
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {7, utf8},
      {6, latin1},
      {8, {utf16(utf8[0], false), utf16(utf8[1], false), utf16(utf8[2], false)}},
      {9, {utf16(utf8[0], true), utf16(utf8[1], true), utf16(utf8[2], true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.dataType});
    std::vector<std::uint64_t> at;
    const std::vector<unsigned char> sd = SignalData(c.stored, at);
    SavedFile file(VlsdFile(at, [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }, c.dataType), "mdf4-vlsd-text.mf4");
    MdfFile f = MdfFile::Open(file.path);
    EXPECT_EQ(Texts(f), utf8) << Messages(f);
  }
  // Bytes come back as stored, zero bytes included.
  const std::vector<std::string> blobs = {std::string("\0\1\2", 3), "", std::string(70, '\xFF')};
  std::vector<std::uint64_t> at;
  const std::vector<unsigned char> sd = SignalData(blobs, at);
  SavedFile file(VlsdFile(at, [&](Mdf4Image& m) { return m.Dz(sd, 0, 0, "SD"); }, 10), "mdf4-vlsd-bytes.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const Column c = f.Read(0, 1);
  ASSERT_EQ(c.Type(), SampleType::Bytes);
  ASSERT_EQ(c.Size(), blobs.size());
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    const auto b = c.BytesAt(i);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), b.size()), blobs[i]);
  }
  // A copy holds the same values.
  const Column copy = c;
  EXPECT_EQ(copy.BytesAt(2).size(), 70u);
  EXPECT_EQ(copy.BytesAt(0)[2], 2);
}

TEST(Mdf4Vlsd, CraftedOffsetsLengthsAndLinks) {
  std::vector<std::uint64_t> at;
  const std::vector<unsigned char> sd = SignalData(kValues, at);
  std::vector<unsigned char> lying = sd;
  lying[at[3]] = 0xFF;  // value 3 declares far more bytes than there are
  lying[at[3] + 1] = 0xFF;
  struct Case {
    const char* name;
    Mdf4Image image;
    std::size_t good;        // values read before the first that cannot be; kFewer: fewer than all
    const char* diagnostic;  // part of one of the file's diagnostics
  };
  std::vector<std::uint64_t> pastEnd = Offsets(at);
  pastEnd[2] = sd.size() + 10;
  std::vector<std::uint64_t> lastLength = Offsets(at);
  lastLength[1] = sd.size() - 2;  // a length field cut by the end
  // Offsets cycling through three compressed fragments inflate one again at every value (values
  // too large to be remembered): the values stop once that exceeds what the file's size allows.
  std::vector<std::string> noise(3);
  std::uint32_t seed = 1;
  for (std::string& v : noise)
    for (int i = 0; i < 5000; ++i) v += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  std::vector<std::uint64_t> noiseAt;
  const std::vector<unsigned char> noiseSd = SignalData(noise, noiseAt);
  std::vector<std::uint64_t> cycling;
  for (std::size_t i = 0; i < 3000; ++i) cycling.push_back(noiseAt[i % 3]);
  auto threeZipped = [&](Mdf4Image& m) {
    return m.Dl(0, {m.Dz(Slice(noiseSd, noiseAt[0], noiseAt[1]), 0, 0, "SD"), m.Dz(Slice(noiseSd, noiseAt[1], noiseAt[2]), 0, 0, "SD"),
                    m.Dz(Slice(noiseSd, noiseAt[2], noiseSd.size()), 0, 0, "SD")},
                {0, noiseAt[1], noiseAt[2]});
  };
  constexpr std::size_t kFewer = SIZE_MAX;
  Mdf4Image numeric = VlsdFile(Offsets(at), [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }, 0);
  Case cases[] = {
      {"an offset past the signal data", VlsdFile(pastEnd, [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }), 2, "lies past the"},
      {"a length field cut by the end", VlsdFile(lastLength, [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }), 1, "lies past the"},
      {"a length past the end", VlsdFile(Offsets(at), [&](Mdf4Image& m) { return m.Dz(lying, 0, 0, "SD"); }), 3,
       "past the end of the signal data"},
      {"a data link to a text block", VlsdFile(Offsets(at), [&](Mdf4Image& m) { return m.Tx("not signal data"); }), 0,
       "the signal data"},
      {"no signal data at all", VlsdFile(Offsets(at), [&](Mdf4Image&) { return 0; }), 0, "lies past the 0 bytes"},
      {"offsets cycling through compressed fragments", VlsdFile(cycling, threeZipped), kFewer, "exceeds the size of the file"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SavedFile file(c.image, "mdf4-vlsd-crafted.mf4");
    MdfFile f = MdfFile::Open(file.path);
    // Every record is there; the values from the first that cannot be had on are empty and
    // marked invalid, in whole reads and in chunks alike.
    const std::uint64_t records = f.GetGroup(0).recordCount;
    const Column values = f.Read(0, 1);
    const std::vector<std::uint8_t> invalid = f.ReadInvalid(0, 1);
    ASSERT_EQ(values.Size(), records) << Messages(f);
    ASSERT_EQ(invalid.size(), records);
    const std::size_t good = static_cast<std::size_t>(std::find(invalid.begin(), invalid.end(), 1) - invalid.begin());
    if (c.good == kFewer) {
      EXPECT_LT(good, records) << Messages(f);
    } else {
      EXPECT_EQ(good, c.good) << Messages(f);
    }
    for (std::size_t i = 0; i < values.Size(); ++i) {
      if (i >= good) {
        EXPECT_EQ(invalid[i], 1) << i;
        EXPECT_EQ(values.TextAt(i), "") << i;
      } else if (c.good != kFewer) {
        EXPECT_EQ(values.TextAt(i), kValues[kPick[i]]) << i;
      }
    }
    std::vector<std::string> chunked;
    Texts(f, chunked);
    EXPECT_EQ(chunked.size(), records);
    EXPECT_NE(Messages(f).find(c.diagnostic), std::string::npos) << Messages(f);
    EXPECT_NE(Messages(f).find("values from record " + std::to_string(good) + " on are empty and marked invalid"),
              std::string::npos)
        << Messages(f);
    EXPECT_EQ(f.Read(0, 0).Size(), records);
  }
  {
    SCOPED_TRACE("numeric values of variable length");
    SavedFile file(numeric, "mdf4-vlsd-numeric.mf4");
    MdfFile f = MdfFile::Open(file.path);
    EXPECT_FALSE(f.GetGroup(0).channels[1].Decodable());
    EXPECT_NE(Messages(f).find("numeric values of variable length"), std::string::npos) << Messages(f);
  }
  {
    SCOPED_TRACE("a data link to a channel group that is not VLSD");
    Mdf4Image m = VlsdGroupFile(kValues, kPick);
    Mdf4Image::Cg4 plain;
    plain.recordId = 7;
    const std::uint64_t other = m.Cg(plain);
    const std::uint64_t cg = Get(m, Get(m, 64 + 24) + 32);
    m.SetLink(cg, 0, other);  // the plain group joins the chain, in place of the VLSD one
    const std::uint64_t value = Get(m, Get(m, cg + 32) + 24);
    m.SetLink(value, 5, other);
    SavedFile file(m, "mdf4-vlsd-plain-group.mf4");
    MdfFile f = MdfFile::Open(file.path);
    EXPECT_FALSE(f.GetGroup(0).channels[1].Decodable());
    EXPECT_NE(Messages(f).find("not a VLSD channel group"), std::string::npos) << Messages(f);
  }
}

TEST(Mdf4Vlsd, OneLargeValueForEveryRecordIsBoundedByTheFileSize) {
  // What the values take is bounded by the file's size, not multiplied by the records that
  // point at one value. (One read: past its budget a read holds 64 MiB and more.)
  std::vector<std::uint64_t> at;
  const std::vector<unsigned char> large = SignalData({std::string(60000, 'r')}, at);
  SavedFile file(VlsdFile(std::vector<std::uint64_t>(4000, 0), [&](Mdf4Image& m) { return m.Dt(large, "SD"); }),
                 "mdf4-vlsd-repeated.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const Column values = f.Read(0, 1);
  ASSERT_EQ(values.Size(), 4000u);
  EXPECT_LE(values.VariableBytes(), 64u * std::filesystem::file_size(file.path) + (64u << 20));
  EXPECT_EQ(values.TextAt(0).size(), 60000u);
  EXPECT_EQ(values.TextAt(3999), "");
  EXPECT_NE(Messages(f).find("take more memory than a file of this size may"), std::string::npos) << Messages(f);
}

TEST(Mdf4Vlsd, ValuesStoredOnceAndPointedAtAgainAreReadOnce) {
  // Two values stored once, a large one that moves the reading past them, then records that
  // point back at the two, alternately: reading each again would take more than the file's
  // size allows, and would end the values.
  std::vector<std::uint64_t> at;
  const std::vector<std::string> stored = {std::string(100, 'a'), std::string(100, 'b'), std::string(300000, 'x')};
  const std::vector<unsigned char> sd = SignalData(stored, at);
  std::vector<std::uint64_t> offsets = {at[0], at[1], at[2]};
  for (std::size_t i = 0; i < 20000; ++i) offsets.push_back(at[i % 2]);
  SavedFile file(VlsdFile(offsets, [&](Mdf4Image& m) { return m.Dt(sd, "SD"); }), "mdf4-vlsd-again.mf4");
  MdfFile f = MdfFile::Open(file.path);
  const Column values = f.Read(0, 1);
  ASSERT_EQ(values.Size(), offsets.size());
  for (std::size_t i = 3; i < values.Size(); ++i)
    ASSERT_EQ(values.TextAt(i), stored[(i - 3) % 2]) << i << "\n" << Messages(f);
  EXPECT_TRUE(f.GetCatalog().Clean()) << Messages(f);
}

}  // namespace
