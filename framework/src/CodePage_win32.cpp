#include "qxfw/CodePage.h"

#include <windows.h>

namespace qxfw {

unsigned ThreadAnsiCodePage() {
  char buf[8] = {};
  // The thread locale's ANSI code page; 0 means none, and then the system's is used.
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf) > 0) {
    const unsigned cp = static_cast<unsigned>(std::strtoul(buf, nullptr, 10));
    if (cp != 0) return cp;
  }
  return GetACP();
}

bool SetThreadAnsiCodePage(unsigned) { return false; }

ThreadCodePageState CaptureThreadCodePage() { return {GetThreadLocale()}; }
void AdoptThreadCodePage(ThreadCodePageState state) { SetThreadLocale(static_cast<LCID>(state.value)); }

std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const auto* src = reinterpret_cast<const wchar_t*>(text.data());
  const int n = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, src, n, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, src, n, out.data(), bytes, nullptr, nullptr);
  return out;
}

void AnsiToWideAppend(std::string_view text, std::u16string& out) {
  if (text.empty()) return;
  const int n = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), n, nullptr, 0);
  if (chars <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(chars));
  MultiByteToWideChar(CP_THREAD_ACP, 0, text.data(), n, reinterpret_cast<wchar_t*>(out.data() + at), chars);
}

std::u16string AnsiToWide(std::string_view text) {
  std::u16string out;
  AnsiToWideAppend(text, out);
  return out;
}

}  // namespace qxfw
