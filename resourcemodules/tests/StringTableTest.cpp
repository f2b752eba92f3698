// The string tables of the four modules against the documented texts: every id with its
// exact text, and no string where none is documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <set>
#include <span>
#include <string>

#include "ModuleUnderTest.h"
#include "qxfw/StringResource.h"
#include "qxfw/WString.h"

namespace restest {
namespace {

struct ExpectedString {
  unsigned id;
  const char16_t* text;
};

#include "data/AmbroweStrings.inc"
#include "data/OstravinStrings.inc"
#include "data/SorvellStrings.inc"
#include "data/TarnquillStrings.inc"

constexpr std::uint16_t kRtString = 6;

struct Table {
  Module module;
  std::span<const ExpectedString> strings;
  std::size_t count;
};

const Table kTables[] = {{Module::kAmbrowe, kAmbroweStrings, 112},
                         {Module::kTarnquill, kTarnquillStrings, 128},
                         {Module::kSorvell, kSorvellStrings, 49},
                         {Module::kOstravin, kOstravinStrings, 82}};

void PrintTo(const Table& t, std::ostream* os) { *os << ModuleName(t.module); }

class StringTables : public ::testing::TestWithParam<Table> {};

INSTANTIATE_TEST_SUITE_P(AllModules, StringTables, ::testing::ValuesIn(kTables),
                         [](const auto& p) { return std::string(ModuleName(p.param.module)); });

std::string Utf8(const std::u16string& s) { return qxfw::ToUtf8(s); }

TEST_P(StringTables, EveryDocumentedTextIsThereExactly) {
  const auto& table = GetParam();
  EXPECT_EQ(table.strings.size(), table.count);
  for (const auto& s : table.strings) {
    EXPECT_EQ(Utf8(LoadString(table.module, s.id)), Utf8(s.text)) << "id " << s.id;
  }
}

// Reads every block of the table straight from the module, so that a string the table does
// not document is found too, and the blocks carry the French language.
TEST_P(StringTables, NoOtherStringsAndEveryBlockIsFrench) {
  const auto& table = GetParam();
  std::set<unsigned> documented, blocks;
  for (const auto& s : table.strings) {
    documented.insert(s.id);
    blocks.insert(s.id / 16 + 1);
  }
  std::size_t found = 0;
  for (const auto& entry : qxfw::EnumerateResources(Handle(table.module))) {
    if (!entry.type.IsId() || entry.type.Id() != kRtString) continue;
    ASSERT_TRUE(entry.name.IsId());
    const unsigned block = entry.name.Id();
    EXPECT_EQ(entry.language, 1036) << "block " << block;
    EXPECT_TRUE(blocks.count(block)) << "undocumented block " << block;
    const auto bytes = FrenchResource(table.module, kRtString, static_cast<std::uint16_t>(block));
    for (unsigned i = 0; i < 16; ++i) {
      qxfw::WString text;
      ASSERT_TRUE(qxfw::StringFromBlock(bytes, i, text));
      const unsigned id = (block - 1) * 16 + i;
      if (!text.IsEmpty()) {
        ++found;
        EXPECT_TRUE(documented.count(id)) << "undocumented string " << id;
      }
    }
  }
  EXPECT_EQ(found, table.count);
}

TEST(StringTableEdges, SingleBlanksTrailingBlanksAndLineFeedsSurvive) {
  EXPECT_EQ(LoadString(Module::kAmbrowe, 100), u" ");
  EXPECT_EQ(LoadString(Module::kTarnquill, 199), u" ");
  EXPECT_EQ(LoadString(Module::kTarnquill, 100), u"CCPDevice");
  EXPECT_EQ(LoadString(Module::kOstravin, 21), u"");
  EXPECT_EQ(LoadString(Module::kOstravin, 58), u"");
  EXPECT_EQ(LoadString(Module::kOstravin, 85), u"");
  EXPECT_EQ(LoadString(Module::kOstravin, 0), u"");
  const auto s67 = LoadString(Module::kOstravin, 67);
  ASSERT_FALSE(s67.empty());
  EXPECT_EQ(s67.back(), u' ');
  EXPECT_NE(LoadString(Module::kOstravin, 34).find(u"dans la  base"), std::u16string::npos);
  for (unsigned id : {49u, 68u, 69u, 82u})
    EXPECT_NE(LoadString(Module::kOstravin, id).find(u'\n'), std::u16string::npos) << id;
  const auto doc = LoadString(Module::kSorvell, 5000);
  EXPECT_EQ(std::count(doc.begin(), doc.end(), u'\n'), 8);  // nine fields
  EXPECT_EQ(doc.front(), u'\n');
  EXPECT_EQ(doc.back(), u'\n');
}

}  // namespace
}  // namespace restest
