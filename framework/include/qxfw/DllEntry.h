// The entry point of a module, one source for both systems:
//
//   QX_DLL_ENTRY(instance, reason, reserved) { ... return 1; }
//
// On Windows this is DllMain, called by the C run-time. On Linux the module links the static
// target qxfw_entry, whose load and unload functions call it with process attach and detach
// (a refused attach makes LoadModule fail; a module whose attach was refused gets no detach).
#pragma once

namespace qxfw {

// Reason codes of the entry point.
inline constexpr unsigned long kProcessDetach = 0;
inline constexpr unsigned long kProcessAttach = 1;
inline constexpr unsigned long kThreadAttach = 2;
inline constexpr unsigned long kThreadDetach = 3;

}  // namespace qxfw

#if defined(_WIN32)
#  define QX_ENTRY_CALL __stdcall
#else
#  define QX_ENTRY_CALL
#endif

#define QX_DLL_ENTRY(instance, reason, reserved) \
  extern "C" int QX_ENTRY_CALL DllMain(void* instance, unsigned long reason, void* reserved)
