// What a module state holds. Mesquon keeps no per-module data; the resource chain of the
// resource modules lives here.
#pragma once

#include "qxfw/ModuleState.h"

namespace qxfw {

struct ModuleState {};

}  // namespace qxfw
