// What the fuzz targets share: a scratch file per process, and a walk over everything a Read
// hands to the host, so that the sanitizers see every buffer at its declared length.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "mesquon/QXMDFAccess.h"
#include "mesquon/Samples.h"

namespace qxfuzz {

// Stops the run with a finding when an expectation of the target does not hold.
#define QX_FUZZ_EXPECT(cond)                                                      \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// A file of this process in memory-backed storage where there is such (no disk wear),
// removed when the process ends normally.
struct ScratchFile {
  std::filesystem::path path;
  explicit ScratchFile(const char* name) {
    const std::filesystem::path dir = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path();
    path = dir / ("mesquon-fuzz-" + std::to_string(::getpid()) + "-" + name);
  }
  ~ScratchFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

inline qxfw::WString WidePath(const std::filesystem::path& p) { return qxfw::WString(p.u16string()); }

inline std::size_t ElementWidth(VARTYPE vt) {
  switch (vt & ~VT_BYREF) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_UI4: case VT_R4: return 4;
    default: return 8;
  }
}

// Reads every byte of a sample buffer, and every text sample, at the array's declared count.
inline std::uint64_t TouchSamples(const MDFSampleArray& s) {
  std::uint64_t sum = 0;
  if (s.value.vt == VT_EMPTY || s.sampleCount <= 0) return 0;
  const void* buffer = s.value.vt == VT_I8 ? static_cast<const void*>(s.int64Samples)
                       : s.value.vt == VT_UI8 ? static_cast<const void*>(s.uint64Samples)
                                              : qxfw::VariantByRef(s.value);
  QX_FUZZ_EXPECT(buffer != nullptr);
  if (s.value.vt == (VT_BYREF | VT_BSTR)) {
    const BSTR* texts = static_cast<const BSTR*>(buffer);
    for (std::int32_t i = 0; i < s.sampleCount; ++i)
      if (texts[i]) {
        const unsigned n = SysStringLen(texts[i]);
        for (unsigned k = 0; k <= n; ++k) sum += static_cast<std::uint16_t>(texts[i][k]);
      }
    return sum;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const std::size_t total = ElementWidth(s.value.vt) * static_cast<std::size_t>(s.sampleCount);
  for (std::size_t i = 0; i < total; ++i) sum += bytes[i];
  return sum;
}

// Walks all that a successful or failed Read left for the host; checks what must hold for a
// host to use it without reading outside an array.
inline std::uint64_t TouchStructure(const QXTStructMDFData& d) {
  std::uint64_t sum = 0;
  QX_FUZZ_EXPECT(d.signalCount >= 0 && d.timeVectorCount >= 0 && d.channelCount >= 0);
  QX_FUZZ_EXPECT(d.signalCount + d.timeVectorCount == d.channelCount);
  for (std::int32_t i = 0; i < d.signalCount; ++i) {
    const MDFSignal& s = d.signals[i];
    // -1 where a failed read stopped before mapping the channel.
    QX_FUZZ_EXPECT(s.channelIndex >= -1 && s.channelIndex < d.channelCount);
    sum += TouchSamples(s.samples) + s.name.view().size() + s.comment.view().size() + s.displayName.view().size();
  }
  for (std::int32_t i = 0; i < d.timeVectorCount; ++i) {
    const MDFTimeVector& t = d.timeVectors[i];
    QX_FUZZ_EXPECT(t.channelIndex >= -1 && t.channelIndex < d.channelCount);
    sum += TouchSamples(t.samples) + t.groupCommentPart1.view().size() + t.groupCommentPart2.view().size();
  }
  for (std::int32_t i = 0; i < d.channelCount; ++i) {
    const MDFChannelRecord& c = d.channels[i];
    QX_FUZZ_EXPECT(c.conversionKind >= Identity && c.conversionKind <= Unsupported);
    QX_FUZZ_EXPECT(c.tableSize >= 0);
    switch (c.conversionKind) {
      case TableInterpolated:
      case TableNoInterpolation:
        for (std::int32_t e = 0; e < c.tableSize; ++e) sum += static_cast<std::uint64_t>(c.TablePoints()[e].raw != 0);
        break;
      case TextTable:
        for (std::int32_t e = 0; e < c.tableSize; ++e) sum += c.TextTableEntries()[e].text.view().size();
        break;
      case TextRangeTable:
        for (std::int32_t e = 0; e < c.tableSize; ++e) sum += c.TextRangeEntries()[e].text.view().size();
        break;
      default: break;
    }
    sum += c.formula.view().size();
  }
  return sum;
}

// Releases the arrays as a host does: what the leak checker reports after this is a leak.
inline void ReleaseAll(QXTStructMDFData& d) { d.ReleaseArrays(); }

// Whether chunk holds the values of column a from index at on, value for value.
inline bool SameValues(const mesquon::Column& a, std::size_t at, const mesquon::Column& chunk) {
  const std::size_t width = a.ElementBytes() ? a.ElementBytes() : mesquon::SampleTypeBytes(a.Type());
  if (chunk.Type() != a.Type() || at + chunk.Size() > a.Size() || chunk.Variable() != a.Variable()) return false;
  if (a.Variable()) {
    for (std::size_t i = 0; i < chunk.Size(); ++i) {
      const auto x = a.BytesAt(at + i), y = chunk.BytesAt(i);
      if (x.size() != y.size() || (!x.empty() && std::memcmp(x.data(), y.data(), x.size()) != 0)) return false;
    }
    return true;
  }
  return chunk.Size() == 0 || std::memcmp(a.Data() + at * width, chunk.Data(), chunk.Size() * width) == 0;
}

}  // namespace qxfuzz
