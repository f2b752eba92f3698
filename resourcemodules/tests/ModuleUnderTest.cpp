/*
 * Loads each module lazily into a cache indexed by the enum value, names it by the same index, and
 * routes resource and string lookups through that cached handle.
 */
#include "ModuleUnderTest.h"

#include <gtest/gtest.h>

#include <array>

#include "qxfw/StringResource.h"
#include "qxfw/WString.h"

namespace restest {
namespace {

// The build passes each module's path (on Windows its file name: the loader finds it beside
// the test program).
constexpr std::array<const char*, 4> kPaths = {QX_AMBROWE_MODULE, QX_TARNQUILL_MODULE, QX_SORVELL_MODULE,
                                              QX_OSTRAVIN_MODULE};
constexpr std::array<const char*, 4> kNames = {"Ambrowe", "Tarnquill", "Sorvell", "Ostravin"};

}  // namespace

const char* ModuleName(Module module) { return kNames[static_cast<std::size_t>(module)]; }

qxfw::ModuleHandle Handle(Module module) {
  // A slot stays null until a load succeeds, so a failed load is retried, and reported again, on
  // the next call.
  static std::array<qxfw::ModuleHandle, 4> handles{};
  auto& handle = handles[static_cast<std::size_t>(module)];
  if (!handle) {
    handle = qxfw::LoadModule(qxfw::FromUtf8(kPaths[static_cast<std::size_t>(module)]));
    if (!handle) {
      // Non-fatal: the test continues and the callers below turn the null handle into empty
      // results.
      ADD_FAILURE() << "cannot load " << kPaths[static_cast<std::size_t>(module)];
    }
  }
  return handle;
}

std::span<const std::byte> FrenchResource(Module module, std::uint16_t type, std::uint16_t id) {
  const auto handle = Handle(module);
  if (!handle) return {};
  return qxfw::FindResource(handle, type, id, qxfw::kLangFrench);
}

std::string_view AsText(std::span<const std::byte> bytes) {
  // The view points into the resource's own bytes without copying them.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::u16string LoadString(Module module, unsigned id) {
  qxfw::WString text;
  const auto handle = Handle(module);
  if (handle) qxfw::LoadStringFrom(handle, id, text);
  return text.str();
}

}  // namespace restest
