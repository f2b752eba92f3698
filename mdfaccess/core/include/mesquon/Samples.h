// The raw values of one channel over a run of records.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include "mesquon/Span.h"
#include <string_view>
#include <vector>

#include "mesquon/Catalog.h"

namespace mesquon {

template <class T> constexpr SampleType SampleTypeOf = SampleType::None;
template <> inline constexpr SampleType SampleTypeOf<std::uint8_t> = SampleType::U8;
template <> inline constexpr SampleType SampleTypeOf<std::uint16_t> = SampleType::U16;
template <> inline constexpr SampleType SampleTypeOf<std::uint32_t> = SampleType::U32;
template <> inline constexpr SampleType SampleTypeOf<std::uint64_t> = SampleType::U64;
template <> inline constexpr SampleType SampleTypeOf<std::int8_t> = SampleType::I8;
template <> inline constexpr SampleType SampleTypeOf<std::int16_t> = SampleType::I16;
template <> inline constexpr SampleType SampleTypeOf<std::int32_t> = SampleType::I32;
template <> inline constexpr SampleType SampleTypeOf<std::int64_t> = SampleType::I64;
template <> inline constexpr SampleType SampleTypeOf<float> = SampleType::F32;
template <> inline constexpr SampleType SampleTypeOf<double> = SampleType::F64;

// Values stored back to back: numeric ones as their C++ type, byte arrays and texts as
// elementBytes bytes each (a text ends at its first zero byte or at its width). Byte arrays and
// texts of variable length (MDF 4 VLSD channels) have elementBytes 0: each value has its own
// length, BytesAt and TextAt give them, and Data() is not laid out by index.
class MESQUON_API Column {
 public:
  Column() = default;
  Column(SampleType type, std::uint32_t elementBytes, std::size_t size);
  Column(const Column& other);
  Column& operator=(const Column& other);
  Column(Column&& other) noexcept;
  Column& operator=(Column&& other) noexcept;
  ~Column() = default;

  SampleType Type() const { return type_; }
  std::uint32_t ElementBytes() const { return elementBytes_; }
  std::size_t Size() const { return size_; }

  template <class T> Span<const T> Values() const {
    assert(SampleTypeOf<T> == type_);
    return {reinterpret_cast<const T*>(storage_.get()), size_};
  }
  template <class T> Span<T> MutableValues() {
    assert(SampleTypeOf<T> == type_);
    return {reinterpret_cast<T*>(storage_.get()), size_};
  }
  // Whether the values have lengths of their own (ElementBytes() is 0 then).
  bool Variable() const { return elementBytes_ == 0 && (type_ == SampleType::Bytes || type_ == SampleType::String); }
  // Byte arrays (and the full width of a text).
  Span<const std::uint8_t> BytesAt(std::size_t i) const {
    if (Variable()) {
      const std::uint64_t begin = i == 0 ? 0 : ends_[i - 1];
      return {blob_.data() + begin, static_cast<std::size_t>(ends_[i] - begin)};
    }
    return {Data() + i * elementBytes_, elementBytes_};
  }
  std::string_view TextAt(std::size_t i) const;
  // Any numeric value as a double (64-bit integers may round); not for Bytes and String.
  double AsDouble(std::size_t i) const;
  // Every value as a double; not for Bytes and String.
  void ToDoubles(Span<double> out) const;

  const std::uint8_t* Data() const { return reinterpret_cast<const std::uint8_t*>(storage_.get()); }
  std::uint8_t* MutableData() { return reinterpret_cast<std::uint8_t*>(storage_.get()); }
  // Keeps the first n values (n <= Size()); the storage stays for reuse.
  void Truncate(std::size_t n);
  // Type, width and size anew; the storage grows only when it must. The values are then
  // unspecified until written (MutableValues, MutableData).
  void Reset(SampleType type, std::uint32_t elementBytes, std::size_t size);
  // Variable-length values: Reset with elementBytes 0, then every value in order of its index.
  void SetValue(std::size_t i, Span<const std::uint8_t> bytes);
  // Bytes held by the values of a variable-length column (0 for others).
  std::size_t VariableBytes() const { return Variable() && size_ ? static_cast<std::size_t>(ends_[size_ - 1]) : 0; }

 private:
  SampleType type_ = SampleType::None;
  std::uint32_t elementBytes_ = 0;
  std::size_t size_ = 0;
  // 8-byte aligned; not initialised on growth, since every value is written before it is read.
  std::unique_ptr<std::uint64_t[]> storage_;
  std::size_t capacityWords_ = 0;
  // Variable-length values: where each ends in blob_.
  std::vector<std::uint64_t> ends_;
  std::vector<std::uint8_t> blob_;
};

}  // namespace mesquon
