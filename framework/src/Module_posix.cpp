/*
 * Loads, frees and inspects shared modules through dlopen. A module is named by the base address
 * of its mapping, not by a dlopen handle. Operations that need a handle take a fresh one with
 * RTLD_NOLOAD from the module's absolute path and close it again. A module whose entry code
 * refused the attach is marked in a locked set, and LoadModule unloads it when it finds that mark.
 */
#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "AttachRegistry.h"
#include "qxfw/Module.h"

namespace qxfw {

namespace {

std::mutex g_refusedLock;
std::set<ModuleHandle> g_refused;

ModuleHandle BaseOf(void* dlHandle) {
  link_map* map = nullptr;
  // The base comes from the link map: dladdr on the module's dynamic section gives the start of
  // the mapping that holds it.
  if (dlinfo(dlHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return nullptr;
  Dl_info info{};
  if (!dladdr(map->l_ld, &info)) return nullptr;
  return info.dli_fbase;
}

ModuleHandle MainProgram() {
  Dl_info info{};
  // AT_PHDR points at the running program's program headers, which lie in its own mapping.
  const auto phdr = reinterpret_cast<const void*>(getauxval(AT_PHDR));
  return phdr && dladdr(phdr, &info) ? info.dli_fbase : nullptr;
}

// The file of a module as the loader knows it, made absolute.
std::string PathOf(ModuleHandle module) {
  // A null module stands for the main program. readlink does not terminate its output, so the
  // returned length builds the string.
  if (!module || module == MainProgram()) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  Dl_info info{};
  // Only the exact base is accepted; an address inside a module resolves to a different dli_fbase.
  if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname) return {};
  std::string path = info.dli_fname;
  if (path.front() != '/') {
    if (char* full = realpath(path.c_str(), nullptr)) {
      path = full;
      std::free(full);
    }
  }
  return path;
}

// A dlopen handle for a module already loaded; the caller closes it.
void* HandleOf(ModuleHandle module) {
  const std::string path = PathOf(module);
  // RTLD_NOLOAD never loads anything. It returns null for a module that is not loaded and
  // otherwise adds a reference.
  return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

template <typename Char>
unsigned CopyPath(const std::basic_string<Char>& path, Char* buffer, unsigned size) {
  if (path.empty() || !buffer || size == 0) return 0;
  // A path that fits is copied with its terminator and its length is returned. Otherwise it is
  // cut: a 10-character path into 4 slots gives three characters, a terminator and 4.
  if (path.size() < size) {
    std::copy(path.begin(), path.end(), buffer);
    buffer[path.size()] = Char{};
    return static_cast<unsigned>(path.size());
  }
  std::copy(path.begin(), path.begin() + (size - 1), buffer);
  buffer[size - 1] = Char{};
  return size;
}

}  // namespace

namespace detail {
bool TakeAttachRefused(ModuleHandle module) {
  std::lock_guard lock(g_refusedLock);
  // Erasing clears the mark, so a later load of the same base is judged afresh.
  return g_refused.erase(module) > 0;
}
}  // namespace detail

ModuleHandle LoadModule(const WString& path) {
  std::string file = ToUtf8(path.view());
  if (file.empty()) return nullptr;
  // Relative paths name files from the current folder, as on Windows; made absolute so that
  // the module's reported path stays right when the folder changes.
  if (file.find('/') != std::string::npos && file.front() != '/') {
    if (char* full = realpath(file.c_str(), nullptr)) {
      file = full;
      std::free(full);
    }
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  ModuleHandle module = BaseOf(handle);
  if (!module || detail::TakeAttachRefused(module)) {
    dlclose(handle);
    return nullptr;
  }
  return module;
}

bool FreeModule(ModuleHandle module) {
  if (!module) return false;
  void* handle = HandleOf(module);
  if (!handle) return false;
  dlclose(handle);  // the reference just taken
  return dlclose(handle) == 0;  // the caller's
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (!module || !name) return nullptr;
  void* handle = HandleOf(module);
  if (!handle) return nullptr;
  void* symbol = dlsym(handle, name);
  dlclose(handle);
  return symbol;
}

unsigned GetModuleFileName(ModuleHandle module, char16_t* buffer, unsigned size) {
  return CopyPath(FromUtf8(PathOf(module)), buffer, size);
}

unsigned GetModuleFileNameNarrow(ModuleHandle module, char* buffer, unsigned size) {
  return CopyPath(PathOf(module), buffer, size);
}

WString ModulePath(ModuleHandle module) { return WString(FromUtf8(PathOf(module))); }

ModuleHandle ModuleOfAddress(const void* address) {
  Dl_info info{};
  return address && dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace qxfw

// Called by a module's entry code (qxfw_entry) when its entry point refused the attach.
extern "C" QXFW_API void QxfwEntryAttachRefused(void* module) {
  std::lock_guard lock(qxfw::g_refusedLock);
  qxfw::g_refused.insert(module);
}
