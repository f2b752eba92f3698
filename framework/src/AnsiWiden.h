// Narrow text widened in an ANSI code page straight into the caller's memory
// (the BSTR arena places texts with it). Not on Windows, whose arena hands every string to the
// system.
#pragma once

#include <cstddef>
#include <string_view>

namespace qxfw {

// Widens text in codePage (as AnsiToWide does in the thread's) into out, which has room for
// text.size() characters: a character of the pages this build converts never takes less than
// a byte. Returns the characters written.
std::size_t AnsiToWideInto(std::string_view text, char16_t* out, unsigned codePage);
// The same for the text of a field, which ends at the field's first zero byte or with the field.
std::size_t AnsiFieldToWideInto(std::string_view field, char16_t* out, unsigned codePage);

}  // namespace qxfw
