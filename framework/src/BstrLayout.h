// How a BSTR lies in memory where the framework makes it: a word naming its owner, the byte
// length of its text (the 4 bytes right ahead of the text, as OLE Automation has it), the
// text and a zero terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qxfw/OleTypes.h"

namespace qxfw::bstr {

// The owner: 0 for a string in a heap block of its own, else the arena block that holds it.
constexpr std::size_t kOwnerBytes = 8;
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kHeaderBytes = kOwnerBytes + kLengthBytes;
// The longest text, in bytes, that the length prefix holds with room to spare.
constexpr std::size_t kMaxTextBytes = 0xFFFFFFF0u;

// The bytes a string of textBytes takes.
constexpr std::size_t EntryBytes(std::size_t textBytes) { return kHeaderBytes + textBytes + sizeof(OLECHAR); }

// The characters of a string to be placed at entry.
inline OLECHAR* CharsAt(unsigned char* entry) { return reinterpret_cast<OLECHAR*>(entry + kHeaderBytes); }

// Completes the string at entry (EntryBytes(2 * length) bytes, 4-aligned) whose length
// characters are already in place, and returns it.
inline BSTR Seal(unsigned char* entry, void* owner, unsigned int length) {
  const auto ownerWord = reinterpret_cast<std::uint64_t>(owner);
  const auto bytes = static_cast<std::uint32_t>(std::size_t{length} * sizeof(OLECHAR));
  std::memcpy(entry, &ownerWord, kOwnerBytes);
  std::memcpy(entry + kOwnerBytes, &bytes, kLengthBytes);
  OLECHAR* chars = CharsAt(entry);
  chars[length] = 0;
  return chars;
}

// Writes the string at entry (EntryBytes(2 * length) bytes, 4-aligned) and returns it.
inline BSTR Place(unsigned char* entry, void* owner, const OLECHAR* text, unsigned int length) {
  const std::size_t bytes = std::size_t{length} * sizeof(OLECHAR);
  if (text) std::memcpy(CharsAt(entry), text, bytes);
  else std::memset(CharsAt(entry), 0, bytes);
  return Seal(entry, owner, length);
}

inline unsigned char* EntryOf(BSTR text) { return reinterpret_cast<unsigned char*>(text) - kHeaderBytes; }

inline void* OwnerOf(BSTR text) {
  std::uint64_t ownerWord;
  std::memcpy(&ownerWord, EntryOf(text), kOwnerBytes);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(ownerWord));
}

// Gives up one string's hold on its arena block; the last hold returns the block to the heap.
void ReleaseFromArena(void* block);

}  // namespace qxfw::bstr
