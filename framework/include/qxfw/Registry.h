// The system registry: keys under predefined roots, named values of a type. On Windows these
// are the system's own functions. Elsewhere the framework provides functions of the same names
// and behaviour over a folder tree: the root folder is named by the environment variable
// QX_REGISTRY_ROOT (default: $XDG_DATA_HOME/qxregistry, else ~/.local/share/qxregistry), one
// folder per key, one file per value holding its name, type and data. A value is written to a
// temporary file and renamed into place, so a crash never leaves half a value behind. Names
// compare without regard to ASCII case, as on Windows.
#pragma once

#include <cstdint>

#include "qxfw/Export.h"
#include "qxfw/OleTypes.h"

#if defined(_WIN32)
#  include <windows.h>
#else

using LONG = std::int32_t;
using DWORD = std::uint32_t;
using BYTE = std::uint8_t;
using WCHAR = char16_t;
using REGSAM = std::uint32_t;

struct QxRegistryKey;
using HKEY = QxRegistryKey*;
struct SECURITY_ATTRIBUTES;

// Predefined roots carry the values Windows gives them; they are never real handles.
#  define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001u)))
#  define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

// Results of the registry functions (system error codes).
enum : LONG {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_OUTOFMEMORY = 14,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BAD_PATHNAME = 161,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_BADDB = 1009,
  ERROR_CANTWRITE = 1013,
  ERROR_KEY_DELETED = 1018,
};

// Access rights of a key handle.
enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_NOTIFY = 0x0010,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F,
};

// Value types.
enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// Key options and the disposition that creation reports.
enum : DWORD {
  REG_OPTION_NON_VOLATILE = 0,
  REG_CREATED_NEW_KEY = 1,
  REG_OPENED_EXISTING_KEY = 2,
};

extern "C" {
// Opens an existing key; subKey null or empty opens the key itself again.
QXFW_API LONG RegOpenKeyExW(HKEY key, const WCHAR* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens a key, creating it and every missing key above it. className and security are ignored.
QXFW_API LONG RegCreateKeyExW(HKEY key, const WCHAR* subKey, DWORD reserved, WCHAR* className, DWORD options,
                              REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result, DWORD* disposition);
// Writes a value; name null or empty is the key's default value. Needs KEY_SET_VALUE. Data of
// more than 16 MiB is refused with ERROR_INVALID_PARAMETER.
QXFW_API LONG RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Reads a value: with data null only its size; a buffer too small gives ERROR_MORE_DATA and the
// size needed. Needs KEY_QUERY_VALUE.
QXFW_API LONG RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
// Lists the values of a key by index, from 0 until ERROR_NO_MORE_ITEMS. nameLength: the name
// buffer's size in characters on entry, the name's length without its terminator on return.
QXFW_API LONG RegEnumValueW(HKEY key, DWORD index, WCHAR* name, DWORD* nameLength, DWORD* reserved, DWORD* type,
                            BYTE* data, DWORD* size);
// Removes a value. Needs KEY_SET_VALUE.
QXFW_API LONG RegDeleteValueW(HKEY key, const WCHAR* name);
// Removes a subkey with everything below it; subKey null empties the key itself.
QXFW_API LONG RegDeleteTreeW(HKEY key, const WCHAR* subKey);
QXFW_API LONG RegCloseKey(HKEY key);
}

#endif

namespace qxfw {
// The framework's UTF-16 text as the registry functions' wide characters (UTF-16 on both
// platforms; only the C++ character type differs).
inline const WCHAR* RegText(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }
inline WCHAR* RegText(char16_t* text) { return reinterpret_cast<WCHAR*>(text); }
}  // namespace qxfw
