/*
 * Converts the framework's UTF-16 text to and from other forms. FormatWide expands a printf-style
 * wide format: %s, %c and %% it handles itself, and each numeric conversion it rebuilds as a
 * narrow format, gives to snprintf, and widens the ASCII result. ToUtf8 and FromUtf8 convert
 * between UTF-16 and UTF-8, putting U+FFFD in place of unpaired surrogates and malformed byte
 * sequences. None of the functions keeps state between calls.
 */
#include "qxfw/WString.h"

// The number conversions hand a conversion built at run time to the C library on purpose.
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

#include <cstdio>
#include <cstring>

namespace qxfw {

namespace {

// Each byte becomes the code unit of the same value. The cast through unsigned char makes byte
// 0xE9 give U+00E9 and not a sign-extended value.
void AppendAscii(std::u16string& out, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(text[i]));
}

}  // namespace

std::u16string FormatWide(const WChar* format, std::va_list args) {
  std::u16string out;
  if (!format) return out;
  for (const WChar* p = format; *p; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    // Gather one conversion into a narrow conversion that the C library formats for numbers.
    std::string conversion = "%";
    // After the percent sign, flags, width, precision and length modifiers are read in printf's
    // order and copied into the narrow conversion.
    ++p;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') conversion.push_back(static_cast<char>(*p++));
    std::size_t width = 0;
    // A * width takes an int argument and clamps a negative one to 0. The width is written into
    // the narrow conversion as a plain number, so snprintf is given no extra argument for it.
    if (*p == u'*') {
      const int w = va_arg(args, int);
      width = w < 0 ? 0 : static_cast<std::size_t>(w);
      conversion += std::to_string(width);
      ++p;
    }
    // The width is kept as a number as well as copied, because %s padding is done here and not by
    // snprintf: "%12s" gives a width of 12.
    while (*p >= u'0' && *p <= u'9') {
      width = width * 10 + static_cast<std::size_t>(*p - u'0');
      conversion.push_back(static_cast<char>(*p++));
    }
    if (*p == u'.') {
      conversion.push_back('.');
      ++p;
      if (*p == u'*') {
        conversion += std::to_string(va_arg(args, int));
        ++p;
      }
      while (*p >= u'0' && *p <= u'9') conversion.push_back(static_cast<char>(*p++));
    }
    // The length modifiers only choose the type at which the argument is read from args. The
    // narrow conversion gets ll instead, so %d, %ld and %zd all print through one long long path.
    int longs = 0;
    bool half = false, size = false;
    for (;; ++p) {
      if (*p == u'l') ++longs;
      else if (*p == u'h') half = true;
      else if (*p == u'z') size = true;
      else break;
    }
    const WChar conv = *p;
    // A format that ends inside a conversion ends the output there, and the half-gathered
    // conversion is dropped.
    if (conv == 0) break;
    // snprintf returns the length it would have needed, so the copy after the switch is capped at
    // the 511 characters the buffer really holds.
    char buf[512];
    int n = 0;
    switch (conv) {
      case u'%':
        out.push_back(u'%');
        // This continue skips the copy of buf at the end of the loop and goes on with the next
        // format character.
        continue;
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
        const bool isSigned = conv == u'd' || conv == u'i';
        conversion += "ll";
        conversion.push_back(static_cast<char>(conv));
        if (isSigned) {
          // The argument is read at its own promoted type and then widened, e.g. %zd reads a
          // ptrdiff_t and %hd reads an int.
          long long v = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : size ? static_cast<long long>(va_arg(args, std::ptrdiff_t)) : va_arg(args, int);
          n = std::snprintf(buf, sizeof buf, conversion.c_str(), v);
        } else {
          unsigned long long v = longs >= 2 ? va_arg(args, unsigned long long) : longs == 1 ? va_arg(args, unsigned long) : size ? va_arg(args, std::size_t) : va_arg(args, unsigned int);
          n = std::snprintf(buf, sizeof buf, conversion.c_str(), v);
        }
        break;
      }
      // Variadic calls promote float to double, so double is the only type read here.
      case u'f': case u'g': case u'e': case u'G': case u'E': {
        conversion.push_back(static_cast<char>(conv));
        n = std::snprintf(buf, sizeof buf, conversion.c_str(), va_arg(args, double));
        break;
      }
      case u'c': {
        out.push_back(static_cast<WChar>(va_arg(args, int)));
        continue;
      }
      case u's': case u'S': {
        // Width and left-justification apply to text too.
        std::u16string text;
        // %hs reads a narrow string and widens each byte as its own code unit; otherwise the
        // argument is a wide string. A null pointer prints as (null) in either case.
        if (half) {
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          AppendAscii(text, s, std::strlen(s));
        } else {
          const WChar* s = va_arg(args, const WChar*);
          text = s ? s : u"(null)";
        }
        // Padding counts UTF-16 code units. A width of 5 on "ab" adds 3 spaces, on the right when
        // the flags held '-'.
        const bool left = conversion.find('-') != std::string::npos;
        if (!left && text.size() < width) out.append(width - text.size(), u' ');
        out += text;
        if (left && text.size() < width) out.append(width - text.size(), u' ');
        continue;
      }
      // An unknown conversion is copied out as the percent sign and the letter, e.g. %q stays %q,
      // with its flags and width dropped.
      default:
        out.push_back(u'%');
        out.push_back(conv);
        continue;
    }
    if (n > 0) AppendAscii(out, buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A high surrogate followed by a low one is joined into one code point. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four UTF-8 bytes.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The byte count follows the code point: one below 0x80, two below 0x800, three below 0x10000,
    // four above.
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  // Each input byte yields at most one code unit, so reserving the input size is enough for any
  // input.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      c = b & 0x07;
    } else {
      // A stray continuation byte, or a lead byte of 0xF8 or above, starts no sequence.
      len = 0;
    }
    // A sequence cut short by the end of the text, or by a byte that is not 10xxxxxx, also fails.
    // Only its lead byte is then skipped, so the bytes after it are decoded on their own.
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    i += len;
    // Code points above the BMP become a surrogate pair, e.g. 0x1F600 gives D83D DE00. Decoded
    // surrogates and values above 0x10FFFF become U+FFFD.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace qxfw
