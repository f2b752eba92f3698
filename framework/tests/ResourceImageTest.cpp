// The compiled resource image that the Linux build carries in each module: records are found
// by type, name and language, and a damaged image is refused without reading past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qxfw/ResourceImage.h"

namespace {

using Bytes = std::vector<std::byte>;

void Put16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::byte>(v & 0xFF));
  out.push_back(static_cast<std::byte>(v >> 8 & 0xFF));
}
void Put32(Bytes& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Pad4(Bytes& out) {
  while (out.size() % 4) out.push_back(std::byte{0});
}
void PutId(Bytes& out, const qxfw::ResId& id) {
  if (id.IsId()) {
    Put16(out, 0xFFFF);
    Put16(out, id.Id());
  } else {
    for (char16_t c : id.Name()) Put16(out, c);
    Put16(out, 0);
  }
}

// One record as the resource compiler writes it.
Bytes Record(const qxfw::ResId& type, const qxfw::ResId& name, std::uint16_t language, const std::string& data) {
  Bytes ids;
  PutId(ids, type);
  PutId(ids, name);
  Pad4(ids);
  Bytes out;
  Put32(out, static_cast<std::uint32_t>(data.size()));
  Put32(out, static_cast<std::uint32_t>(8 + ids.size() + 16));
  out.insert(out.end(), ids.begin(), ids.end());
  Put32(out, 0);       // data version
  Put16(out, 0x1030);  // memory flags
  Put16(out, language);
  Put32(out, 0);  // version
  Put32(out, 0);  // characteristics
  for (char c : data) out.push_back(static_cast<std::byte>(c));
  Pad4(out);
  return out;
}

Bytes Image(const std::vector<Bytes>& records) {
  constexpr std::uint16_t kNone = 0;
  Bytes out = Record(kNone, kNone, 0, "");  // the empty marker that opens every image
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

std::string Text(std::span<const std::byte> data) { return {reinterpret_cast<const char*>(data.data()), data.size()}; }

TEST(ResourceImage, RecordsWithNumbersNamesAndLanguages) {
  const Bytes image = Image({Record(23, 206, 1036, "<Root/>"), Record(u"CUSTOM", u"Logo", 0, "abcde")});
  const auto records = qxfw::ParseResourceImage(image);
  ASSERT_TRUE(records.has_value());
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].type, qxfw::ResId(23));
  EXPECT_EQ((*records)[0].name, qxfw::ResId(206));
  EXPECT_EQ((*records)[0].language, 1036);
  EXPECT_EQ((*records)[0].memoryFlags, 0x1030);
  EXPECT_EQ(Text((*records)[0].data), "<Root/>");
  EXPECT_EQ((*records)[1].type, qxfw::ResId(u"custom")) << "names compare without regard to case";
  EXPECT_EQ(Text((*records)[1].data), "abcde");
}

TEST(ResourceImage, LastRecordMayLackItsPadding) {
  Bytes image = Image({Record(6, 1, 1036, "abcde")});
  image.resize(image.size() - 3);
  const auto records = qxfw::ParseResourceImage(image);
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(Text(records->at(0).data), "abcde");
}

// A byte offset into a one-record image after the marker (32 bytes), and what is put there.
struct Damage {
  const char* what;
  std::size_t offset;
  std::uint32_t value;
  bool truncate;  // cut the image at offset instead
};

const Damage kDamages[] = {
    {"sizes cut short", 32 + 5, 0, true},
    {"header shorter than its fixed parts", 32 + 4, 12, false},
    {"header larger than the image", 32 + 4, 0x10000, false},
    {"data larger than the image", 32, 0xFFFFFFF0u, false},
    {"data one byte past the end", 32, 9, false},
    {"empty type name", 32 + 8, 0x00000000, false},
    {"trailer cut off after the ids", 32 + 4, 28, false},
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.what; }

class DamagedImage : public ::testing::TestWithParam<Damage> {};
INSTANTIATE_TEST_SUITE_P(ResourceImage, DamagedImage, ::testing::ValuesIn(kDamages));

TEST_P(DamagedImage, IsRefused) {
  Bytes image = Image({Record(6, 1, 1036, "12345678")});
  const auto& d = GetParam();
  if (d.truncate) {
    image.resize(d.offset);
  } else {
    Bytes value;
    Put32(value, d.value);
    std::copy(value.begin(), value.end(), image.begin() + static_cast<std::ptrdiff_t>(d.offset));
  }
  EXPECT_FALSE(qxfw::ParseResourceImage(image).has_value()) << d.what;
}

TEST(ResourceImage, NameWithoutTerminatorInsideItsHeaderIsRefused) {
  Bytes image = Image({Record(u"ABCDEFGHIJKLMNOP", 1, 1036, "x")});
  Bytes headerSize;
  Put32(headerSize, 28);  // the header now ends inside the type's name
  std::copy(headerSize.begin(), headerSize.end(), image.begin() + 32 + 4);
  EXPECT_FALSE(qxfw::ParseResourceImage(image).has_value());
}

// Every cut of a valid image either parses into records that lie inside it or is refused.
TEST(ResourceImage, EveryTruncationStaysInside) {
  const Bytes image = Image({Record(23, 206, 1036, "<Root/>"), Record(u"T", u"NAME", 1033, "xyz")});
  for (std::size_t size = 0; size <= image.size(); ++size) {
    const std::span<const std::byte> cut(image.data(), size);
    const auto records = qxfw::ParseResourceImage(cut);
    if (!records) continue;
    for (const auto& r : *records) {
      EXPECT_GE(r.data.data(), cut.data());
      EXPECT_LE(r.data.data() + r.data.size(), cut.data() + cut.size());
    }
  }
}

// Which record a lookup chooses among the languages present.
struct Choice {
  std::vector<std::uint16_t> present;
  std::uint16_t asked;
  int chosen;  // index into present, -1 for none
};

const Choice kChoices[] = {
    {{1033, 1036, 0x000C, 0}, 1036, 1},    // the exact language
    {{1033, 0x000C, 0}, 0x080C, 1},        // Belgian French: French with neutral sublanguage
    {{1033, 1036, 0}, 1031, 2},            // German: the neutral one
    {{1033, 1036}, 1031, -1},              // nothing that fits
    {{1036, 1033}, 0, 0},                  // the module's own choice: the first present
    {{1036, 0}, 0, 1},                     // ... but a neutral one first
};

void PrintTo(const Choice& c, std::ostream* os) { *os << "asked " << c.asked; }

class LanguageChoice : public ::testing::TestWithParam<Choice> {};
INSTANTIATE_TEST_SUITE_P(ResourceImage, LanguageChoice, ::testing::ValuesIn(kChoices));

TEST_P(LanguageChoice, FollowsTheFallbackOrder) {
  std::vector<Bytes> records;
  for (std::size_t i = 0; i < GetParam().present.size(); ++i)
    records.push_back(Record(6, 1, GetParam().present[i], std::to_string(i)));
  records.push_back(Record(6, 2, GetParam().asked, "another name"));
  const Bytes image = Image(records);
  const auto parsed = qxfw::ParseResourceImage(image);
  ASSERT_TRUE(parsed.has_value());
  const auto* chosen = qxfw::SelectResource(*parsed, 6, 1, GetParam().asked);
  if (GetParam().chosen < 0) {
    EXPECT_EQ(chosen, nullptr);
  } else {
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(Text(chosen->data), std::to_string(GetParam().chosen));
  }
}

}  // namespace
