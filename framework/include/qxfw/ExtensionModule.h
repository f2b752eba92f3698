// Extension modules: a module that lends its resources to the modules that use it. The module
// fills its AFX_EXTENSION_MODULE record when attached; each CDynLinkLibrary made from the record
// links the module into the resource chain of the module state current on the calling thread,
// and the framework's resource loads (AfxLoadString, AfxFindResource) search that state's own
// module first and then its chain, most recently linked first.
#pragma once

#include <cstdint>
#include <span>

#include "qxfw/Export.h"
#include "qxfw/Module.h"
#include "qxfw/ModuleState.h"
#include "qxfw/Resource.h"
#include "qxfw/WString.h"

namespace qxfw {

// Zero-initialised by the module (a static object), filled by AfxInitExtensionModule.
struct AFX_EXTENSION_MODULE {
  bool bInitialized = false;
  ModuleHandle hModule = nullptr;
  ModuleHandle hResource = nullptr;
};

// Fills the record for the module; false when handle is null (the module's attach then fails).
QXFW_API bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, ModuleHandle handle);
// Removes the chain entries of the module state current on the calling thread that belong to
// this module (all of its entries when all is true) and deletes them.
QXFW_API void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, bool all = false);

// One entry of a resource chain. Allocate with new; AfxTermExtensionModule or delete ends it.
class QXFW_API CDynLinkLibrary {
 public:
  // Links the entry into the chain of the module state current on the calling thread.
  CDynLinkLibrary(AFX_EXTENSION_MODULE& state, bool system = false);
  virtual ~CDynLinkLibrary();
  CDynLinkLibrary(const CDynLinkLibrary&) = delete;
  CDynLinkLibrary& operator=(const CDynLinkLibrary&) = delete;

  ModuleHandle m_hModule;
  ModuleHandle m_hResource;
  bool m_bSystem;
  CDynLinkLibrary* m_pNextDLL = nullptr;  // guarded by the owning state's chain lock

 private:
  ModuleState* owner_;  // the state whose chain holds this entry
};

// The number of chain entries of state (the current one when null) that belong to module.
QXFW_API int ChainEntryCount(ModuleHandle module, ModuleState* state = nullptr);

// String id from the current module state's own module, else from its chain; the length,
// or 0 with out emptied when no module holds it.
QXFW_API int AfxLoadString(unsigned id, WString& out);
// The resource from the current module state's own module, else from its chain.
QXFW_API std::span<const std::byte> AfxFindResource(const ResId& type, const ResId& name,
                                                    std::uint16_t language = kLangNeutral);
// The module whose resources the current module state looks in first (null: the executable).
QXFW_API ModuleHandle AfxGetResourceHandle();

}  // namespace qxfw
