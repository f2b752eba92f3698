// Modules whose entry point refused the process attach while being loaded (Linux): the entry
// code of the module reports them (QxfwEntryAttachRefused, found by weak reference so that a
// module need not link the framework), LoadModule then fails the load as Windows does.
#pragma once

#include "qxfw/Module.h"

namespace qxfw::detail {

// True once for a module reported since the last call for it.
bool TakeAttachRefused(ModuleHandle module);

}  // namespace qxfw::detail
