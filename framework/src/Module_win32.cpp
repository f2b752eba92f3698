#include "qxfw/Module.h"

namespace qxfw {

ModuleHandle LoadModule(const WString& path) { return ::LoadLibraryW(path.w_str()); }

bool FreeModule(ModuleHandle module) { return module && ::FreeLibrary(static_cast<HMODULE>(module)); }

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

namespace {

// Some system versions fill the whole buffer with a path that does not fit and leave it
// unterminated; the caller always gets a terminated text.
template <typename Char>
unsigned Terminated(unsigned written, Char* buffer, unsigned size) {
  if (written >= size) buffer[size - 1] = Char{};
  return written;
}

}  // namespace

unsigned GetModuleFileName(ModuleHandle module, char16_t* buffer, unsigned size) {
  if (!buffer || size == 0) return 0;
  return Terminated(::GetModuleFileNameW(static_cast<HMODULE>(module), reinterpret_cast<wchar_t*>(buffer), size),
                    buffer, size);
}

unsigned GetModuleFileNameNarrow(ModuleHandle module, char* buffer, unsigned size) {
  if (!buffer || size == 0) return 0;
  return Terminated(::GetModuleFileNameA(static_cast<HMODULE>(module), buffer, size), buffer, size);
}

WString ModulePath(ModuleHandle module) {
  // Grows the buffer until the path fits (a result below the size).
  std::u16string buffer(kMaxPath, u'\0');
  for (;;) {
    const unsigned size = static_cast<unsigned>(buffer.size());
    const unsigned n = GetModuleFileName(module, buffer.data(), size);
    if (n == 0) return WString();
    if (n < size) {
      buffer.resize(n);
      return WString(std::move(buffer));
    }
    buffer.resize(buffer.size() * 2);
  }
}

ModuleHandle ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  if (!address ||
      !::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

}  // namespace qxfw
