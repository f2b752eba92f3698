/*
 * Runs qxfw::File against real files in the temporary directory. The tests cover a failed open,
 * writing and then replacing a file before reading it back through seeks, appending a range of one
 * file to another with CopyFrom, and, off Windows, a write to /dev/full whose error shows up at
 * Close. The tests remove the files they create once they have checked them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "qxfw/File.h"

using qxfw::File;

namespace {
// Builds a path in the system temporary directory and turns its narrow form into a WString through
// FromUtf8.
qxfw::WString TempPath(const char* name) {
  const auto p = std::filesystem::temp_directory_path() / name;
  return qxfw::WString(qxfw::FromUtf8(p.string()));
}
}  // namespace

TEST(File, OpenFailureIsAResult) {
  File f;
  EXPECT_FALSE(f.Open(TempPath("qx-no-such-dir/none.bin"), File::modeRead));
  EXPECT_FALSE(f.IsOpen());
  // Reading from a file that is not open throws, even when zero bytes are asked for.
  EXPECT_THROW(f.Read(nullptr, 0), qxfw::FileException);
}

TEST(File, WriteReplaceThenReadWithSeeks) {
  const auto path = TempPath("qx-file-test.bin");
  {
    File w;
    ASSERT_TRUE(w.Open(path, File::modeCreateExclusive));
    // A 3 MiB write follows a 3-byte one, with each byte set to i*7 cut to 8 bits, so the position
    // ends at 3 + 3145728.
    std::vector<unsigned char> big(3 * 1024 * 1024);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
    w.Write("abc", 3);
    w.Write(big.data(), big.size());
    EXPECT_EQ(w.GetPosition(), 3 + big.size());
    w.Close();
  }
  {
    File w;  // replacing truncates the old content
    ASSERT_TRUE(w.Open(path, File::modeCreateExclusive));
    std::vector<unsigned char> data(200000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i % 251);
    // The 200000 bytes go out in 200 writes of 1000, so the reads below cross the joins between
    // writes.
    for (std::size_t i = 0; i < data.size(); i += 1000) w.Write(data.data() + i, 1000);
    w.Close();
  }
  File r;
  ASSERT_TRUE(r.Open(path, File::modeRead));
  EXPECT_EQ(r.GetLength(), 200000u);
  unsigned char b[4] = {};
  r.Seek(150000);
  ASSERT_EQ(r.Read(b, 4), 4u);
  // Byte 150000 holds 150000 % 251 = 153.
  EXPECT_EQ(b[0], 150000 % 251);
  r.Seek(10);
  ASSERT_EQ(r.Read(b, 1), 1u);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(r.GetPosition(), 11u);
  std::vector<unsigned char> all(300000);
  r.Seek(0);
  // Asking for 300000 bytes from offset 0 returns only the 200000 the file holds.
  EXPECT_EQ(r.Read(all.data(), all.size()), 200000u);
  EXPECT_EQ(all[199999], 199999 % 251);
  r.Seek(199998);
  // From offset 199998 only 2 bytes remain, so a 4-byte read returns 2.
  EXPECT_EQ(r.Read(b, 4), 2u);
  r.Close();
  std::remove(qxfw::ToUtf8(path.view()).c_str());
}

// A copied range lands after what was written before it (still buffered), and writing goes on
// after it; a range past the source's end copies what is there.
TEST(File, CopyFromAppendsARangeOfAnotherFile) {
  const auto sourcePath = TempPath("qx-copy-source.bin");
  const auto targetPath = TempPath("qx-copy-target.bin");
  std::vector<unsigned char> data(3 * 1024 * 1024 + 17);
  // The size is 3 MiB plus 17, so the copied range does not end on a round boundary.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + i / 251);
  {
    File w;
    ASSERT_TRUE(w.Open(sourcePath, File::modeCreateExclusive));
    w.Write(data.data(), data.size());
    w.Close();
  }
  File source;
  ASSERT_TRUE(source.Open(sourcePath, File::modeRead));
  File w;
  ASSERT_TRUE(w.Open(targetPath, File::modeCreateExclusive));
  w.Write("head", 4);
  // The range starts at offset 5 and is 10 bytes short of the size, so it leaves out 5 bytes at
  // each end. CopyFrom returns the count it copied, and the target's position moves on by that
  // count.
  EXPECT_EQ(w.CopyFrom(source, 5, data.size() - 10), data.size() - 10);
  EXPECT_EQ(w.GetPosition(), 4 + data.size() - 10);
  w.Write("tail", 4);
  // Asking for 100 bytes starting 3 before the end copies only the 3 that are there.
  EXPECT_EQ(w.CopyFrom(source, data.size() - 3, 100), 3u);
  w.Close();
  source.Close();
  std::vector<unsigned char> expected = {'h', 'e', 'a', 'd'};
  expected.insert(expected.end(), data.begin() + 5, data.end() - 5);
  expected.insert(expected.end(), {'t', 'a', 'i', 'l'});
  expected.insert(expected.end(), data.end() - 3, data.end());
  File r;
  ASSERT_TRUE(r.Open(targetPath, File::modeRead));
  // One byte more than expected is asked for, so any extra bytes in the target would make the
  // count differ.
  std::vector<unsigned char> got(expected.size() + 1);
  EXPECT_EQ(r.Read(got.data(), got.size()), expected.size());
  got.resize(expected.size());
  EXPECT_TRUE(got == expected);
  r.Close();
  std::remove(qxfw::ToUtf8(sourcePath.view()).c_str());
  std::remove(qxfw::ToUtf8(targetPath.view()).c_str());
}

#if !defined(_WIN32)
TEST(File, FullDeviceThrowsOnFlushAndCloses) {
  File w;
  ASSERT_TRUE(w.Open(qxfw::WString(u"/dev/full"), File::modeCreateExclusive));
  std::vector<char> data(4096, 'x');
  w.Write(data.data(), data.size());
  // Write did not throw. The error comes when Close pushes the data to the device, and the file
  // counts as closed even so.
  EXPECT_THROW(w.Close(), qxfw::FileException);
  EXPECT_FALSE(w.IsOpen());
}
#endif
