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

// A module's own state, whose resources come first from resourceModule (null: the
// executable). A module normally gets one through AfxGetStaticModuleState (StaticModuleState.h).
QXFW_API ModuleState* CreateModuleState(void* resourceModule);
// Ends a state made by CreateModuleState, deleting the chain entries it still holds.
QXFW_API void DestroyModuleState(ModuleState* state);
// The module a state looks in first for resources.
QXFW_API void* ModuleStateResourceHandle(const ModuleState* state);

class ModuleStateGuard {
 public:
  explicit ModuleStateGuard(ModuleState* state) : previous_(SwapModuleState(state)) {}
  ~ModuleStateGuard() { SwapModuleState(previous_); }
  ModuleStateGuard(const ModuleStateGuard&) = delete;
  ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

 private:
  ModuleState* previous_;
};

// Makes state current until the end of the enclosing block.
#define AFX_MANAGE_STATE(state) ::qxfw::ModuleStateGuard qxManagedModuleState_(state)

}  // namespace qxfw
