// Ostravin is a resource file and nothing else: its entry point accepts every reason and does
// nothing, and it exports nothing.
#include "qxfw/DllEntry.h"

QX_DLL_ENTRY(/*instance*/, /*reason*/, /*reserved*/) { return 1; }
