/*
 * Lists the names a loaded ELF64 module exports by reading its file from disk, at the path the
 * loader reports. Slurp loads the whole file into a string. Read copies fixed-size structures out
 * of it after a bounds check. ModuleExports walks the section headers to each SHT_DYNSYM table and
 * resolves names through the string table it links to. A header or entry outside the file makes
 * the whole result nullopt; ordinals are left 0 and the list is sorted by name.
 */
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "qxfw/ModuleExports.h"

namespace qxfw {

namespace {

// A module file larger than this is not read.
constexpr std::size_t kMaxModuleFileSize = std::size_t{1} << 30;

template <typename T>
bool Read(const std::string& file, std::size_t offset, T& out) {
  // Checked as size minus offset, so a large offset cannot overflow a sum; a 100-byte file and an
  // 8-byte T accept offsets 0 to 92.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

std::optional<std::string> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  // The stream opened at its end, so tellg gives the size. A failed tellg gives -1, which becomes
  // a huge size that the limit refuses.
  const auto size = static_cast<std::size_t>(in.tellg());
  if (size > kMaxModuleFileSize) return std::nullopt;
  std::string data(size, '\0');
  in.seekg(0);
  if (!in.read(data.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return data;
}

bool Exported(const ElfW(Sym) & symbol) {
  const unsigned bind = ELF64_ST_BIND(symbol.st_info), type = ELF64_ST_TYPE(symbol.st_info),
                 visibility = ELF64_ST_VISIBILITY(symbol.st_other);
  // Kept are symbols that are defined in a section, bound global or weak, typed function, data or
  // thread-local, and visible outside the module.
  return symbol.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK) &&
         (type == STT_FUNC || type == STT_OBJECT || type == STT_TLS) &&
         (visibility == STV_DEFAULT || visibility == STV_PROTECTED);
}

}  // namespace

std::optional<std::vector<ModuleExport>> ModuleExports(ModuleHandle module) {
  if (!module) return std::nullopt;
  const auto file = Slurp(ToUtf8(ModulePath(module).view()));
  if (!file) return std::nullopt;

  ElfW(Ehdr) header;
  // Only 64-bit files whose section header size matches this build's structure are read.
  if (!Read(*file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(ElfW(Shdr)))
    return std::nullopt;
  auto section = [&](std::size_t index, ElfW(Shdr) & out) {
    return index < header.e_shnum && Read(*file, header.e_shoff + index * sizeof(ElfW(Shdr)), out);
  };

  std::vector<ModuleExport> exports;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    ElfW(Shdr) symbols, strings;
    if (!section(i, symbols)) return std::nullopt;
    if (symbols.sh_type != SHT_DYNSYM) continue;
    if (!section(symbols.sh_link, strings) || strings.sh_offset > file->size() ||
        strings.sh_size > file->size() - strings.sh_offset)
      return std::nullopt;
    const std::string_view names(file->data() + strings.sh_offset, strings.sh_size);
    for (std::size_t k = 0; k < symbols.sh_size / sizeof(ElfW(Sym)); ++k) {
      ElfW(Sym) symbol;
      if (!Read(*file, symbols.sh_offset + k * sizeof(ElfW(Sym)), symbol)) return std::nullopt;
      if (!Exported(symbol) || symbol.st_name >= names.size()) continue;
      const std::string_view rest = names.substr(symbol.st_name);
      const std::size_t end = rest.find('\0');
      if (end == std::string_view::npos) return std::nullopt;  // unterminated name
      exports.push_back({std::string(rest.substr(0, end)), 0});
    }
  }
  std::sort(exports.begin(), exports.end(), [](const ModuleExport& a, const ModuleExport& b) { return a.name < b.name; });
  return exports;
}

}  // namespace qxfw
