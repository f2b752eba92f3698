#include "SampleStorage.h"

#include <algorithm>
#include <cstring>

#include "HostElementType.h"
#include "mesquon/QXMDFAccess.h"
#include "qxfw/MemoryAdvice.h"

namespace mesquon {

namespace {
template <typename T>
T* Unset(std::size_t n) {
  // Default-initialized: no zero fill. No samples, no buffer: the host's release frees
  // nothing at a count of 0.
  return n ? new T[n] : nullptr;
}
}  // namespace

SampleStorage::~SampleStorage() {
  for (const Buffer& b : unset_)
    if (b.group >= decoded_.size() || !decoded_[b.group]) std::memset(b.samples->sampleBuffer, 0, b.bytes);
}

void SampleStorage::Allocate(MDFSampleArray& samples, std::int32_t count, VARTYPE vt, std::size_t group) {
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  void* buffer = nullptr;
  switch (vt) {
    case VT_I1: buffer = Unset<std::int8_t>(n); break;
    case VT_UI1: buffer = Unset<std::uint8_t>(n); break;
    case VT_I2: buffer = Unset<std::int16_t>(n); break;
    case VT_UI2: buffer = Unset<std::uint16_t>(n); break;
    case VT_I4: buffer = Unset<std::int32_t>(n); break;
    case VT_UI4: buffer = Unset<std::uint32_t>(n); break;
    case VT_R4: buffer = Unset<float>(n); break;
    case VT_R8: buffer = Unset<double>(n); break;
    case VT_BSTR: {
      // Null strings from the start, written whole right away: a large array is advised first,
      // as the other buffers are, so that its pages come without a fault each.
      BSTR* texts = Unset<BSTR>(n);
      if (n * sizeof(BSTR) >= kAdviseBufferBytes) {
        const qxfw::MemoryRange range{texts, n * sizeof(BSTR)};
        qxfw::PrepareForFill(&range, 1);
      }
      std::fill_n(texts, n, nullptr);
      samples.sampleCount = count;
      qxfw::SetVariantByRef(samples.value, static_cast<VARTYPE>(VT_BYREF | VT_BSTR), texts);
      return;
    }
    default:
      // Other types as the exchange structure makes them.
      samples.Allocate(count, vt);
      return;
  }
  samples.sampleCount = count;
  qxfw::SetVariantByRef(samples.value, static_cast<VARTYPE>(VT_BYREF | vt), buffer);
  samples.sampleBuffer = buffer;
  if (buffer) unset_.push_back({&samples, n * ElementBytes(vt), group});
}

void SampleStorage::Prepare() {
  std::vector<qxfw::MemoryRange> ranges;
  std::size_t total = 0;
  for (const Buffer& b : unset_) {
    if (b.bytes < kAdviseBufferBytes) continue;
    ranges.push_back({b.samples->sampleBuffer, b.bytes});
    total += b.bytes;
  }
  if (total >= kAdviseTotalBytes) qxfw::PrepareForFill(ranges.data(), ranges.size());
}

void SampleStorage::MarkDecoded(std::size_t group) {
  if (group >= decoded_.size()) decoded_.resize(group + 1, false);
  decoded_[group] = true;
}

}  // namespace mesquon
