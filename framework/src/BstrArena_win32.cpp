// OLE Automation makes every BSTR itself (and caches their memory): the arena hands each
// request to it, so that a host frees them with the system's SysFreeString.
#include "qxfw/BstrArena.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace qxfw {

BstrArena::BstrArena() = default;
BstrArena::~BstrArena() = default;

BSTR BstrArena::Alloc(const OLECHAR* text, unsigned int length) { return SysAllocStringLen(text, length); }

BSTR BstrArena::AllocAnsiField(std::string_view field) {
  const void* zero = std::memchr(field.data(), 0, field.size());
  const std::string_view text =
      zero ? field.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - field.data())) : field;
  const int bytes = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  const int chars = bytes ? MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, nullptr, 0) : 0;
  const BSTR made = SysAllocStringLen(nullptr, static_cast<UINT>(chars > 0 ? chars : 0));
  if (made && chars > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), bytes, made, chars);
  return made;
}

bool BstrArena::NewBlock(std::size_t) { return false; }

void BstrArena::Retire() {}

}  // namespace qxfw
