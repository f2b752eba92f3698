// A host program's view: only the exported class, the public header and the shared
// allocator. Arrays that Read allocated are released with delete[].
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "mesquon/QXMDFAccess.h"

namespace {
qxfw::WString TempPath(const char* name) {
  return qxfw::WString((std::filesystem::temp_directory_path() / name).u16string());
}
}  // namespace

TEST(Host, ExportedClassAndArrayOwnership) {
  // The constructors, copy assignment and virtual destructor are exported.
  auto access = std::make_unique<QXCMDFAccess>();
  QXCMDFAccess copy(*access);
  copy = *access;

  QXTStructMDFData out;
  out.versionMajor = 3;
  out.AllocateArrays(1, 1, 2);
  out.timeVectors[0].channelIndex = 0;
  out.timeVectors[0].bitCount = 64;
  out.timeVectors[0].samples.Allocate(2, VT_R8);
  static_cast<double*>(out.timeVectors[0].samples.value.byref)[1] = 0.5;
  MDFSignal& s = out.signals[0];
  s.timeVectorIndex = 0;
  s.channelIndex = 1;
  s.bitCount = 16;
  s.name = u"text";
  s.samples.Allocate(2, VT_BSTR);
  static_cast<BSTR*>(s.samples.value.byref)[0] = SysAllocString(reinterpret_cast<const OLECHAR*>(u"ok"));
  out.channels[1].conversionKind = TextTable;
  out.channels[1].AllocateTable(1);
  out.channels[1].TextTableEntries()[0].text = u"On";

  QXTStructMDFError error;
  const qxfw::WString path = TempPath("mesquon-host.mdf");
  ASSERT_TRUE(QXCMDFAccess::Write(path, &out, &error));
  delete[] out.signals;
  delete[] out.timeVectors;
  delete[] out.channels;

  QXTStructMDFData in;
  ASSERT_TRUE(QXCMDFAccess::Read(path, &in, &error));
  ASSERT_EQ(in.signalCount, 1);
  EXPECT_EQ(static_cast<double*>(in.timeVectors[0].samples.value.byref)[1], 0.5);
  BSTR* texts = static_cast<BSTR*>(in.signals[0].samples.value.byref);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(texts[0])), u"ok");
  EXPECT_EQ(SysStringLen(texts[1]), 0u);
  EXPECT_EQ(in.channels[1].TextTableEntries()[0].text, qxfw::WString(u"On"));
  // The host's array deletion runs every element destructor.
  delete[] in.signals;
  delete[] in.timeVectors;
  delete[] in.channels;
  std::filesystem::remove(std::filesystem::path(path.str()));
}

TEST(Host, SampleArrayAllocateAndRelease) {
  MDFSampleArray a;
  a.Allocate(0, VT_I2);
  EXPECT_EQ(a.value.vt, VT_BYREF | VT_I2);
  EXPECT_EQ(a.value.byref, nullptr);  // no buffer, which Release at sampleCount 0 would never free
  a.Release();
  EXPECT_EQ(a.value.vt, VT_BYREF | VT_I2);

  MDFSampleArray t;
  t.Allocate(3, VT_BSTR);
  static_cast<BSTR*>(t.value.byref)[1] = SysAllocString(reinterpret_cast<const OLECHAR*>(u"x"));
  t.Release();
  EXPECT_EQ(t.sampleCount, 0);
  EXPECT_EQ(t.value.byref, nullptr);

  MDFSampleArray n;
  n.Allocate(5, 99);  // an unknown type allocates nothing but keeps the count
  EXPECT_EQ(n.sampleCount, 5);
  EXPECT_EQ(n.value.vt, VT_EMPTY);
  n.Allocate(4, VT_I8);
  EXPECT_EQ(n.value.vt, VT_I8);
  EXPECT_NE(n.int64Samples, nullptr);
  EXPECT_EQ(n.sampleBuffer, n.int64Samples);
}
