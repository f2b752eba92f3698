// OLE Automation makes every BSTR itself (and caches their memory): the arena hands each
// request to it, so that a host frees them with the system's SysFreeString.
#include "qxfw/BstrArena.h"

namespace qxfw {

BstrArena::~BstrArena() = default;

BSTR BstrArena::Alloc(const OLECHAR* text, unsigned int length) { return SysAllocStringLen(text, length); }

bool BstrArena::NewBlock(std::size_t) { return false; }

void BstrArena::Retire() {}

}  // namespace qxfw
