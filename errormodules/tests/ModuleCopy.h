// A copy of a built module in another folder, loaded as an installer would load a module that
// was moved there; unloaded and removed, with its scratch folder, at the end of the test.
#pragma once

#include <filesystem>

#include "ModuleUnderTest.h"
#include "qxfw/WString.h"

namespace errtest {

class ModuleCopy {
 public:
  // Copies the module's file into folder (made as needed below scratch, which must be a
  // folder of the test's own) and loads the copy. Whether that worked: loaded().
  ModuleCopy(Module module, std::filesystem::path scratch, const std::filesystem::path& folder);
  ~ModuleCopy();
  ModuleCopy(const ModuleCopy&) = delete;
  ModuleCopy& operator=(const ModuleCopy&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  // The copy's path as the loader reports it.
  qxfw::WString path() const { return qxfw::ModulePath(handle_); }
  HRESULT Register() const { return CallExport(handle_, "DllRegisterServer"); }
  HRESULT Unregister() const { return CallExport(handle_, "DllUnregisterServer"); }

 private:
  std::filesystem::path scratch_;
  qxfw::ModuleHandle handle_ = nullptr;
};

// A scratch folder of this test program's own, in the temporary folder.
std::filesystem::path ScratchFolder(const char* purpose);

}  // namespace errtest
