// What a module state holds: the module it takes resources from first, and its resource
// chain of extension modules (most recently linked first).
#pragma once

#include <mutex>

#include "qxfw/ModuleState.h"

namespace qxfw {

class CDynLinkLibrary;

struct ModuleState {
  void* resourceModule = nullptr;  // null: the executable
  std::mutex chainLock;
  CDynLinkLibrary* chain = nullptr;
};

}  // namespace qxfw
