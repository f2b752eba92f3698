#include "FieldHelpers.h"

#include "qxfw/CodePage.h"

namespace mesquon {

void GetText(const unsigned char* src, unsigned n, qxfw::WString& out) {
  const void* zero = std::memchr(src, 0, n);
  const std::size_t len = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - src) : n;
  out = qxfw::WString(qxfw::AnsiToWide(std::string_view(reinterpret_cast<const char*>(src), len)));
}

std::string ToNarrow(const qxfw::WString& text) { return qxfw::WideToAnsi(text.view()); }

void PutNarrow(unsigned char* dst, const std::string& narrow, unsigned n) {
  std::memcpy(dst, narrow.data(), std::min<std::size_t>(n, narrow.size()));
}

void PutText(unsigned char* dst, const qxfw::WString& text, unsigned n) { PutNarrow(dst, ToNarrow(text), n); }

}  // namespace mesquon
