// Arbitrary exchange structures handed to Write. Write either refuses (258, nothing read
// outside the structure) or produces a file that Read takes back whole: the same groups,
// channels and record counts, and the same values wherever a channel's bits carry its
// element type exactly.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"

namespace {

constexpr VARTYPE kSampleTypes[] = {
    VT_BYREF | VT_I1, VT_BYREF | VT_UI1, VT_BYREF | VT_I2, VT_BYREF | VT_UI2, VT_BYREF | VT_I4,
    VT_BYREF | VT_UI4, VT_BYREF | VT_R4, VT_BYREF | VT_R8, VT_BYREF | VT_BSTR, VT_I8, VT_UI8, VT_EMPTY};

std::u16string Text(FuzzedDataProvider& in) {
  // Mostly short texts; sometimes a short pattern repeated past what a block can carry.
  const std::size_t len = in.ConsumeIntegralInRange<std::size_t>(0, 12);
  std::u16string s;
  for (std::size_t i = 0; i < len; ++i) s.push_back(static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>()));
  if (!s.empty() && in.ConsumeBool() && in.ConsumeBool()) {
    const std::size_t target = in.ConsumeIntegralInRange<std::size_t>(60000, 70000);
    while (s.size() < target) s += s;
  }
  return s;
}

qxfw::WString WText(FuzzedDataProvider& in) { return qxfw::WString(Text(in)); }

void FillSamples(FuzzedDataProvider& in, MDFSampleArray& s, std::int32_t count) {
  const VARTYPE vt = in.PickValueInArray(kSampleTypes);
  s.Allocate(count, static_cast<VARTYPE>(vt & ~VT_BYREF));
  if (vt == VT_EMPTY || count <= 0) return;
  if (vt == (VT_BYREF | VT_BSTR)) {
    BSTR* slots = static_cast<BSTR*>(qxfw::VariantByRef(s.value));
    for (std::int32_t i = 0; i < count; ++i) {
      if (!in.ConsumeBool()) continue;  // a null BSTR is an empty text
      const std::u16string t = Text(in);
      slots[i] = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()), static_cast<unsigned>(t.size()));
    }
    return;
  }
  void* buf = vt == VT_I8 ? static_cast<void*>(s.int64Samples) : vt == VT_UI8 ? static_cast<void*>(s.uint64Samples) : qxfw::VariantByRef(s.value);
  const std::size_t bytes = qxfuzz::ElementWidth(vt) * static_cast<std::size_t>(count);
  std::vector<std::uint8_t> raw = in.ConsumeBytes<std::uint8_t>(bytes);
  raw.resize(bytes);
  std::memcpy(buf, raw.data(), bytes);
}

std::uint16_t Bits(FuzzedDataProvider& in) {
  static constexpr std::uint16_t kUsual[] = {0, 1, 7, 8, 12, 16, 24, 32, 33, 63, 64, 65, 65535};
  return in.ConsumeBool() ? in.PickValueInArray(kUsual) : in.ConsumeIntegral<std::uint16_t>();
}

void FillConversion(FuzzedDataProvider& in, MDFChannelRecord& c) {
  c.conversionKind = in.ConsumeIntegralInRange<std::int32_t>(-1, 9);
  c.rangeValid = in.ConsumeBool();
  c.minValue = in.ConsumeFloatingPoint<double>();
  c.maxValue = in.ConsumeFloatingPoint<double>();
  switch (c.conversionKind) {
    case Rational:
    case Linear:
      for (double& p : c.parameters) p = in.ConsumeFloatingPoint<double>();
      break;
    case Formula: c.formula = WText(in); break;
    case TableInterpolated:
    case TableNoInterpolation:
    case TextTable:
    case TextRangeTable: {
      const std::int32_t n = in.ConsumeIntegralInRange<std::int32_t>(0, 6);
      c.AllocateTable(n);
      for (std::int32_t e = 0; e < n; ++e) {
        if (c.conversionKind == TextTable) {
          c.TextTableEntries()[e].raw = in.ConsumeFloatingPoint<double>();
          c.TextTableEntries()[e].text = WText(in);
        } else if (c.conversionKind == TextRangeTable) {
          c.TextRangeEntries()[e].lower = in.ConsumeFloatingPoint<double>();
          c.TextRangeEntries()[e].upper = in.ConsumeFloatingPoint<double>();
          c.TextRangeEntries()[e].text = WText(in);
        } else {
          c.TablePoints()[e] = {in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>()};
        }
      }
      // A host may declare fewer entries than it allocated, never more.
      if (n > 0 && in.ConsumeBool()) c.tableSize = in.ConsumeIntegralInRange<std::int32_t>(-1, n);
      break;
    }
    default: break;
  }
}

