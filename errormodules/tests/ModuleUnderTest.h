// The built error-string modules as the tests see them: loaded as an installer loads them,
// with what each must register and carry.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "ExpectedStrings.h"
#include "qxfw/Module.h"
#include "qxfw/OleTypes.h"

namespace errtest {

// The two modules, then two more builds of Dovrelle's code made for the tests: one for
// another language (German, tag "deu") and one whose string table lacks the language tag.
enum class Module { kDovrelle, kPellisk, kDovrelleGerman, kDovrelleUntagged };
inline constexpr Module kAllModules[] = {Module::kDovrelle, Module::kPellisk};

struct ModuleFacts {
  const char* name;
  const char* path;  // as the build passes it (on Windows the file name beside the tests)
  std::u16string_view registrationKey;  // empty for the build without a language tag
  std::u16string_view valueName;
  std::uint16_t language;
  std::span<const ExpectedString> strings;
};

const ModuleFacts& Facts(Module module);

// The module, loaded once for the whole test program and kept loaded; null (with a test
// failure) when it cannot be loaded.
qxfw::ModuleHandle Handle(Module module);

// Calls the export of that name of a loaded module; E_FAIL (with a test failure) when it is
// missing.
HRESULT CallExport(qxfw::ModuleHandle handle, const char* name);
inline HRESULT CallExport(Module module, const char* name) { return CallExport(Handle(module), name); }
inline HRESULT Register(Module module) { return CallExport(module, "DllRegisterServer"); }
inline HRESULT Unregister(Module module) { return CallExport(module, "DllUnregisterServer"); }

}  // namespace errtest
