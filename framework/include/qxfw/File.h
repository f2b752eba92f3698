// The framework's binary file object. Opening reports failure as a result; every later
// error of the file layer is thrown as a FileException. Reads and writes are buffered, so a
// read or write per record costs no system call each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "qxfw/Export.h"
#include "qxfw/WString.h"

namespace qxfw {

class QXFW_API FileException : public std::runtime_error {
 public:
  FileException(const char* what, int osError) : std::runtime_error(what), osError_(osError) {}
  int OsError() const { return osError_; }

 private:
  int osError_;
};

class QXFW_API File {
 public:
  enum Mode : unsigned {
    modeRead = 0x0000,
    // Create for writing, replacing an existing file, shared with nobody while open.
    modeCreateExclusive = 0x1000,
  };

  File();
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open(const WString& path, Mode mode);
  bool IsOpen() const;

  // Reads up to size bytes; fewer only at the end of the file.
  std::size_t Read(void* buffer, std::size_t size);
  void Write(const void* buffer, std::size_t size);
  // Appends size bytes of source (open for reading), read at offset, after what was written,
  // copied by the system where it can; returns the bytes copied, fewer only where source ends.
  std::uint64_t CopyFrom(File& source, std::uint64_t offset, std::uint64_t size);
  // Positions from the start of the file; returns the new position.
  std::uint64_t Seek(std::uint64_t offset);
  std::uint64_t GetPosition() const;
  // Length of the file as it is on disk now (pending writes flushed first).
  std::uint64_t GetLength();
  // Flushes and closes; a flush that fails throws, and the file is closed all the same.
  void Close();
  // Closes without flushing or throwing, for paths that are already failing.
  void Abort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qxfw
