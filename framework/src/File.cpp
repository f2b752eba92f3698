// Buffering of the file object; the system calls live in the per-platform FileBackend.
#include "qxfw/File.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "FileBackend.h"

namespace qxfw {

namespace {
constexpr std::size_t kReadBuffer = 64 * 1024;
constexpr std::size_t kWriteBuffer = 1024 * 1024;
}  // namespace

struct File::Impl {
  FileHandle handle;
  bool writing = false;
  std::uint64_t position = 0;     // logical position
  // Left uninitialized: only what is read or written into it is touched (a write buffer that
  // takes a few header bytes does not fault in its whole megabyte).
  struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t length = 0;
    unsigned char* data() { return bytes.get(); }
    std::size_t size() const { return length; }
    void resize(std::size_t n) {
      if (n != length) bytes.reset(new unsigned char[n]);
      length = n;
    }
  } buf;
  std::uint64_t bufStart = 0;     // file offset of buf[0] (read mode)
  std::size_t bufFill = 0;        // valid bytes in buf (read) or pending bytes (write)

  void FlushWrite() {
    if (writing && bufFill > 0) {
      const std::size_t n = bufFill;
      bufFill = 0;
      BackendWriteAll(handle, buf.data(), n);
    }
  }
};

File::File() : impl_(std::make_unique<Impl>()) {}
File::~File() { Abort(); }

bool File::Open(const WString& path, Mode mode) {
  Abort();
  impl_->writing = mode == modeCreateExclusive;
  if (!BackendOpen(impl_->handle, path, impl_->writing)) return false;
  impl_->position = 0;
  impl_->bufStart = 0;
  impl_->bufFill = 0;
  impl_->buf.resize(impl_->writing ? kWriteBuffer : kReadBuffer);
  return true;
}

bool File::IsOpen() const { return impl_->handle.IsOpen(); }

std::size_t File::Read(void* buffer, std::size_t size) {
  Impl& f = *impl_;
  if (!f.handle.IsOpen() || f.writing) throw FileException("file not open for reading", 0);
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // Serve from the buffer when the position lies inside it.
    if (f.position >= f.bufStart && f.position < f.bufStart + f.bufFill) {
      const std::size_t at = static_cast<std::size_t>(f.position - f.bufStart);
      const std::size_t n = std::min(size - done, f.bufFill - at);
      std::memcpy(out + done, f.buf.data() + at, n);
      done += n;
      f.position += n;
      continue;
    }
    const std::size_t want = size - done;
    if (want >= f.buf.size()) {
      // Large reads go straight into the caller's memory.
      const std::size_t n = BackendReadAt(f.handle, f.position, out + done, want);
      done += n;
      f.position += n;
      break;
    }
    f.bufStart = f.position;
    f.bufFill = BackendReadAt(f.handle, f.position, f.buf.data(), f.buf.size());
    if (f.bufFill == 0) break;
  }
  return done;
}

void File::Write(const void* buffer, std::size_t size) {
  Impl& f = *impl_;
  if (!f.handle.IsOpen() || !f.writing) throw FileException("file not open for writing", 0);
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (f.bufFill + size > f.buf.size()) {
    f.FlushWrite();
    if (size >= f.buf.size()) {
      BackendWriteAll(f.handle, in, size);
      f.position += size;
      return;
    }
  }
  std::memcpy(f.buf.data() + f.bufFill, in, size);
  f.bufFill += size;
  f.position += size;
}

std::uint64_t File::CopyFrom(File& source, std::uint64_t offset, std::uint64_t size) {
  Impl& f = *impl_;
  Impl& from = *source.impl_;
  if (!f.handle.IsOpen() || !f.writing) throw FileException("file not open for writing", 0);
  if (!from.handle.IsOpen() || from.writing) throw FileException("file not open for reading", 0);
  f.FlushWrite();
  std::uint64_t done = BackendCopy(f.handle, from.handle, offset, size);
  // What the system did not copy goes through the write buffer.
  while (done < size) {
    const std::size_t n =
        BackendReadAt(from.handle, offset + done, f.buf.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size - done, f.buf.size())));
    if (n == 0) break;
    BackendWriteAll(f.handle, f.buf.data(), n);
    done += n;
  }
  f.position += done;
  return done;
}

std::uint64_t File::Seek(std::uint64_t offset) {
  Impl& f = *impl_;
  if (!f.handle.IsOpen()) throw FileException("file not open", 0);
  if (f.writing) {
    f.FlushWrite();
    BackendSeek(f.handle, offset);
  }
  f.position = offset;
  return offset;
}

std::uint64_t File::GetPosition() const { return impl_->position; }

std::uint64_t File::GetLength() {
  Impl& f = *impl_;
  if (!f.handle.IsOpen()) throw FileException("file not open", 0);
  f.FlushWrite();
  return BackendLength(f.handle);
}

void File::Close() {
  Impl& f = *impl_;
  if (!f.handle.IsOpen()) return;
  try {
    f.FlushWrite();
  } catch (...) {
    BackendClose(f.handle);
    throw;
  }
  if (!BackendClose(f.handle)) throw FileException("closing the file failed", 0);
}

void File::Abort() {
  if (impl_ && impl_->handle.IsOpen()) {
    impl_->bufFill = 0;
    BackendClose(impl_->handle);
  }
}

}  // namespace qxfw
