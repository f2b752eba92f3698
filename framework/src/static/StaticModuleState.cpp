// Linked into each module that wants a framework state of its own: the state is made on first
// use, takes its resources from this module, and ends when the module is unloaded.
#include "qxfw/StaticModuleState.h"

#include "qxfw/Module.h"

namespace qxfw {

namespace {

// Any object of this module tells the framework which module this is.
const char g_moduleAnchor = 0;

class OwnState {
 public:
  OwnState() : state_(CreateModuleState(ModuleOfAddress(&g_moduleAnchor))) {}
  ~OwnState() { DestroyModuleState(state_); }
  OwnState(const OwnState&) = delete;
  OwnState& operator=(const OwnState&) = delete;
  ModuleState* get() const { return state_; }

 private:
  ModuleState* state_;
};

}  // namespace

ModuleState* AfxGetStaticModuleState() {
  static OwnState state;
  return state.get();
}

}  // namespace qxfw
