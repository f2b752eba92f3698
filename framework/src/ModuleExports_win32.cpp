#include "qxfw/ModuleExports.h"

#include <algorithm>
#include <cstring>

namespace qxfw {

namespace {

template <typename T>
T At(const std::byte* base, std::size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

}  // namespace

// The image is the loader's own mapping of a module it accepted, so its headers and export
// directory are in place; only their presence is checked.
std::optional<std::vector<ModuleExport>> ModuleExports(ModuleHandle module) {
  if (!module) return std::nullopt;
  const auto* base = static_cast<const std::byte*>(module);
  const auto dos = At<IMAGE_DOS_HEADER>(base, 0);
  if (dos.e_magic != IMAGE_DOS_SIGNATURE) return std::nullopt;
  const auto nt = At<IMAGE_NT_HEADERS>(base, static_cast<std::size_t>(dos.e_lfanew));
  if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC)
    return std::nullopt;

  std::vector<ModuleExport> exports;
  if (nt.OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_EXPORT) return exports;
  const IMAGE_DATA_DIRECTORY where = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (where.VirtualAddress == 0 || where.Size == 0) return exports;
  const auto directory = At<IMAGE_EXPORT_DIRECTORY>(base, where.VirtualAddress);

  std::vector<std::string> names(directory.NumberOfFunctions);
  for (DWORD i = 0; i < directory.NumberOfNames; ++i) {
    const auto index = At<WORD>(base, directory.AddressOfNameOrdinals + i * sizeof(WORD));
    const auto nameRva = At<DWORD>(base, directory.AddressOfNames + i * sizeof(DWORD));
    if (index < names.size()) names[index] = reinterpret_cast<const char*>(base + nameRva);
  }
  for (DWORD i = 0; i < directory.NumberOfFunctions; ++i) {
    if (At<DWORD>(base, directory.AddressOfFunctions + i * sizeof(DWORD)) == 0) continue;  // a gap
    exports.push_back({names[i], static_cast<unsigned>(directory.Base + i)});
  }
  return exports;  // the address table is in ordinal order
}

}  // namespace qxfw
