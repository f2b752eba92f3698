// A module's own framework state. Every module that links the framework's static part
// (target qxfw_static) has its own copy of this function, returning the state whose resource
// module is that module; its exports take it with AFX_MANAGE_STATE(AfxGetStaticModuleState())
// so that the framework's string loads read the module's own resources.
#pragma once

#include "qxfw/ModuleState.h"

namespace qxfw {

ModuleState* AfxGetStaticModuleState();

}  // namespace qxfw
