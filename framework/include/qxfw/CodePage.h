// Conversion between wide text and the narrow text of MDF files, in the calling thread's
// ANSI code page: no conversion flags, the code page's default character for what it cannot
// represent.
#pragma once

#include <string>
#include <string_view>

#include "qxfw/Export.h"

namespace qxfw {

// The calling thread's ANSI code page. Windows: the thread locale's (the system's where the
// locale names none). Elsewhere: what SetThreadAnsiCodePage set on this thread, default 1252.
QXFW_API unsigned ThreadAnsiCodePage();
// Elsewhere than Windows: chooses the thread's ANSI code page (1252, 65001, and the double-byte
// pages 932, 936, 949, 950); returns false for a page this build cannot convert. Windows: false.
QXFW_API bool SetThreadAnsiCodePage(unsigned codePage);

// What decides the calling thread's ANSI code page (Windows: the thread's locale; elsewhere:
// the page SetThreadAnsiCodePage chose), for a thread that converts texts on its behalf to
// take on with AdoptThreadCodePage.
struct ThreadCodePageState {
  unsigned long value = 0;
};
QXFW_API ThreadCodePageState CaptureThreadCodePage();
QXFW_API void AdoptThreadCodePage(ThreadCodePageState state);

// Wide to narrow in the thread's ANSI code page. Never fails: unmappable characters become
// the default character.
QXFW_API std::string WideToAnsi(std::u16string_view text);
// Narrow to wide in the thread's ANSI code page. The text is taken whole (zero bytes included);
// callers cut it at the first zero byte where a field ends there.
QXFW_API std::u16string AnsiToWide(std::string_view text);
// Appends the wide form of text to out (avoids a temporary per value in hot loops).
QXFW_API void AnsiToWideAppend(std::string_view text, std::u16string& out);

}  // namespace qxfw
