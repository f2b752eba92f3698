#include "Arguments.h"

#include "qxfw/Module.h"  // the system headers, on Windows
#include "qxfw/WString.h"

#if defined(_WIN32)
#  include <shellapi.h>
#endif

namespace qxres {

std::vector<std::u16string> CommandArguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  std::vector<std::u16string> args;
#if defined(_WIN32)
  // The narrow arguments are in the ANSI code page and lose what it cannot show.
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.emplace_back(qxfw::WString(wide[i]).str());
    ::LocalFree(wide);
  }
#else
  for (int i = 1; i < argc; ++i) args.push_back(qxfw::FromUtf8(argv[i]));
#endif
  return args;
}

}  // namespace qxres
