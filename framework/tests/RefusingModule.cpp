// A module whose entry point refuses process attach, as a module does whose setup fails.
#include "qxfw/DllEntry.h"

QX_DLL_ENTRY(/*instance*/, reason, /*reserved*/) { return reason == qxfw::kProcessAttach ? 0 : 1; }
