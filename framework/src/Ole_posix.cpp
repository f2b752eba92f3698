// BSTR and VARIANT stand-in for platforms without OLE Automation.
#include "qxfw/Ole.h"

#include <cstdlib>
#include <cstring>

#include "BstrLayout.h"

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, unsigned int length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  if (bytes > qxfw::bstr::kMaxTextBytes) return nullptr;
  // The heap's blocks are 8-aligned at least, so the text after the 12-byte header is 4-aligned.
  auto* entry = static_cast<unsigned char*>(std::malloc(qxfw::bstr::EntryBytes(bytes)));
  if (!entry) return nullptr;
  return qxfw::bstr::Place(entry, nullptr, text, length);
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  unsigned int n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text) {
  if (!text) return;
  if (void* block = qxfw::bstr::OwnerOf(text)) qxfw::bstr::ReleaseFromArena(block);
  else std::free(qxfw::bstr::EntryOf(text));
}

unsigned int SysStringLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<unsigned char*>(text) - qxfw::bstr::kLengthBytes, sizeof prefix);
  return prefix / sizeof(OLECHAR);
}

void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
}

HRESULT VariantClear(VARIANT* value) {
  // Only owned strings are released; by-reference values belong to someone else.
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  value->vt = VT_EMPTY;
  return 0;
}
}
