// Loaded modules (shared libraries): loading, symbols, file paths, and which module holds an
// address. On Windows a handle is the module's HMODULE; on Linux it is the address at which the
// module's image is mapped (its ELF header), so that both systems name a module the same way:
// by its base address.
#pragma once

#include <string>

#include "qxfw/Export.h"
#include "qxfw/WString.h"

#if defined(_WIN32)
// The system headers name these functions by macros (…W); the framework's own functions of
// the same names must not be renamed by them, so the system headers come first, once.
#  include <windows.h>
#  undef FindResource
#  undef GetModuleFileName
#  undef LoadString
#  undef FreeModule
#endif

namespace qxfw {

using ModuleHandle = void*;

// The character count of a module path buffer (MAX_PATH).
inline constexpr unsigned kMaxPath = 260;

// Loads the module at path (and runs its entry point for process attach); null on failure,
// including an entry point that refuses the attach. Each load is undone by one FreeModule.
QXFW_API ModuleHandle LoadModule(const WString& path);
QXFW_API bool FreeModule(ModuleHandle module);
// The address of an exported symbol, or null.
QXFW_API void* ModuleSymbol(ModuleHandle module, const char* name);

// The module's full path, as GetModuleFileNameW reports it: a null handle names the process's
// executable; the result is the count of characters written without the terminator; a path
// that does not fit is cut to size - 1 characters plus terminator and the result is size;
// 0 on failure. The narrow form is in the ANSI code page on Windows and UTF-8 on Linux.
QXFW_API unsigned GetModuleFileName(ModuleHandle module, char16_t* buffer, unsigned size);
QXFW_API unsigned GetModuleFileNameNarrow(ModuleHandle module, char* buffer, unsigned size);
// The whole path as a string; empty on failure.
QXFW_API WString ModulePath(ModuleHandle module);

// The module whose image contains address (code or data), or null. A module learns its own
// handle by asking for the address of one of its own objects.
QXFW_API ModuleHandle ModuleOfAddress(const void* address);

}  // namespace qxfw
