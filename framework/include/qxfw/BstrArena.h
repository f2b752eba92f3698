// BSTRs made many at a time, such as the text samples of a file read. Each string is freed
// with SysFreeString like any other, in any order and on any thread. Where the platform's
// own OLE Automation makes BSTRs (Windows), the arena hands every request to it.
//
// Elsewhere the strings are carved out of large blocks in turn instead of one heap block
// each; a block returns to the heap when the arena has moved on from it and its last string
// is freed. A block's memory therefore stays while any of its strings lives: at most what
// the strings of one arena took together.
#pragma once

#include <cstddef>
#include <string_view>

#include "qxfw/Export.h"
#include "qxfw/OleTypes.h"

namespace qxfw {

class QXFW_API BstrArena {
 public:
  BstrArena();
  ~BstrArena();
  BstrArena(const BstrArena&) = delete;
  BstrArena& operator=(const BstrArena&) = delete;

  // As SysAllocStringLen: length characters of text (zeros when text is null) and a
  // terminator; null when the memory cannot be had.
  BSTR Alloc(const OLECHAR* text, unsigned int length);
  // The same for the narrow text of a field, which ends at the field's first zero byte or with
  // the field, widened on the way (as AnsiToWide does) with no copy in between: in the ANSI
  // code page of the thread that made the arena (Windows: of the calling thread).
  BSTR AllocAnsiField(std::string_view field);

 private:
  [[nodiscard]] bool NewBlock(std::size_t need);
  void Retire();

  unsigned char* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
  std::size_t issued_ = 0;  // strings made in the current block
  std::size_t next_ = 0;    // the size of the next block (0: the first)
  unsigned codePage_ = 0;   // of the thread that made the arena
};

}  // namespace qxfw
