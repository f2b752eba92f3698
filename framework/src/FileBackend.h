// System calls of the file object, one implementation per platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qxfw/WString.h"

namespace qxfw {

struct FileHandle {
#if defined(_WIN32)
  void* h = nullptr;
  bool IsOpen() const { return h != nullptr; }
#else
  int fd = -1;
  bool IsOpen() const { return fd >= 0; }
#endif
};

bool BackendOpen(FileHandle& f, const WString& path, bool createExclusive);
// Reads up to size bytes at offset; returns what was read (0 at the end); throws on error.
std::size_t BackendReadAt(FileHandle& f, std::uint64_t offset, void* buffer, std::size_t size);
void BackendWriteAll(FileHandle& f, const void* buffer, std::size_t size);
// Copies up to size bytes of from, read at offset, to to's position within the system, where
// the platform can (the bytes never pass through this process); returns the bytes copied:
// fewer where from ends or the system cannot copy between the two files, which the caller then
// copies itself. Throws on a write error.
std::uint64_t BackendCopy(FileHandle& to, FileHandle& from, std::uint64_t offset, std::uint64_t size);
void BackendSeek(FileHandle& f, std::uint64_t offset);
std::uint64_t BackendLength(FileHandle& f);
bool BackendClose(FileHandle& f);

}  // namespace qxfw
