/*
 * Implements the file object's system calls with Win32 handles. Reads pass their offset in an
 * OVERLAPPED, while writes go to the handle's own position, which BackendSeek moves. No copy runs
 * inside the system, so every byte passes through the caller.
 */
#include <windows.h>

#include <algorithm>

#include "FileBackend.h"
#include "qxfw/File.h"

namespace qxfw {

bool BackendOpen(FileHandle& f, const WString& path, bool createExclusive) {
  // A writer uses share mode 0, so no other handle opens the file while it is held, and
  // CREATE_ALWAYS empties an existing file. A reader shares read and write access.
  HANDLE h = createExclusive
                 ? CreateFileW(path.w_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : CreateFileW(path.w_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  f.h = h;
  return true;
}

std::size_t BackendReadAt(FileHandle& f, std::uint64_t offset, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    OVERLAPPED ov{};
    const std::uint64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    // Chunks of at most 1 GiB keep the count within a DWORD; a 3 GiB request takes three reads.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(f.h, static_cast<char*>(buffer) + done, chunk, &n, &ov)) {
      const DWORD err = GetLastError();
      // A positional read at or past the end fails with this code instead of returning zero bytes,
      // so it ends the loop.
      if (err == ERROR_HANDLE_EOF) break;
      throw FileException("reading the file failed", static_cast<int>(err));
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

void BackendWriteAll(FileHandle& f, const void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(f.h, static_cast<const char*>(buffer) + done, chunk, &n, nullptr) || n == 0)
      throw FileException("writing the file failed", static_cast<int>(GetLastError()));
    done += n;
  }
}

// Every byte goes through the caller's buffer here.
std::uint64_t BackendCopy(FileHandle&, FileHandle&, std::uint64_t, std::uint64_t) { return 0; }

void BackendSeek(FileHandle& f, std::uint64_t offset) {
  LARGE_INTEGER li;
  li.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(f.h, li, nullptr, FILE_BEGIN))
    throw FileException("seeking failed", static_cast<int>(GetLastError()));
}

std::uint64_t BackendLength(FileHandle& f) {
  LARGE_INTEGER li;
  if (!GetFileSizeEx(f.h, &li)) throw FileException("querying the file length failed", static_cast<int>(GetLastError()));
  return static_cast<std::uint64_t>(li.QuadPart);
}

bool BackendClose(FileHandle& f) {
  const BOOL ok = CloseHandle(f.h);
  // Cleared whatever CloseHandle returns, so IsOpen is false afterwards.
  f.h = nullptr;
  return ok != 0;
}

}  // namespace qxfw
