#include "qxfw/ModuleState.h"

#include "ModuleStateData.h"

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

}  // namespace qxfw
