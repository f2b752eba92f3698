/*
 * Tracks the module state each thread works in; a thread that has swapped in none uses one
 * process-wide state. DestroyModuleState deletes every library left on a state's chain before
 * freeing the state.
 */
#include "qxfw/ModuleState.h"

#include "ModuleStateData.h"
#include "qxfw/ExtensionModule.h"

namespace qxfw {

namespace {
ModuleState g_processState;
thread_local ModuleState* t_current = nullptr;
}  // namespace

ModuleState* CurrentModuleState() { return t_current ? t_current : &g_processState; }

ModuleState* SwapModuleState(ModuleState* state) {
  ModuleState* previous = CurrentModuleState();
  t_current = state;
  return previous;
}

ModuleState* CreateModuleState(void* resourceModule) {
  auto* state = new ModuleState;
  state->resourceModule = resourceModule;
  return state;
}

void DestroyModuleState(ModuleState* state) {
  if (!state) return;
  for (;;) {
    CDynLinkLibrary* entry = nullptr;
    {
      // The lock is held only to read the head and is released before the delete changes the
      // chain.
      std::lock_guard lock(state->chainLock);
      entry = state->chain;
    }
    if (!entry) break;
    delete entry;  // unlinks itself
  }
  delete state;
}

void* ModuleStateResourceHandle(const ModuleState* state) { return state ? state->resourceModule : nullptr; }

}  // namespace qxfw
