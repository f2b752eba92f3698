#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Command.h"
#include "JsonForm.h"
#include "Progress.h"

namespace mesquon::tool {

int RunConvert(const Args& args);
const Command kConvert{"convert", "read a file and write it again (sorted; another version)",
    "usage: mesquon convert IN OUT [--version 2.x|3.00|3.30]\n\n"
    "Reads IN and writes it as a sorted MDF file OUT: turns unsorted files into sorted ones and\n"
    "changes the format version (2.x keeps display names in the channel comments).\n",
    RunConvert, 40};
const CommandRegistration kConvertRegistration{kConvert};

int RunWrite(const Args& args);
const Command kWrite{"write", "write a JSON document as an MDF file",
    "usage: mesquon write IN.json OUT.mdf\n\n"
    "Builds a measurement from the JSON document IN.json and writes it as a sorted MDF file.\n"
    "A document that cannot be written safely is refused with a message naming the place and\n"
    "exit status 2, and no file is written.\n",
    RunWrite, 30};
const CommandRegistration kWriteRegistration{kWrite};

namespace {
// Writes d; a refusal of the library (258 with a reason) is refused input, exit status 2.
int WriteOut(const Command& self, const std::string& out, QXTStructMDFData& d) {
  QXTStructMDFError error;
  if (QXCMDFAccess::Write(ToPath(out), &d, &error)) return kExitOk;
  if (!error.message.IsEmpty()) {
    std::fprintf(stderr, "mesquon %s: refused: %s\n", self.name, U8(error.message).c_str());
    return kExitUsage;
  }
  std::fprintf(stderr, "mesquon %s: %s: %s\n", self.name, out.c_str(), DescribeError(error).c_str());
  return kExitFailed;
}
}  // namespace

int RunWrite(const Args& args) {
  const Command& self = kWrite;
  if (args.size() != 2) return UsageError(self, "expected IN.json OUT.mdf");
  std::ifstream in(std::filesystem::path(qxfw::FromUtf8(args[0])), std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mesquon write: cannot read %s\n", args[0].c_str());
    return kExitUsage;
  }
  std::stringstream text;
  text << in.rdbuf();
  json::Value doc;
  std::string why;
  if (!json::Parse(text.str(), doc, why)) {
    std::fprintf(stderr, "mesquon write: %s: %s\n", args[0].c_str(), why.c_str());
    return kExitUsage;
  }
  QXTStructMDFData d;
  why = FromJson(doc, d);
  int status = kExitUsage;
  if (!why.empty()) {
    std::fprintf(stderr, "mesquon write: refused: %s\n", why.c_str());
  } else {
    status = WriteOut(self, args[1], d);
  }
  d.ReleaseArrays();
  return status;
}

int RunConvert(const Args& args) {
  const Command& self = kConvert;
  Args files;
  int major = -1, minor = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--version") {
      if (i + 1 >= args.size()) return UsageError(self, "--version needs a value");
      const std::string v = args[++i];
      if (v == "2.x") major = 2, minor = -1;
      else if (v.size() == 4 && (v[0] == '2' || v[0] == '3') && v[1] == '.' && v[2] >= '0' && v[2] <= '9' && v[3] == '0')
        major = v[0] - '0', minor = v[2] - '0';
      else return UsageError(self, "unknown version '" + v + "'");
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 2) return UsageError(self, "expected IN and OUT");
  QXTStructMDFData d;
  QXTStructMDFError error;
  // Read and Write report no progress of their own: the line names the phase.
  ProgressLine progress("mesquon convert", "", 0);
  progress.Phase("reading " + files[0]);
  if (!QXCMDFAccess::Read(ToPath(files[0]), &d, &error)) {
    progress.Finish();
    std::fprintf(stderr, "mesquon convert: %s: %s\n", files[0].c_str(), DescribeError(error).c_str());
    d.ReleaseArrays();
    return kExitFailed;
  }
  if (major > 0) {
    // "2.x" keeps the minor digit of a 2.x file and makes any other file 2.0.
    if (minor < 0) minor = d.versionMajor == 2 ? d.versionMinor : 0;
    d.versionMajor = static_cast<std::int8_t>(major);
    d.versionMinor = static_cast<std::int8_t>(minor);
  }
  progress.Phase("writing " + files[1]);
  const int status = WriteOut(self, files[1], d);
  progress.Finish();
  d.ReleaseArrays();
  return status;
}

}  // namespace mesquon::tool
