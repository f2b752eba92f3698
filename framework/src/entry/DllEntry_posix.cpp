// Linked into each module on Linux: the loader's load and unload functions of the module call
// its DllMain with process attach and detach, as Windows does, with the module's handle (its
// base address). Uses no framework function, so that a module without the framework can use it.
#include <dlfcn.h>

#include "qxfw/DllEntry.h"

QX_DLL_ENTRY(instance, reason, reserved);

// The framework's record of refused attaches, when the framework is loaded at all.
extern "C" __attribute__((weak)) void QxfwEntryAttachRefused(void* module);

namespace {

void* g_instance = nullptr;
bool g_attached = false;

void* OwnBase() {
  static const char anchor = 0;
  Dl_info info{};
  return dladdr(&anchor, &info) ? info.dli_fbase : nullptr;
}

__attribute__((constructor)) void OnLoad() {
  g_instance = OwnBase();
  g_attached = DllMain(g_instance, qxfw::kProcessAttach, nullptr) != 0;
  if (!g_attached && QxfwEntryAttachRefused) QxfwEntryAttachRefused(g_instance);
}

__attribute__((destructor)) void OnUnload() {
  if (g_attached) DllMain(g_instance, qxfw::kProcessDetach, nullptr);
  g_attached = false;
}

}  // namespace
