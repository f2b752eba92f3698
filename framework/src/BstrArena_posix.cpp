#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "AnsiWiden.h"
#include "BstrLayout.h"
#include "qxfw/CodePage.h"
#include "qxfw/BstrArena.h"
#include "qxfw/Ole.h"

namespace qxfw {

namespace {

// A block starts with its count of holds; its strings follow.
using Holds = std::atomic<std::size_t>;
constexpr std::size_t kBlockHeader = 64;
static_assert(sizeof(Holds) <= kBlockHeader);

// The arena's own hold on its current block: far more than the block has strings, so that
// strings freed while the arena is still carving never bring the count to zero. On leaving
// the block the arena gives back this hold less one per string it made there.
constexpr std::size_t kArenaHold = SIZE_MAX / 2;

constexpr std::size_t kFirstBlock = std::size_t{256} << 10;
constexpr std::size_t kLargestBlock = std::size_t{16} << 20;
// Blocks from this size on are aligned to large pages and advised to use them: a fault per
// 2 MiB instead of one per 4 KiB.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
// Longer strings take a heap block of their own: a block never holds fewer than 8.
constexpr std::size_t kLargestEntry = kLargestBlock / 8;

constexpr std::size_t kEntryAlign = 8;  // keeps every text 4-aligned after its 12-byte header

void Drop(Holds* holds, std::size_t count) {
  if (holds->fetch_sub(count, std::memory_order_acq_rel) == count) {
    holds->~Holds();
    std::free(holds);
  }
}

}  // namespace

namespace bstr {
void ReleaseFromArena(void* block) { Drop(static_cast<Holds*>(block), 1); }
}  // namespace bstr

BstrArena::BstrArena() : codePage_(ThreadAnsiCodePage()) {}

BstrArena::~BstrArena() { Retire(); }

namespace {
// The bytes a string of textBytes takes in a block.
std::size_t EntryInBlock(std::size_t textBytes) {
  return (bstr::EntryBytes(textBytes) + kEntryAlign - 1) / kEntryAlign * kEntryAlign;
}
}  // namespace

BSTR BstrArena::Alloc(const OLECHAR* text, unsigned int length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  if (bytes > bstr::kMaxTextBytes) return nullptr;
  const std::size_t need = EntryInBlock(bytes);
  if (need > kLargestEntry) return SysAllocStringLen(text, length);
  if ((!block_ || size_ - used_ < need) && !NewBlock(need)) return SysAllocStringLen(text, length);
  const BSTR made = bstr::Place(block_ + used_, block_, text, length);
  used_ += need;
  ++issued_;
  return made;
}

BSTR BstrArena::AllocAnsiField(std::string_view field) {
  // Room for as many characters as the field has bytes (never too few), widened in place; the
  // entry then takes what its characters need.
  const std::size_t most = field.size() * sizeof(OLECHAR);
  const std::size_t room = most <= bstr::kMaxTextBytes ? EntryInBlock(most) : SIZE_MAX;
  if (room > kLargestEntry || ((!block_ || size_ - used_ < room) && !NewBlock(room))) {
    std::u16string wide(field.size(), u'\0');
    wide.resize(AnsiFieldToWideInto(field, wide.data(), codePage_));
    return Alloc(wide.data(), static_cast<unsigned int>(wide.size()));
  }
  unsigned char* entry = block_ + used_;
  const std::size_t length = AnsiFieldToWideInto(field, bstr::CharsAt(entry), codePage_);
  const BSTR made = bstr::Seal(entry, block_, static_cast<unsigned int>(length));
  used_ += EntryInBlock(length * sizeof(OLECHAR));
  ++issued_;
  return made;
}

bool BstrArena::NewBlock(std::size_t need) {
  Retire();
  std::size_t size = next_ ? next_ : kFirstBlock;
  while (size - kBlockHeader < need) size *= 2;
  void* memory = size >= kLargePage ? std::aligned_alloc(kLargePage, size) : std::malloc(size);
  if (!memory) return false;
#if defined(MADV_HUGEPAGE)
  if (size >= kLargePage) ::madvise(memory, size, MADV_HUGEPAGE);
#endif
  new (memory) Holds(kArenaHold);
  block_ = static_cast<unsigned char*>(memory);
  size_ = size;
  used_ = kBlockHeader;
  issued_ = 0;
  next_ = std::min(size * 2, kLargestBlock);
  return true;
}

void BstrArena::Retire() {
  if (!block_) return;
  Drop(reinterpret_cast<Holds*>(block_), kArenaHold - issued_);
  block_ = nullptr;
  size_ = used_ = issued_ = 0;
}

}  // namespace qxfw
