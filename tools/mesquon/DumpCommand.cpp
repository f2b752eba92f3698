#include <cstdio>

#include "Command.h"
#include "JsonForm.h"

namespace mesquon::tool {

int RunDump(const Args& args);
const Command kDump{"dump", "print a file as JSON",
    "usage: mesquon dump --json FILE\n\n"
    "Prints the structure that reading FILE gives, as one JSON document (also after a failed\n"
    "read, with \"ok\": false and exit status 1).\n",
    RunDump, 20};
const CommandRegistration kDumpRegistration{kDump};

int RunDump(const Args& args) {
  const Command& self = kDump;
  if (args.size() != 2 || args[0] != "--json") return UsageError(self, "expected --json FILE");
  QXTStructMDFData d;
  QXTStructMDFError error;
  const bool ok = QXCMDFAccess::Read(ToPath(args[1]), &d, &error);
  const std::string doc = ToJson(d, ok, error);
  std::fwrite(doc.data(), 1, doc.size(), stdout);
  d.ReleaseArrays();
  return ok ? kExitOk : kExitFailed;
}

}  // namespace mesquon::tool
