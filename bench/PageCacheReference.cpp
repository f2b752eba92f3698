#include "PageCacheReference.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace mesquon::bench {

namespace {
// cat reads 128 KiB at a time; dd is given 1 MiB blocks.
constexpr std::size_t kStreamBlock = 128u << 10;
constexpr std::size_t kWriteBlock = 1u << 20;

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

double SecondsToStream(const std::string& path) {
  static std::vector<char> buf(kStreamBlock);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
  return Since(start);
}

double SecondsToWrite(const std::string& path, std::uint64_t bytes) {
  static std::vector<char> buf(kWriteBlock, 0x5A);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  for (std::uint64_t left = bytes; left > 0;) {
    const std::size_t n = left < buf.size() ? static_cast<std::size_t>(left) : buf.size();
    const ssize_t w = ::write(fd, buf.data(), n);
    if (w <= 0) break;
    left -= static_cast<std::uint64_t>(w);
  }
  ::close(fd);
  return Since(start);
}

double SecondsToFill(std::uint64_t bytes) {
  if (bytes == 0) return 0;
  const auto size = static_cast<std::size_t>(bytes);
  const auto start = std::chrono::steady_clock::now();
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::runtime_error("cannot map " + std::to_string(bytes) + " bytes");
  ::madvise(p, size, MADV_HUGEPAGE);
  std::memset(p, 0x5A, size);
  const double t = Since(start);
  ::munmap(p, size);
  return t;
}

}  // namespace mesquon::bench
