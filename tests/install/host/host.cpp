// Reads one measurement file and prints what it holds.
#include <cstdio>

#include <mesquon/QXMDFAccess.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QXTStructMDFData data;
  QXTStructMDFError error;
  const bool ok = QXCMDFAccess::Read(qxfw::WString(qxfw::FromUtf8(argv[1])), &data, &error);
  std::printf("read %s: status %d, %d signals, first %s\n", ok ? "ok" : "failed", error.code, data.signalCount,
              data.signalCount > 0 ? qxfw::ToUtf8(data.signals[0].name.view()).c_str() : "-");
  data.ReleaseArrays();
  return ok ? 0 : 1;
}
