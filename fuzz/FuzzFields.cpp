// The field helpers and the code-page conversion under them, on arbitrary bytes: no read or
// write outside the buffers they are given, and the round trips that block routines rely on.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FieldHelpers.h"
#include "FuzzSupport.h"
#include "qxfw/CodePage.h"

namespace {

constexpr unsigned kCodePages[] = {1252, 65001, 932, 936, 949, 950};

// Integers and reals: what Put stores, Get gives back; widths outside the field types do nothing.
void Numbers(FuzzedDataProvider& in) {
  const unsigned n = in.ConsumeIntegralInRange<unsigned>(0, 12);
  const std::uint64_t value = in.ConsumeIntegral<std::uint64_t>();
  // Exactly n bytes, so that the sanitizer sees any access past the field.
  const std::unique_ptr<unsigned char[]> field(new unsigned char[n]);
  auto fill = [&] { std::fill(field.get(), field.get() + n, 0xA5); };
  auto untouched = [&] { return std::all_of(field.get(), field.get() + n, [](unsigned char b) { return b == 0xA5; }); };
  fill();
  mesquon::PutUInt(field.get(), value, n);
  if (n > 8) {
    QX_FUZZ_EXPECT(untouched());
    QX_FUZZ_EXPECT(mesquon::GetUInt(field.get(), n) == 0);
  } else {
    const std::uint64_t mask = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    QX_FUZZ_EXPECT(mesquon::GetUInt(field.get(), n) == (value & mask));
  }

  double real;
  std::memcpy(&real, &value, sizeof real);
  fill();
  mesquon::PutReal(field.get(), real, n);
  const double back = mesquon::GetReal(field.get(), n);
  if (n == 8) {
    QX_FUZZ_EXPECT(std::memcmp(&back, &real, 8) == 0);
  } else if (n == 4) {
    const float single = static_cast<float>(real);
    QX_FUZZ_EXPECT((std::isnan(single) && std::isnan(back)) || back == static_cast<double>(single));
  } else {
    QX_FUZZ_EXPECT(untouched());
    QX_FUZZ_EXPECT(back == 0.0);
  }
}

// A fixed-width text field read and written in the thread's code page.
void Texts(FuzzedDataProvider& in) {
  const unsigned cp = in.PickValueInArray(kCodePages);
  QX_FUZZ_EXPECT(qxfw::SetThreadAnsiCodePage(cp));
  const unsigned n = in.ConsumeIntegralInRange<unsigned>(0, 300);
  // Block routines always hand a buffer, also for a field of 0 bytes; exactly n bytes, so
  // that the sanitizer sees any access past the field.
  std::vector<unsigned char> given = in.ConsumeBytes<unsigned char>(n);
  given.resize(n);
  const std::unique_ptr<unsigned char[]> field(new unsigned char[n]);
  std::copy(given.begin(), given.end(), field.get());

  qxfw::WString text;
  mesquon::GetText(field.get(), n, text);
  const auto* zero = n ? static_cast<const unsigned char*>(std::memchr(field.get(), 0, n)) : nullptr;
  const std::size_t narrowLength = zero ? static_cast<std::size_t>(zero - field.get()) : n;
  // No code page gives more than one UTF-16 unit per byte, except UTF-8 where a replacement
  // may stand for each bad byte: never more units than bytes.
  QX_FUZZ_EXPECT(static_cast<std::size_t>(text.GetLength()) <= narrowLength);
  QX_FUZZ_EXPECT(text.view().find(u'\0') == std::u16string_view::npos || cp != 1252);
  if (cp == 1252) {
    // Every byte of 1252 has its own character: the field comes back byte for byte.
    QX_FUZZ_EXPECT(static_cast<std::size_t>(text.GetLength()) == narrowLength);
    QX_FUZZ_EXPECT(mesquon::ToNarrow(text) == std::string(reinterpret_cast<const char*>(field.get()), narrowLength));
  }

  // Writing: never more than n bytes, the rest of the field untouched.
  const std::u16string wide = [&] {
    std::u16string w;
    const std::size_t units = in.ConsumeIntegralInRange<std::size_t>(0, 80);
    for (std::size_t i = 0; i < units; ++i) w.push_back(static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>()));
    return w;
  }();
  const std::string narrow = qxfw::WideToAnsi(wide);
  // At most two bytes per unit in the double-byte pages and 1252, three in UTF-8.
  QX_FUZZ_EXPECT(narrow.size() <= wide.size() * (cp == 65001 ? 3 : 2));
  if (cp == 1252) QX_FUZZ_EXPECT(narrow.size() == wide.size());
  const std::unique_ptr<unsigned char[]> out(new unsigned char[n]);
  std::fill(out.get(), out.get() + n, 0x5A);
  mesquon::PutText(out.get(), qxfw::WString(wide), n);
  const std::size_t copied = std::min<std::size_t>(n, narrow.size());
  QX_FUZZ_EXPECT(copied == 0 || std::memcmp(out.get(), narrow.data(), copied) == 0);
  for (std::size_t i = copied; i < n; ++i) QX_FUZZ_EXPECT(out[i] == 0x5A);

