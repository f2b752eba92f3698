// mesquon: inspect, dump, write and convert MDF 3 measurement files.
#include <cstdio>
#include <cstring>
#include <exception>

#include "Command.h"
#include "qxfw/File.h"

#if defined(_WIN32)
#  include <windows.h>
#  include <shellapi.h>
#endif

namespace mesquon::tool {

namespace {

const Command kCommands[] = {
    {"info", "print a readable summary of a file",
     "usage: mesquon info FILE\n\n"
     "Reads FILE and prints its version, header texts, data groups, channel groups and channels.\n"
     "On failure prints the status code, its meaning and where the read stopped; exit status 1.\n",
     RunInfo},
    {"dump", "print a file as JSON",
     "usage: mesquon dump --json FILE\n\n"
     "Prints the structure that reading FILE gives, as one JSON document (also after a failed\n"
     "read, with \"ok\": false and exit status 1).\n",
     RunDump},
    {"write", "write a JSON document as an MDF file",
     "usage: mesquon write IN.json OUT.mdf\n\n"
     "Builds a measurement from the JSON document IN.json and writes it as a sorted MDF file.\n"
     "A document that cannot be written safely is refused with a message naming the place and\n"
     "exit status 2, and no file is written.\n",
     RunWrite},
    {"convert", "read a file and write it again (sorted; another version)",
     "usage: mesquon convert IN OUT [--version 2.x|3.00|3.30]\n\n"
     "Reads IN and writes it as a sorted MDF file OUT: turns unsorted files into sorted ones and\n"
     "changes the format version (2.x keeps display names in the channel comments).\n",
     RunConvert},
};

void PrintHelp(std::FILE* out) {
  std::fprintf(out, "usage: mesquon COMMAND [ARGS]\n\nCommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
  std::fprintf(out, "\n'mesquon COMMAND --help' tells more about a command.\n");
}

}  // namespace

const Command& FindCommand(const char* name) {
  for (const Command& c : kCommands)
    if (std::strcmp(c.name, name) == 0) return c;
  std::abort();
}

qxfw::WString ToPath(const std::string& utf8) { return qxfw::WString(qxfw::FromUtf8(utf8)); }
std::string U8(const qxfw::WString& w) { return qxfw::ToUtf8(w.view()); }

bool WantsHelp(const Args& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

int UsageError(const Command& command, const std::string& why) {
  std::fprintf(stderr, "mesquon %s: %s\n%s", command.name, why.c_str(), command.usage);
  return kExitUsage;
}

std::string DescribeError(const QXTStructMDFError& error) {
  std::string line = "status " + std::to_string(error.code) + " (" + StatusMeaning(error.code) + ")";
  if (!error.message.IsEmpty()) line += " at " + U8(error.message);
  return line;
}

}  // namespace mesquon::tool

int main(int argc, char** argv) {
  using namespace mesquon::tool;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    PrintHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitUsage : kExitOk;
  }
  Args args(argv + 2, argv + argc);
#if defined(_WIN32)
  // The narrow arguments are in the ANSI code page; take the wide ones so that any file name
  // reaches the library whole.
  int wargc = 0;
  if (wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc)) {
    if (wargc == argc) {
      for (int i = 2; i < wargc; ++i)
        args[static_cast<std::size_t>(i - 2)] = U8(qxfw::WString(reinterpret_cast<const char16_t*>(wargv[i])));
    }
    LocalFree(wargv);
  }
#endif
  for (const Command& c : kCommands) {
    if (std::strcmp(c.name, argv[1]) != 0) continue;
    if (WantsHelp(args)) {
      std::fputs(c.usage, stdout);
      return kExitOk;
    }
    try {
      return c.run(args);
    } catch (const qxfw::FileException& e) {
      std::fprintf(stderr, "mesquon %s: file error: %s\n", c.name, e.what());
      return kExitFailed;
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "mesquon %s: out of memory\n", c.name);
      return kExitFailed;
    }
  }
  std::fprintf(stderr, "mesquon: unknown command '%s'\n", argv[1]);
  PrintHelp(stderr);
  return kExitUsage;
}
