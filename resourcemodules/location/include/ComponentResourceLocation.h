// The resource-location interface of the component resource modules (Ambrowe, Tarnquill,
// Sorvell). A host component loads a module and then:
//
//   QXInitComponentResources()            ordinal 1: links the module into the resource chain of
//                                         the framework module state current on the calling
//                                         thread; returns the new chain entry. Each call adds one.
//   QXGetComponentResourceLocationA(&p)   ordinal 2: stores in p a new buffer of 260 chars (array
//                                         new; the caller releases it with delete[]) holding the
//                                         module's full path; returns the characters written
//                                         without the terminator, 260 when the path was cut,
//                                         0 on failure. A null argument gives 0 and no buffer.
//   QXGetComponentResourceLocationW(&p)   ordinal 3: the same in wide characters.
//
// Wide characters: on Windows wchar_t (16 bits). On Linux wchar_t has 32 bits, so the wide form
// uses the framework's 16-bit character (char16_t) there: QXLocationWChar names it on both.
#pragma once

#include <cstdint>

namespace qxfw {
class CDynLinkLibrary;
}

#if defined(_WIN32)
using QXLocationWChar = wchar_t;
// Exported through the module's definition file, which fixes the ordinals.
#  define QX_LOCATION_API
#else
using QXLocationWChar = char16_t;
#  define QX_LOCATION_API __attribute__((visibility("default")))
#endif

extern "C" {
QX_LOCATION_API qxfw::CDynLinkLibrary* QXInitComponentResources();
QX_LOCATION_API std::uint32_t QXGetComponentResourceLocationA(char** path);
QX_LOCATION_API std::uint32_t QXGetComponentResourceLocationW(QXLocationWChar** path);
}

// The export ordinals, for hosts that import by number.
inline constexpr unsigned kQXInitComponentResourcesOrdinal = 1;
inline constexpr unsigned kQXGetComponentResourceLocationAOrdinal = 2;
inline constexpr unsigned kQXGetComponentResourceLocationWOrdinal = 3;
// The character count of the location buffer (MAX_PATH).
inline constexpr unsigned kQXLocationBufferLength = 260;
