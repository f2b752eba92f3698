#include "mesquon/Samples.h"

#include <cstring>

namespace mesquon {


std::size_t SampleTypeBytes(SampleType type) {
  switch (type) {
    case SampleType::U8: case SampleType::I8: return 1;
    case SampleType::U16: case SampleType::I16: return 2;
    case SampleType::U32: case SampleType::I32: case SampleType::F32: return 4;
    case SampleType::U64: case SampleType::I64: case SampleType::F64: return 8;
    default: return 0;
  }
}

const char* SampleTypeName(SampleType type) {
  switch (type) {
    case SampleType::U8: return "u8";
    case SampleType::U16: return "u16";
    case SampleType::U32: return "u32";
    case SampleType::U64: return "u64";
    case SampleType::I8: return "i8";
    case SampleType::I16: return "i16";
    case SampleType::I32: return "i32";
    case SampleType::I64: return "i64";
    case SampleType::F32: return "f32";
    case SampleType::F64: return "f64";
    case SampleType::Bytes: return "bytes";
    case SampleType::String: return "string";
    default: return "none";
  }
}

Column::Column(SampleType type, std::uint32_t elementBytes, std::size_t size) { Reset(type, elementBytes, size); }

Column::Column(const Column& other)
    : type_(other.type_), elementBytes_(other.elementBytes_), size_(other.size_) {
  if (other.Variable()) {
    ends_.assign(other.ends_.begin(), other.ends_.begin() + static_cast<std::ptrdiff_t>(size_));
    blob_.assign(other.blob_.begin(), other.blob_.begin() + static_cast<std::ptrdiff_t>(other.VariableBytes()));
    return;
  }
  const std::size_t words = (size_ * elementBytes_ + 7) / 8;
  if (words == 0) return;
  storage_ = std::make_unique_for_overwrite<std::uint64_t[]>(words);
  capacityWords_ = words;
  std::memcpy(storage_.get(), other.storage_.get(), size_ * elementBytes_);
}

Column& Column::operator=(const Column& other) {
  if (this != &other) *this = Column(other);
  return *this;
}

Column::Column(Column&& other) noexcept
    : type_(other.type_), elementBytes_(other.elementBytes_), size_(other.size_), storage_(std::move(other.storage_)),
      capacityWords_(other.capacityWords_), ends_(std::move(other.ends_)), blob_(std::move(other.blob_)) {
  other.size_ = 0;
  other.capacityWords_ = 0;
}

Column& Column::operator=(Column&& other) noexcept {
  type_ = other.type_;
  elementBytes_ = other.elementBytes_;
  size_ = other.size_;
  storage_ = std::move(other.storage_);
  capacityWords_ = other.capacityWords_;
  ends_ = std::move(other.ends_);
  blob_ = std::move(other.blob_);
  other.size_ = 0;
  other.capacityWords_ = 0;
  return *this;
}

void Column::Reset(SampleType type, std::uint32_t elementBytes, std::size_t size) {
  type_ = type;
  const std::size_t numeric = SampleTypeBytes(type);
  elementBytes_ = numeric ? static_cast<std::uint32_t>(numeric) : elementBytes;
  size_ = size;
  if (Variable()) {
    ends_.resize(size);
    blob_.clear();
    return;
  }
  const std::size_t words = (size * elementBytes_ + 7) / 8;
  if (capacityWords_ >= words) return;
  storage_ = std::make_unique_for_overwrite<std::uint64_t[]>(words);
  capacityWords_ = words;
}

void Column::Truncate(std::size_t n) {
  assert(n <= size_);
  size_ = n;
}

void Column::SetValue(std::size_t i, Span<const std::uint8_t> bytes) {
  assert(Variable() && i < size_);
  blob_.resize(i == 0 ? 0 : static_cast<std::size_t>(ends_[i - 1]));
  blob_.insert(blob_.end(), bytes.begin(), bytes.end());
  ends_[i] = blob_.size();
}

std::string_view Column::TextAt(std::size_t i) const {
  const Span<const std::uint8_t> b = BytesAt(i);
  const auto* p = reinterpret_cast<const char*>(b.data());
  const void* zero = b.empty() ? nullptr : std::memchr(p, 0, b.size());
  return {p, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p) : b.size()};
}

namespace {
template <typename T>
void Widen(const Column& c, std::span<double> out) {
  const auto v = c.Values<T>();
  for (std::size_t i = 0; i < v.size() && i < out.size(); ++i) out[i] = static_cast<double>(v[i]);
}
}  // namespace

void Column::ToDoubles(Span<double> out) const {
  switch (type_) {
    case SampleType::U8: return Widen<std::uint8_t>(*this, out);
    case SampleType::U16: return Widen<std::uint16_t>(*this, out);
    case SampleType::U32: return Widen<std::uint32_t>(*this, out);
    case SampleType::U64: return Widen<std::uint64_t>(*this, out);
    case SampleType::I8: return Widen<std::int8_t>(*this, out);
    case SampleType::I16: return Widen<std::int16_t>(*this, out);
    case SampleType::I32: return Widen<std::int32_t>(*this, out);
    case SampleType::I64: return Widen<std::int64_t>(*this, out);
    case SampleType::F32: return Widen<float>(*this, out);
    case SampleType::F64: return Widen<double>(*this, out);
    default: return;
  }
}

double Column::AsDouble(std::size_t i) const {
  double v = 0.0;
  switch (type_) {
    case SampleType::U8: return Values<std::uint8_t>()[i];
    case SampleType::U16: return Values<std::uint16_t>()[i];
    case SampleType::U32: return Values<std::uint32_t>()[i];
    case SampleType::U64: return static_cast<double>(Values<std::uint64_t>()[i]);
    case SampleType::I8: return Values<std::int8_t>()[i];
    case SampleType::I16: return Values<std::int16_t>()[i];
    case SampleType::I32: return Values<std::int32_t>()[i];
    case SampleType::I64: return static_cast<double>(Values<std::int64_t>()[i]);
    case SampleType::F32: return Values<float>()[i];
    case SampleType::F64: return Values<double>()[i];
    default: return v;
  }
}

}  // namespace mesquon