  // Narrow text that the code page produced converts back to the same wide text wherever
  // every character was representable (no default character in the narrow form).
  if (narrow.find('?') == std::string::npos && wide.find(u'\0') == std::u16string::npos &&
      (cp == 1252 || cp == 65001)) {
    bool surrogate = false;
    for (char16_t c : wide) surrogate |= c >= 0xD800 && c <= 0xDFFF;
    if (!surrogate) QX_FUZZ_EXPECT(qxfw::AnsiToWide(narrow) == wide);
  }
}

// The string operations the reader applies to texts from the file, with any indices.
void StringOperations(FuzzedDataProvider& in) {
  std::u16string raw;
  const std::size_t units = in.ConsumeIntegralInRange<std::size_t>(0, 40);
  for (std::size_t i = 0; i < units; ++i) {
    static constexpr char16_t kUsual[] = {u' ', u'\t', u'$', u'\\', u'a', u'\0', 0xD800, 0x00E9};
    raw.push_back(in.ConsumeBool() ? in.PickValueInArray(kUsual) : static_cast<char16_t>(in.ConsumeIntegral<std::uint16_t>()));
  }
  qxfw::WString s(raw);
  const int a = in.ConsumeIntegral<int>(), b = in.ConsumeIntegral<int>();
  QX_FUZZ_EXPECT(s.Left(a).GetLength() <= s.GetLength());
  QX_FUZZ_EXPECT(s.Mid(a).GetLength() <= s.GetLength());
  QX_FUZZ_EXPECT(s.Mid(a, b).GetLength() <= s.GetLength());
  const int at = s.Find(u'$', a);
  QX_FUZZ_EXPECT(at == -1 || (at >= a && at < s.GetLength() && s[at] == u'$'));
  qxfw::WString d = s;
  QX_FUZZ_EXPECT(d.Delete(a, b) <= s.GetLength());
  qxfw::WString t = s;
  t.Trim();
  QX_FUZZ_EXPECT(t.IsEmpty() || (!qxfw::WString::IsSpace(t[0]) && !qxfw::WString::IsSpace(t[t.GetLength() - 1])));
  qxfw::WString f;
  f.Format(u"CN %d, CG %d, DG %d", a, b, at);
  QX_FUZZ_EXPECT(f.GetLength() > 0);
  BSTR copy = s.AllocSysString();
  QX_FUZZ_EXPECT(SysStringLen(copy) == static_cast<unsigned>(s.GetLength()));
  SysFreeString(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider in(bytes, size);
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0: Numbers(in); break;
    case 1: Texts(in); break;
    default: StringOperations(in); break;
  }
  return 0;
}
