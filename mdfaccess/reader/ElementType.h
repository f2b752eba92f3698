// Which element type a channel read from a file gets, by its CN data type and bits.
#pragma once

#include <cstdint>

#include "BlockLayouts.h"
#include "qxfw/OleTypes.h"

namespace mesquon {

// The value class of a CN data type: the explicit byte-order types count as their plain forms.
enum class ValueClass : std::uint8_t { None, Unsigned, Signed, Real, String };

struct DataTypeInfo {
  ValueClass valueClass;
  bool bigEndian;
  bool explicitOrder;  // 9 to 16: no 2055/2056 refusal; too wide means no storage
};

inline DataTypeInfo ClassifyDataType(std::uint16_t dataType) {
  using namespace layout;
  switch (dataType) {
    case kUnsigned: return {ValueClass::Unsigned, false, false};
    case kSigned: return {ValueClass::Signed, false, false};
    case kFloat:
    case kDouble: return {ValueClass::Real, false, false};
    case kString: return {ValueClass::String, false, false};
    case kUnsignedBigEndian: return {ValueClass::Unsigned, true, true};
    case kSignedBigEndian: return {ValueClass::Signed, true, true};
    case kFloatBigEndian:
    case kDoubleBigEndian: return {ValueClass::Real, true, true};
    case kUnsignedLittleEndian: return {ValueClass::Unsigned, false, true};
    case kSignedLittleEndian: return {ValueClass::Signed, false, true};
    case kFloatLittleEndian:
    case kDoubleLittleEndian: return {ValueClass::Real, false, true};
    default: return {ValueClass::None, false, false};
  }
}

// VT_EMPTY when the channel gets no storage.
inline VARTYPE ElementTypeFor(std::uint16_t dataType, std::uint16_t bits) {
  const DataTypeInfo info = ClassifyDataType(dataType);
  switch (info.valueClass) {
    case ValueClass::Unsigned:
      if (bits > 32) return VT_EMPTY;
      return bits <= 8 ? VT_UI1 : bits <= 16 ? VT_UI2 : VT_UI4;
    case ValueClass::Signed:
      if (bits > 32) return VT_EMPTY;
      return bits <= 8 ? VT_I1 : bits <= 16 ? VT_I2 : VT_I4;
    case ValueClass::Real:
      if (bits > 64) return VT_EMPTY;
      return bits <= 32 ? VT_R4 : VT_R8;
    case ValueClass::String: return VT_BSTR;
    default: return VT_EMPTY;
  }
}

inline std::uint32_t ElementBytes(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: return 2;
    case VT_I4: case VT_UI4: case VT_R4: return 4;
    case VT_R8: case VT_BSTR: return 8;
    default: return 0;
  }
}

}  // namespace mesquon
