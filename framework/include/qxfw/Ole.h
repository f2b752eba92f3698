// BSTR and VARIANT operations. On Windows they are the system's (oleaut32); elsewhere the
// framework library provides functions of the same names and behaviour, so that a host and
// every module free each other's strings with one allocator.
#pragma once

#include "qxfw/Export.h"
#include "qxfw/OleTypes.h"

#if !defined(_WIN32)
extern "C" {
// A BSTR points at zero-terminated UTF-16 text; the 4 bytes ahead of it hold its byte length.
QXFW_API BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length);
QXFW_API BSTR SysAllocString(const OLECHAR* text);
QXFW_API void SysFreeString(BSTR text);
QXFW_API unsigned int SysStringLen(BSTR text);
QXFW_API void VariantInit(VARIANT* value);
QXFW_API HRESULT VariantClear(VARIANT* value);
}
#endif

namespace qxfw {
// Accessors that read the same on both platforms' VARIANT definitions.
inline VARTYPE VariantType(const VARIANT& v) { return v.vt; }
inline void* VariantByRef(const VARIANT& v) { return v.byref; }
inline void SetVariantByRef(VARIANT& v, VARTYPE type, void* ref) {
  v.vt = type;
  v.byref = ref;
}
}  // namespace qxfw
