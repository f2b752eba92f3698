#include <cstdio>

#include "Command.h"
#include "JsonForm.h"

namespace mesquon::tool {

int RunDump(const Args& args) {
  const Command& self = FindCommand("dump");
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
