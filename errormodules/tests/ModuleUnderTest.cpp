#include "ModuleUnderTest.h"

#include <gtest/gtest.h>

#include <array>

#include "qxfw/Resource.h"
#include "qxfw/WString.h"

namespace errtest {

const ModuleFacts& Facts(Module module) {
  static const std::array<ModuleFacts, 2> facts = {{
      {"Dovrelle", QX_DOVRELLE_MODULE, u"Software\\Trelvix\\ErrorModule\\eng", u"ErrStringDll6_40",
       qxfw::kLangEnglishUS, DovrelleStrings()},
      {"Pellisk", QX_PELLISK_MODULE, u"Software\\Trelvix\\ErrorModule\\fra", u"ErrStringDll6_170",
       qxfw::kLangFrench, PelliskStrings()},
  }};
  return facts[static_cast<std::size_t>(module)];
}

qxfw::ModuleHandle Handle(Module module) {
  static std::array<qxfw::ModuleHandle, 2> handles{};
  auto& handle = handles[static_cast<std::size_t>(module)];
  if (!handle) {
    handle = qxfw::LoadModule(qxfw::FromUtf8(Facts(module).path));
    if (!handle) ADD_FAILURE() << "cannot load " << Facts(module).path;
  }
  return handle;
}

HRESULT CallExport(Module module, const char* name) {
  using Export = HRESULT (*)();
  const auto handle = Handle(module);
  const auto entry = handle ? reinterpret_cast<Export>(qxfw::ModuleSymbol(handle, name)) : nullptr;
  if (!entry) {
    ADD_FAILURE() << Facts(module).name << " has no export " << name;
    return E_FAIL;
  }
  return entry();
}

}  // namespace errtest
