// The code of a component resource module: the entry point that makes the module a framework
// extension module, and the three exports. Linked unchanged into Ambrowe, Tarnquill and Sorvell.
#include "ComponentResourceLocation.h"

#include "qxfw/DllEntry.h"
#include "qxfw/ExtensionModule.h"
#include "qxfw/Module.h"

namespace {

static_assert(kQXLocationBufferLength == qxfw::kMaxPath);

qxfw::AFX_EXTENSION_MODULE g_extensionModule;
// Null until the attach has succeeded, null again after detach.
qxfw::ModuleHandle g_instance = nullptr;

}  // namespace

QX_DLL_ENTRY(instance, reason, /*reserved*/) {
  switch (reason) {
    case qxfw::kProcessAttach:
      if (!qxfw::AfxInitExtensionModule(g_extensionModule, instance)) return 0;
      g_instance = instance;
      return 1;
    case qxfw::kProcessDetach:
      // Removes this module's entries from the chain of the state current at unload.
      qxfw::AfxTermExtensionModule(g_extensionModule, false);
      g_instance = nullptr;
      return 1;
    default:
      return 1;
  }
}

qxfw::CDynLinkLibrary* QXInitComponentResources() {
  return new qxfw::CDynLinkLibrary(g_extensionModule, false);
}

std::uint32_t QXGetComponentResourceLocationA(char** path) {
  if (!path) return 0;
  // The buffer is the caller's from here on, whatever the path query gives.
  *path = new char[kQXLocationBufferLength];
  return qxfw::GetModuleFileNameNarrow(g_instance, *path, kQXLocationBufferLength);
}

std::uint32_t QXGetComponentResourceLocationW(QXLocationWChar** path) {
  if (!path) return 0;
  *path = new QXLocationWChar[kQXLocationBufferLength];
  return qxfw::GetModuleFileName(g_instance, reinterpret_cast<char16_t*>(*path), kQXLocationBufferLength);
}
