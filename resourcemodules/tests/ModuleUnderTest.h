// The built resource modules as the tests see them: loaded as a host loads them, and their
// resources looked up by type and id in French, the language of every module here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qxfw/Module.h"
#include "qxfw/Resource.h"

namespace restest {

enum class Module { kAmbrowe, kTarnquill, kSorvell, kOstravin };

const char* ModuleName(Module module);

// The module, loaded once for the whole test program and kept loaded.
qxfw::ModuleHandle Handle(Module module);

// The resource in language 1036, or an empty span.
std::span<const std::byte> FrenchResource(Module module, std::uint16_t type, std::uint16_t id);

// The bytes of a resource as text (templates, manifests).
std::string_view AsText(std::span<const std::byte> bytes);

// The string with that id loaded as the framework loads it; empty when there is none.
std::u16string LoadString(Module module, unsigned id);

}  // namespace restest