// The element type Read gives a channel written from samples of type vt with b bits, when
// those bits carry every value exactly; VT_EMPTY otherwise.
VARTYPE ExactType(VARTYPE vt, std::uint16_t b) {
  switch (vt) {
    case VT_BYREF | VT_I1: return b == 8 ? VT_I1 : VT_EMPTY;
    case VT_BYREF | VT_UI1: return b == 8 ? VT_UI1 : VT_EMPTY;
    case VT_BYREF | VT_I2: return b == 16 ? VT_I2 : VT_EMPTY;
    case VT_BYREF | VT_UI2: return b == 16 ? VT_UI2 : VT_EMPTY;
    case VT_BYREF | VT_I4: return b == 32 ? VT_I4 : VT_EMPTY;
    case VT_BYREF | VT_UI4: return b == 32 ? VT_UI4 : VT_EMPTY;
    case VT_BYREF | VT_R4: return b == 32 ? VT_R4 : VT_EMPTY;
    case VT_BYREF | VT_R8: return b == 64 ? VT_R8 : VT_EMPTY;
    default: return VT_EMPTY;
  }
}

bool SameValue(VARTYPE vt, const void* a, const void* b) {
  if (vt == VT_R4) {
    float x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, 4) == 0;
  }
  if (vt == VT_R8) {
    double x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, 8) == 0;
  }
  return std::memcmp(a, b, qxfuzz::ElementWidth(vt)) == 0;
}

// The first records samples of what was written come back unchanged.
void ExpectSameSamples(const MDFSampleArray& written, std::uint16_t bits, const MDFSampleArray& read, std::int32_t records) {
  QX_FUZZ_EXPECT(read.sampleCount == records);
  const VARTYPE exact = ExactType(written.value.vt, bits);
  if (exact == VT_EMPTY || records <= 0) return;
  QX_FUZZ_EXPECT(read.value.vt == (VT_BYREF | exact));
  const auto* w = static_cast<const unsigned char*>(qxfw::VariantByRef(written.value));
  const auto* r = static_cast<const unsigned char*>(qxfw::VariantByRef(read.value));
  const std::size_t width = qxfuzz::ElementWidth(exact);
  for (std::int32_t i = 0; i < records; ++i)
    QX_FUZZ_EXPECT(SameValue(exact, w + width * static_cast<std::size_t>(i), r + width * static_cast<std::size_t>(i)));
}

// Write stores a channel with the bits the structure gives. Integer channels (every sample
// type but the reals and texts, which the writer marks as unsigned or signed) of more than
// 32 bits and real channels of more than 64 are valid MDF, but Read refuses them (2055, 2056).
bool HasChannelTooWideToRead(const QXTStructMDFData& d) {
  auto tooWide = [](VARTYPE vt, std::uint16_t bits) {
    if (vt == (VT_BYREF | VT_BSTR)) return false;
    if (vt == (VT_BYREF | VT_R4) || vt == (VT_BYREF | VT_R8)) return bits > 64;
    return bits > 32;
  };
  for (std::int32_t t = 0; t < d.timeVectorCount; ++t)
    if (tooWide(d.timeVectors[t].samples.value.vt, d.timeVectors[t].bitCount)) return true;
  for (std::int32_t s = 0; s < d.signalCount; ++s) {
    const MDFSignal& sig = d.signals[s];
    if (sig.timeVectorIndex >= 0 && sig.timeVectorIndex < d.timeVectorCount && tooWide(sig.samples.value.vt, sig.bitCount))
      return true;
  }
  return false;
}

