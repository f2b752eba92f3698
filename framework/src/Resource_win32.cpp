/*
 * Maps the resource calls onto the Windows resource functions. FindResource looks up, loads and
 * locks one resource and returns a span over the module's mapped resource data. EnumerateResources
 * nests the type, name and language enumerations through callbacks that share one Enumeration
 * passed as the param value. Each outer callback points type or name at a local ResId only while
 * the inner enumeration runs. The result is sorted at the end so both systems list resources in
 * the same order.
 */
#include <algorithm>

#include "ResourceOrder.h"
#include "qxfw/Module.h"
#include "qxfw/Resource.h"

namespace qxfw {

namespace {

// A type or name as the system's resource functions take it: MAKEINTRESOURCE or a text.
class SystemId {
 public:
  explicit SystemId(const ResId& id) : id_(id) {}
  LPCWSTR get() const {
    // A name is passed as a pointer into the ResId's own string, so it stays valid only while that
    // ResId lives.
    return id_.IsId() ? MAKEINTRESOURCEW(id_.Id()) : reinterpret_cast<LPCWSTR>(id_.Name().c_str());
  }

 private:
  // A reference, not a copy: a SystemId must not outlive the ResId it was built from.
  const ResId& id_;
};

ResId FromSystem(LPCWSTR id) {
  // IS_INTRESOURCE holds for values whose upper bits are all zero, which carry a 16-bit numeric
  // id.
  if (IS_INTRESOURCE(id)) return ResId(static_cast<std::uint16_t>(reinterpret_cast<ULONG_PTR>(id)));
  return ResId(reinterpret_cast<const char16_t*>(id));
}

HMODULE Native(ModuleHandle module) {
  // A null module means the program's own executable.
  return module ? static_cast<HMODULE>(module) : ::GetModuleHandleW(nullptr);
}

struct Enumeration {
  HMODULE module;
  std::vector<ResourceEntry>* entries;
  const ResId* type = nullptr;
  const ResId* name = nullptr;
};

BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
  auto* e = reinterpret_cast<Enumeration*>(param);
  HRSRC found = ::FindResourceExW(module, type, name, language);
  // A language that cannot be found again is listed with size 0 rather than skipped.
  const std::size_t size = found ? ::SizeofResource(module, found) : 0;
  e->entries->push_back({*e->type, *e->name, language, size});
  return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
  auto* e = reinterpret_cast<Enumeration*>(param);
  const ResId id = FromSystem(name);
  // The pointer is cleared after the inner enumeration, since id ends with this call.
  e->name = &id;
  ::EnumResourceLanguagesW(module, type, name, OnLanguage, param);
  e->name = nullptr;
  return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
  auto* e = reinterpret_cast<Enumeration*>(param);
  const ResId id = FromSystem(type);
  e->type = &id;
  ::EnumResourceNamesW(module, type, OnName, param);
  e->type = nullptr;
  return TRUE;
}

}  // namespace

std::span<const std::byte> FindResource(ModuleHandle module, const ResId& type, const ResId& name,
                                        std::uint16_t language) {
  HMODULE native = Native(module);
  HRSRC found = ::FindResourceExW(native, SystemId(type).get(), SystemId(name).get(), language);
  if (!found) return {};
  HGLOBAL loaded = ::LoadResource(native, found);
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const std::byte*>(data), ::SizeofResource(native, found)};
}

std::vector<ResourceEntry> EnumerateResources(ModuleHandle module) {
  std::vector<ResourceEntry> entries;
  Enumeration e{Native(module), &entries};
  ::EnumResourceTypesW(e.module, OnType, reinterpret_cast<LONG_PTR>(&e));
  detail::SortResourceEntries(entries);
  return entries;
}

}  // namespace qxfw
