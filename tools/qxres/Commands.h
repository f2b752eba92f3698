// The subcommands of qxres, each on a loaded module. Each returns an ExitCode; results go to
// out, complaints to err.
#pragma once

#include <cstdio>
#include <string>

#include "qxfw/Module.h"
#include "qxfw/Resource.h"

namespace qxres {

// Every resource: type, name, language and size, in the module's directory order.
int ListResources(qxfw::ModuleHandle module, std::FILE* out);
// Every string of every string table: id, a tab, the text with line feeds, carriage returns,
// tabs and backslashes written as \n, \r, \t and \\ so that each string takes one line.
int ListStrings(qxfw::ModuleHandle module, std::FILE* out);
// One string as a host finds it: through its resource chain when the module offers
// QXInitComponentResources, else straight from the module, as a plain resource file is read.
int PrintString(qxfw::ModuleHandle module, unsigned id, std::FILE* out, std::FILE* err);
// The resource's bytes to target ("-": out). A bitmap gets the header of a .bmp file unless
// raw is set.
int Extract(qxfw::ModuleHandle module, const qxfw::ResId& type, const qxfw::ResId& name, bool raw,
            const std::u16string& target, std::FILE* out, std::FILE* err);
// The module's path as its location export reports it, narrow or wide.
int PrintLocation(qxfw::ModuleHandle module, bool wide, std::FILE* out, std::FILE* err);
// The module's exports: ordinal (or "-" where the system has none) and name.
int ListExports(qxfw::ModuleHandle module, std::FILE* out, std::FILE* err);

}  // namespace qxres
