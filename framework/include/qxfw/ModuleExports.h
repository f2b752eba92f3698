// The exports of a loaded module: what a host can look up in it by name (and, on Windows, by
// ordinal). Windows reads the module's export directory; Linux reads the dynamic symbol table
// of the module's file, where a symbol is exported when it is defined, global or weak, and of
// default or protected visibility. ELF has no ordinals.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qxfw/Export.h"
#include "qxfw/Module.h"

namespace qxfw {

struct ModuleExport {
  std::string name;      // empty for an export by ordinal only
  unsigned ordinal = 0;  // 0 where the system has no ordinals
};

// Ordered by ordinal, then by name; nothing when the module cannot be read (null handle, a
// malformed image or file).
QXFW_API std::optional<std::vector<ModuleExport>> ModuleExports(ModuleHandle module);

}  // namespace qxfw
