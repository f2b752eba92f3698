/*
 * Finds a module's resources in an ELF note of its loaded image. dl_iterate_phdr walks the loaded
 * objects, and VisitObject picks the one with a PT_LOAD segment that holds the module's address.
 * It then scans that object's PT_NOTE segments with FindNote, and ParseResourceImage and
 * SelectResource work on the bytes found. The note is searched and parsed again on every call.
 * Spans returned point into the mapped module.
 */
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "ResourceNote.h"
#include "ResourceOrder.h"
#include "qxfw/Module.h"
#include "qxfw/Resource.h"
#include "qxfw/ResourceImage.h"

namespace qxfw {

namespace {

struct NoteSearch {
  const std::byte* base;              // the module's mapped image
  std::span<const std::byte> found;  // the resource image, once found
};

constexpr std::size_t AlignUp4(std::size_t v) { return (v + 3) & ~std::size_t{3}; }

// The resource note among the notes of one PT_NOTE segment.
std::span<const std::byte> FindNote(const std::byte* notes, std::size_t size) {
  std::size_t at = 0;
  // A note whose name or descriptor size runs past the segment ends the scan rather than reading
  // beyond it.
  while (size - at >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + at, sizeof header);
    at += sizeof header;
    const std::size_t nameSize = AlignUp4(header.n_namesz);
    if (nameSize > size - at) break;
    const std::byte* name = notes + at;
    at += nameSize;
    const std::size_t descSize = header.n_descsz;
    if (descSize > size - at) break;
    // n_namesz counts the terminator, so the 5-character name needs 6 bytes; the compare includes
    // the trailing zero from the string literal.
    const bool ours = header.n_type == detail::kResourceNoteType &&
                      header.n_namesz == detail::kResourceNoteName.size() + 1 &&
                      std::memcmp(name, detail::kResourceNoteName.data(), header.n_namesz) == 0;
    if (ours) return {notes + at, descSize};
    // The last note's padding may be missing at the segment's end, hence the clamp.
    at += std::min(AlignUp4(descSize), size - at);
  }
  return {};
}

int VisitObject(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<NoteSearch*>(data);
  const auto base = reinterpret_cast<std::uintptr_t>(search->base);
  const auto pageMask = ~static_cast<std::uintptr_t>(getpagesize() - 1);
  bool contains = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum && !contains; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    // The start is rounded down to a page, so an address on the first page before p_vaddr, such as
    // the ELF header, still counts as inside.
    const std::uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & pageMask;
    contains = base >= start && base < info->dlpi_addr + ph.p_vaddr + ph.p_memsz;
  }
  if (!contains) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    auto notes = reinterpret_cast<const std::byte*>(info->dlpi_addr + ph.p_vaddr);
    if (auto image = FindNote(notes, ph.p_memsz); !image.empty()) {
      search->found = image;
      break;
    }
  }
  // Returning 1 stops the walk at the object that holds the address, even when it has no resource
  // note.
  return 1;
}

std::span<const std::byte> ResourceImageOf(ModuleHandle module) {
  // A null module means the main program, found through the address of its program headers.
  if (!module) module = ModuleOfAddress(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
  NoteSearch search{static_cast<const std::byte*>(module), {}};
  dl_iterate_phdr(VisitObject, &search);
  return search.found;
}

}  // namespace

std::span<const std::byte> FindResource(ModuleHandle module, const ResId& type, const ResId& name,
                                        std::uint16_t language) {
  // A module without the note, or with an image that does not parse, gives an empty span.
  const auto records = ParseResourceImage(ResourceImageOf(module));
  if (!records) return {};
  const ResourceRecord* record = SelectResource(*records, type, name, language);
  return record ? record->data : std::span<const std::byte>{};
}

std::vector<ResourceEntry> EnumerateResources(ModuleHandle module) {
  std::vector<ResourceEntry> entries;
  const auto records = ParseResourceImage(ResourceImageOf(module));
  if (!records) return entries;
  for (const ResourceRecord& r : *records) entries.push_back({r.type, r.name, r.language, r.data.size()});
  detail::SortResourceEntries(entries);
  return entries;
}

}  // namespace qxfw
