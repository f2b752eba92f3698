/*
 * Turns a ValueRecord into the bytes of one value file and back. EncodeValue appends the fields in
 * layout order, writing every number and each name code unit low byte first, so files are the same
 * on any host. DecodeValue reads the same fields in the same order and returns false as soon as
 * one is short or does not match. It also returns false when any bytes are left over, so only an
 * exact, whole record decodes.
 */
#include "RegistryValueFile.h"

namespace qxfw::registry {

namespace {

// Appends four bytes, least significant first; for example 1 becomes 01 00 00 00.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Consumes four bytes from the front of the view only on success; a short view is left as it was
// and yields false.
bool GetU32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

}  // namespace

std::string EncodeValue(const ValueRecord& record) {
  std::string out(kValueMagic, sizeof kValueMagic);
  PutU32(out, kValueLayoutVersion);
  PutU32(out, record.type);
  PutU32(out, static_cast<std::uint32_t>(record.name.size()));
  for (char16_t c : record.name) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  PutU32(out, static_cast<std::uint32_t>(record.data.size()));
  out += record.data;
  return out;
}

bool DecodeValue(std::string_view in, ValueRecord& record) {
  if (in.substr(0, sizeof kValueMagic) != std::string_view(kValueMagic, sizeof kValueMagic)) return false;
  in.remove_prefix(sizeof kValueMagic);
  std::uint32_t version = 0;
  std::uint32_t nameLength = 0;
  std::uint32_t dataSize = 0;
  // On any false return from here on, record may already hold the type and part of the name.
  if (!GetU32(in, version) || version != kValueLayoutVersion || !GetU32(in, record.type) || !GetU32(in, nameLength))
    return false;
  // Dividing the bytes left, rather than doubling nameLength, keeps a huge length from
  // overflowing: with nameLength 0x80000000 and 10 bytes left, 5 < 0x80000000 and the record is
  // refused.
  if (in.size() / 2 < nameLength) return false;
  record.name.clear();
  for (std::uint32_t i = 0; i < nameLength; ++i) {
    record.name += static_cast<char16_t>(static_cast<unsigned char>(in[2 * i]) |
                                         (static_cast<unsigned char>(in[2 * i + 1]) << 8));
  }
  in.remove_prefix(2 * std::size_t{nameLength});
  // The data must fill the rest exactly, so a file with trailing bytes or cut-off data does not
  // decode.
  if (!GetU32(in, dataSize) || in.size() != dataSize) return false;
  record.data.assign(in);
  return true;
}

}  // namespace qxfw::registry