void CheckReadBack(const QXTStructMDFData& in, const QXTStructMDFData& out) {
  QX_FUZZ_EXPECT(out.versionMajor == in.versionMajor && out.versionMinor == in.versionMinor);
  QX_FUZZ_EXPECT(out.timeVectorCount == in.timeVectorCount);
  // Signals come back grouped by time vector, in the order of their time vectors.
  std::vector<std::int32_t> order;
  for (std::int32_t t = 0; t < in.timeVectorCount; ++t)
    for (std::int32_t s = 0; s < in.signalCount; ++s)
      if (in.signals[s].timeVectorIndex == t) order.push_back(s);
  QX_FUZZ_EXPECT(out.signalCount == static_cast<std::int32_t>(order.size()));
  for (std::int32_t t = 0; t < in.timeVectorCount; ++t) {
    const std::int32_t records = in.timeVectors[t].samples.sampleCount;
    ExpectSameSamples(in.timeVectors[t].samples, in.timeVectors[t].bitCount, out.timeVectors[t].samples, records);
  }
  for (std::size_t k = 0; k < order.size(); ++k) {
    const MDFSignal& w = in.signals[order[k]];
    const MDFSignal& r = out.signals[k];
    QX_FUZZ_EXPECT(r.bitCount == w.bitCount);
    QX_FUZZ_EXPECT(r.timeVectorIndex == w.timeVectorIndex);
    ExpectSameSamples(w.samples, w.bitCount, r.samples, in.timeVectors[w.timeVectorIndex].samples.sampleCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static const qxfuzz::ScratchFile scratch("write.mdf");
  const std::filesystem::path& path = scratch.path;
  FuzzedDataProvider in(bytes, size);
  QXTStructMDFData data;
  const std::int32_t tvs = in.ConsumeIntegralInRange<std::int32_t>(0, 4);
  const std::int32_t sigs = in.ConsumeIntegralInRange<std::int32_t>(0, 8);
  const std::int32_t channels = in.ConsumeIntegralInRange<std::int32_t>(0, tvs + sigs + 1);
  data.AllocateArrays(sigs, tvs, channels);
  data.versionMajor = in.ConsumeBool() ? static_cast<std::int8_t>(in.ConsumeIntegralInRange<int>(2, 3)) : in.ConsumeIntegral<std::int8_t>();
  data.versionMinor = in.ConsumeIntegralInRange<std::int8_t>(-1, 10);
  data.date = WText(in);
  data.author = WText(in);
  data.fileComment = WText(in);
  data.programData = WText(in);
  for (std::int32_t c = 0; c < channels; ++c) FillConversion(in, data.channels[c]);
  for (std::int32_t t = 0; t < tvs; ++t) {
    MDFTimeVector& tv = data.timeVectors[t];
    tv.channelIndex = in.ConsumeIntegralInRange<std::int32_t>(-1, channels);
    tv.bitCount = Bits(in);
    tv.unit = WText(in);
    tv.groupCommentPart1 = WText(in);
    tv.groupCommentPart2 = WText(in);
    FillSamples(in, tv.samples, in.ConsumeIntegralInRange<std::int32_t>(0, 16));
  }
  for (std::int32_t s = 0; s < sigs; ++s) {
    MDFSignal& sig = data.signals[s];
    sig.timeVectorIndex = in.ConsumeIntegralInRange<std::int32_t>(-1, tvs);
    sig.channelIndex = in.ConsumeIntegralInRange<std::int32_t>(-1, channels);
    sig.bitCount = Bits(in);
    sig.name = WText(in);
    sig.longName = WText(in);
    sig.displayName = WText(in);
    sig.comment = WText(in);
    sig.unit = WText(in);
    FillSamples(in, sig.samples, in.ConsumeIntegralInRange<std::int32_t>(0, 16));
  }

  QXTStructMDFError error;
  std::filesystem::remove(path);
  if (QXCMDFAccess::Write(qxfuzz::WidePath(path), &data, &error)) {
    QXTStructMDFData back;
    QXTStructMDFError readError;
    const bool ok = QXCMDFAccess::Read(qxfuzz::WidePath(path), &back, &readError);
    qxfuzz::TouchStructure(back);
    if (HasChannelTooWideToRead(data)) {
      QX_FUZZ_EXPECT(!ok && (readError.code == mesquon::kStatusCnIntegerTooWide || readError.code == mesquon::kStatusCnFloatTooWide));
    } else {
      if (!ok || readError.code != 0)
        std::fprintf(stderr, "read back: %d %s\n", readError.code, qxfw::ToUtf8(readError.message.view()).c_str());
      QX_FUZZ_EXPECT(ok && readError.code == 0);
      CheckReadBack(data, back);
    }
    qxfuzz::ReleaseAll(back);
  } else {
    QX_FUZZ_EXPECT(error.code == mesquon::kStatusFileCreateFailed);
  }
  qxfuzz::ReleaseAll(data);
  return 0;
}
