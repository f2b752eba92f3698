#include "Commands.h"

#include <cstdint>
#include <fstream>
#include <span>
#include <vector>

#include "BitmapFile.h"
#include "ExitCodes.h"
#include "qxfw/CodePage.h"
#include "qxfw/ExtensionModule.h"
#include "qxfw/ModuleExports.h"
#include "qxfw/ModuleState.h"
#include "qxfw/StringResource.h"
#include "qxfw/WString.h"

namespace qxres {

namespace {

constexpr unsigned kStringsPerBlock = 16;
constexpr char kInitExport[] = "QXInitComponentResources";
constexpr char kNarrowLocationExport[] = "QXGetComponentResourceLocationA";
constexpr char kWideLocationExport[] = "QXGetComponentResourceLocationW";

#if defined(_WIN32)
using LocationWChar = wchar_t;
#else
using LocationWChar = char16_t;
#endif
using InitFn = void* (*)();
using NarrowLocationFn = std::uint32_t (*)(char**);
using WideLocationFn = std::uint32_t (*)(LocationWChar**);

std::string Utf8(std::u16string_view text) { return qxfw::ToUtf8(text); }

// A narrow path is in the system's ANSI code page on Windows, in UTF-8 elsewhere.
std::string NarrowToUtf8(std::string_view path) {
#if defined(_WIN32)
  return Utf8(qxfw::AnsiToWide(path));
#else
  return std::string(path);
#endif
}

std::string Escaped(std::u16string_view text) {
  std::string out;
  for (char c : Utf8(text)) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Describe(const qxfw::ResId& type, const qxfw::ResId& name) {
  return qxfw::ResourceTypeName(type) + " " + name.ToString();
}

// Makes the tool's own module state current for its lifetime, so that what a module links
// into "the caller's chain" ends with the tool's state, before the module is unloaded.
class HostState {
 public:
  HostState() : state_(qxfw::CreateModuleState(nullptr)), previous_(qxfw::SwapModuleState(state_)) {}
  ~HostState() {
    qxfw::SwapModuleState(previous_);
    qxfw::DestroyModuleState(state_);
  }
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

 private:
  qxfw::ModuleState* state_;
  qxfw::ModuleState* previous_;
};

}  // namespace

int ListResources(qxfw::ModuleHandle module, std::FILE* out) {
  for (const auto& e : qxfw::EnumerateResources(module))
    std::fprintf(out, "%-12s %-8s %5u %8zu\n", qxfw::ResourceTypeName(e.type).c_str(), e.name.ToString().c_str(),
                 static_cast<unsigned>(e.language), e.size);
  return kSuccess;
}

int ListStrings(qxfw::ModuleHandle module, std::FILE* out) {
  for (const auto& e : qxfw::EnumerateResources(module)) {
    if (!(e.type == qxfw::ResId(qxfw::kRtString)) || !e.name.IsId() || e.name.Id() == 0) continue;
    const auto block = qxfw::FindResource(module, e.type, e.name, e.language);
    for (unsigned i = 0; i < kStringsPerBlock; ++i) {
      qxfw::WString text;
      if (!qxfw::StringFromBlock(block, i, text) || text.IsEmpty()) continue;
      const unsigned id = (e.name.Id() - 1u) * kStringsPerBlock + i;
      std::fprintf(out, "%u\t%s\n", id, Escaped(text.view()).c_str());
    }
  }
  return kSuccess;
}

int PrintString(qxfw::ModuleHandle module, unsigned id, std::FILE* out, std::FILE* err) {
  qxfw::WString text;
  if (auto init = reinterpret_cast<InitFn>(qxfw::ModuleSymbol(module, kInitExport))) {
    HostState host;
    if (!init()) {
      std::fprintf(err, "%s gave no chain entry\n", kInitExport);
      return kNotFound;
    }
    qxfw::AfxLoadString(id, text);
  } else {
    qxfw::LoadStringFrom(module, id, text);
  }
  if (text.IsEmpty()) {
    std::fprintf(err, "No string %u in the module\n", id);
    return kNotFound;
  }
  std::fprintf(out, "%s\n", Utf8(text.view()).c_str());
  return kSuccess;
}

int Extract(qxfw::ModuleHandle module, const qxfw::ResId& type, const qxfw::ResId& name, bool raw,
            const std::u16string& target, std::FILE* out, std::FILE* err) {
  std::span<const std::byte> data = qxfw::FindResource(module, type, name);
  if (data.empty()) {
    std::fprintf(err, "No resource %s in the module\n", Describe(type, name).c_str());
    return kNotFound;
  }
  std::vector<std::byte> bitmapFile;
  if (!raw && type == qxfw::ResId(qxfw::kRtBitmap)) {
    auto file = BitmapFileFromResource(data);
    if (!file) {
      std::fprintf(err, "Resource %s is not a well-formed bitmap\n", Describe(type, name).c_str());
      return kMalformed;
    }
    bitmapFile = std::move(*file);
    data = bitmapFile;
  }
  if (target == u"-") {
    const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size() && std::fflush(out) == 0;
    return written ? kSuccess : kWriteFailed;
  }
#if defined(_WIN32)
  std::ofstream file(qxfw::WString(target).w_str(), std::ios::binary | std::ios::trunc);
#else
  std::ofstream file(Utf8(target), std::ios::binary | std::ios::trunc);
#endif
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  file.close();
  if (!file) {
    std::fprintf(err, "Could not write %s\n", Utf8(target).c_str());
    return kWriteFailed;
  }
  std::fprintf(out, "%zu bytes written to %s\n", data.size(), Utf8(target).c_str());
  return kSuccess;
}

int PrintLocation(qxfw::ModuleHandle module, bool wide, std::FILE* out, std::FILE* err) {
  const char* exportName = wide ? kWideLocationExport : kNarrowLocationExport;
  void* symbol = qxfw::ModuleSymbol(module, exportName);
  if (!symbol) {
    std::fprintf(err, "The module does not export %s\n", exportName);
    return kNotFound;
  }
  std::string path;
  std::uint32_t count = 0;
  if (wide) {
    LocationWChar* buffer = nullptr;
    count = reinterpret_cast<WideLocationFn>(symbol)(&buffer);
    if (buffer && count) path = Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), count));
    delete[] buffer;  // ours, whatever the result
  } else {
    char* buffer = nullptr;
    count = reinterpret_cast<NarrowLocationFn>(symbol)(&buffer);
    if (buffer && count) path = NarrowToUtf8(std::string_view(buffer, count));
    delete[] buffer;
  }
  if (count == 0) {
    std::fprintf(err, "%s reported no path\n", exportName);
    return kNotFound;
  }
  std::fprintf(out, "%s\n", path.c_str());
  return kSuccess;
}

int ListExports(qxfw::ModuleHandle module, std::FILE* out, std::FILE* err) {
  const auto exports = qxfw::ModuleExports(module);
  if (!exports) {
    std::fprintf(err, "The module's export table cannot be read\n");
    return kMalformed;
  }
  for (const auto& e : *exports) {
    if (e.ordinal)
      std::fprintf(out, "%5u %s\n", e.ordinal, e.name.c_str());
    else
      std::fprintf(out, "    - %s\n", e.name.c_str());
  }
  return kSuccess;
}

}  // namespace qxres
