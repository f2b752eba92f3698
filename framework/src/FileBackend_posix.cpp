#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileBackend.h"
#include "qxfw/File.h"

namespace qxfw {

bool BackendOpen(FileHandle& f, const WString& path, bool createExclusive) {
  const std::string p = ToUtf8(path.view());
  if (p.empty() || p.find('\0') != std::string::npos) return false;
  if (!createExclusive) {
    f.fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return false;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(f.fd);
      f.fd = -1;
      return false;
    }
    return true;
  }
  // Lock before truncating, so that a file another writer holds is left alone. A new (empty)
  // file is not truncated: on ext4 a truncation to zero makes the close write the data out at
  // once, for replace-by-truncate safety, which a staged file that is renamed does not need.
  f.fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (f.fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode);
  if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0 || (regular && st.st_size > 0 && ::ftruncate(f.fd, 0) != 0)) {
    ::close(f.fd);
    f.fd = -1;
    return false;
  }
  return true;
}

std::size_t BackendReadAt(FileHandle& f, std::uint64_t offset, void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(f.fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileException("reading the file failed", errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void BackendWriteAll(FileHandle& f, const void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(f.fd, static_cast<const char*>(buffer) + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileException("writing the file failed", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t BackendCopy(FileHandle& to, FileHandle& from, std::uint64_t offset, std::uint64_t size) {
  std::uint64_t done = 0;
#if defined(__linux__)
  constexpr std::uint64_t kStep = 1u << 30;
  while (done < size) {
    auto at = static_cast<off_t>(offset + done);
    const ssize_t n = ::copy_file_range(from.fd, &at, to.fd, nullptr, static_cast<std::size_t>(std::min(size - done, kStep)), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Files the kernel cannot copy between (other file systems, older kernels): the caller copies.
      if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
      throw FileException("writing the file failed", errno);
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
#else
  (void)to;
  (void)from;
  (void)offset;
  (void)size;
#endif
  return done;
}

void BackendSeek(FileHandle& f, std::uint64_t offset) {
  if (::lseek(f.fd, static_cast<off_t>(offset), SEEK_SET) < 0) throw FileException("seeking failed", errno);
}

std::uint64_t BackendLength(FileHandle& f) {
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) throw FileException("querying the file length failed", errno);
  return static_cast<std::uint64_t>(st.st_size);
}

bool BackendClose(FileHandle& f) {
  const int r = ::close(f.fd);
  f.fd = -1;
  return r == 0;
}

}  // namespace qxfw
