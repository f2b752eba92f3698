#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qxfw/BstrArena.h"
#include "qxfw/CodePage.h"
#include "qxfw/Ole.h"

TEST(Ole, BstrCarriesByteLengthAheadAndTerminator) {
  const OLECHAR text[] = {'M', 'D', 'F', 0};
  BSTR b = SysAllocStringLen(text, 3);
  ASSERT_NE(b, nullptr);
  std::uint32_t prefix = 0;
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
  SysFreeString(nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Ole, VariantLayoutAndInitClear) {
  // The value 8 bytes in, with room for two pointers (a record and its type information).
  static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*));
  VARIANT v;
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  double d = 1.0;
  qxfw::SetVariantByRef(v, VT_BYREF | VT_R8, &d);
  EXPECT_EQ(qxfw::VariantType(v), VT_BYREF | VT_R8);
  EXPECT_EQ(reinterpret_cast<char*>(&v.byref) - reinterpret_cast<char*>(&v), 8);
  VariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

// Strings of an arena are ordinary BSTRs: any length (the longest take heap blocks of their
// own), text or zeros, 4-aligned, outliving their arena, freed in any order on any thread.
// The sanitizer builds report a block freed twice, used after its release, or never freed.
TEST(BstrArena, StringsAreOrdinaryBstrsFreedInAnyOrderOnAnyThread) {
  std::mt19937 random(20261213);
  std::vector<BSTR> made;
  std::vector<std::u16string> expected;
  {
    qxfw::BstrArena arena;
    const std::size_t lengths[] = {0, 1, 7, 64, 300, 5000, 1u << 20};  // up to 2 MiB of text
    for (int i = 0; i < 60000; ++i) {
      const std::size_t length = i % 997 == 0 ? lengths[i % 7] : random() % 200;
      std::u16string text(length, u'\0');
      const bool zeros = i % 11 == 0;
      if (!zeros)
        for (char16_t& c : text) c = static_cast<char16_t>(1 + random() % 0xFFFE);
      BSTR b = arena.Alloc(zeros ? nullptr : reinterpret_cast<const OLECHAR*>(text.data()), static_cast<unsigned>(length));
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b) % 4, 0u);
      made.push_back(b);
      expected.push_back(std::move(text));
    }
    // Some go before the arena does.
    for (std::size_t i = 0; i < made.size(); i += 3) {
      SysFreeString(made[i]);
      made[i] = nullptr;
    }
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (!made[i]) continue;
    ASSERT_EQ(SysStringLen(made[i]), expected[i].size()) << i;
    ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t*>(made[i]), expected[i].size()), expected[i]) << i;
    ASSERT_EQ(made[i][expected[i].size()], 0) << i;
  }
  std::shuffle(made.begin(), made.end(), random);
  std::vector<std::thread> threads;
  const std::size_t share = made.size() / 4 + 1;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&made, t, share] {
      for (std::size_t i = t * share; i < std::min(made.size(), (t + 1) * share); ++i) SysFreeString(made[i]);
    });
  for (std::thread& t : threads) t.join();
}

// Narrow fields made into BSTRs in one step come out as AnsiToWide gives their text (up to the
// first zero byte), in each code page this build converts: random bytes (invalid sequences and
// zeros included) of every length, some longer than an arena block takes, among strings made
// the other way. Every string is checked once all
// are made, so that one written over by its neighbour shows.
TEST(BstrArena, AnsiFieldsComeOutAsAnsiToWideGivesTheirTexts) {
  std::vector<unsigned> pages = {qxfw::ThreadAnsiCodePage()};
#if !defined(_WIN32)
  pages = {1252, 65001, 932};
#endif
  std::mt19937 random(20261214);
  for (const unsigned page : pages) {
#if !defined(_WIN32)
    ASSERT_TRUE(qxfw::SetThreadAnsiCodePage(page));
#endif
    SCOPED_TRACE(page);
    std::vector<BSTR> made;
    std::vector<std::u16string> expected;
    {
      qxfw::BstrArena arena;
      for (int i = 0; i < 6000; ++i) {
        const std::size_t length = i % 2999 == 0 ? (std::size_t{1} << 20) + 5 : random() % (i % 2 ? 40 : 300);
        std::string text(length, '\0');
        for (char& c : text) c = static_cast<char>(random() % 4 ? 0x20 + random() % 0x5F : random() % 256);
        if (i % 3 == 1 && length > 0) text[random() % length] = '\0';
        if (i % 3 == 0) {
          const std::u16string wide(length % 50, u'w');
          made.push_back(arena.Alloc(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<unsigned>(wide.size())));
          expected.push_back(wide);
        }
        made.push_back(arena.AllocAnsiField(text));
        expected.push_back(qxfw::AnsiToWide(text.substr(0, text.find('\0'))));
        ASSERT_NE(made.back(), nullptr);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(made.back()) % 4, 0u);
      }
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
      ASSERT_EQ(SysStringLen(made[i]), expected[i].size()) << i;
      ASSERT_EQ(std::u16string(reinterpret_cast<const char16_t*>(made[i]), expected[i].size()), expected[i]) << i;
      ASSERT_EQ(made[i][expected[i].size()], 0) << i;
      SysFreeString(made[i]);
    }
  }
#if !defined(_WIN32)
  ASSERT_TRUE(qxfw::SetThreadAnsiCodePage(1252));
#endif
}
