// Module state of the framework: which module's per-module data (its resource chain) is
// current on the calling thread. An exported operation takes its own module's state for the
// length of the call with a ModuleStateGuard and gives the caller's back on return.
#pragma once

#include "qxfw/Export.h"

namespace qxfw {

struct ModuleState;

// The state current on the calling thread (the process's own state where none was set).
QXFW_API ModuleState* CurrentModuleState();
// Makes state current on the calling thread and returns the one it replaces.
QXFW_API ModuleState* SwapModuleState(ModuleState* state);

class ModuleStateGuard {
 public:
  explicit ModuleStateGuard(ModuleState* state) : previous_(SwapModuleState(state)) {}
  ~ModuleStateGuard() { SwapModuleState(previous_); }
  ModuleStateGuard(const ModuleStateGuard&) = delete;
  ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

 private:
  ModuleState* previous_;
};

}  // namespace qxfw
