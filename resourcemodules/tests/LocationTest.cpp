// The resource-location interface of Ambrowe, Tarnquill and Sorvell as a host component uses
// it: the module is loaded and unloaded by each test, its exports are looked up by name, and
// its strings are reached through the resource chain of the caller's module state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ComponentResourceLocation.h"
#include "qxfw/ExtensionModule.h"
#include "qxfw/Module.h"
#include "qxfw/ModuleExports.h"
#include "qxfw/ModuleState.h"
#include "qxfw/WString.h"

namespace {

using InitFn = qxfw::CDynLinkLibrary* (*)();
using NarrowFn = std::uint32_t (*)(char**);
using WideFn = std::uint32_t (*)(QXLocationWChar**);

struct LocationModule {
  const char* name;
  const char* path;      // as the build names it
  const char* fileName;  // of the built file
  unsigned stringId;     // a string that the module holds
  const char* text;
};

const LocationModule kModules[] = {
    {"Ambrowe", QX_AMBROWE_MODULE, QX_AMBROWE_FILE, 11, "Type du dispositif"},
    {"Tarnquill", QX_TARNQUILL_MODULE, QX_TARNQUILL_FILE, 11, "Type de dispositif"},
    {"Sorvell", QX_SORVELL_MODULE, QX_SORVELL_FILE, 5005, "Variables"},
};

std::string Narrow(const std::u16string& s) { return qxfw::ToUtf8(s); }
std::u16string Wide(const QXLocationWChar* s, std::size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

std::string LoadedString(unsigned id) {
  qxfw::WString text;
  qxfw::AfxLoadString(id, text);
  return Narrow(text.str());
}

// One load of the module for the length of a test, with its three exports.
class LoadedModule {
 public:
  explicit LoadedModule(const char* path) : handle_(qxfw::LoadModule(qxfw::FromUtf8(path))) {
    if (!handle_) return;
    init = reinterpret_cast<InitFn>(qxfw::ModuleSymbol(handle_, "QXInitComponentResources"));
    narrow = reinterpret_cast<NarrowFn>(qxfw::ModuleSymbol(handle_, "QXGetComponentResourceLocationA"));
    wide = reinterpret_cast<WideFn>(qxfw::ModuleSymbol(handle_, "QXGetComponentResourceLocationW"));
  }
  ~LoadedModule() { Free(); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool ok() const { return handle_ && init && narrow && wide; }
  qxfw::ModuleHandle handle() const { return handle_; }
  // Unloads the module: its entry point runs for process detach.
  bool Free() {
    const bool freed = handle_ && qxfw::FreeModule(handle_);
    handle_ = nullptr;
    return freed;
  }

  InitFn init = nullptr;
  NarrowFn narrow = nullptr;
  WideFn wide = nullptr;

 private:
  qxfw::ModuleHandle handle_;
};

// A component's own module state, current for the length of a test.
class ComponentState {
 public:
  ComponentState() : state_(qxfw::CreateModuleState(nullptr)), previous_(qxfw::SwapModuleState(state_)) {}
  ~ComponentState() {
    qxfw::SwapModuleState(previous_);
    qxfw::DestroyModuleState(state_);
  }
  ComponentState(const ComponentState&) = delete;
  ComponentState& operator=(const ComponentState&) = delete;
  qxfw::ModuleState* get() const { return state_; }

 private:
  qxfw::ModuleState* state_;
  qxfw::ModuleState* previous_;
};

class Location : public ::testing::TestWithParam<LocationModule> {
 protected:
  LoadedModule module_{GetParam().path};
};

INSTANTIATE_TEST_SUITE_P(ResourceModules, Location, ::testing::ValuesIn(kModules),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(Location, NullArgumentGivesZero) {
  ASSERT_TRUE(module_.ok());
  EXPECT_EQ(module_.narrow(nullptr), 0u);
  EXPECT_EQ(module_.wide(nullptr), 0u);
}

TEST_P(Location, ReportsTheModulesOwnFileInBothForms) {
  ASSERT_TRUE(module_.ok());
  const std::string own = Narrow(qxfw::ModulePath(module_.handle()).str());
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own, Narrow(qxfw::ModulePath(nullptr).str())) << "not the host's executable";
  EXPECT_EQ(std::filesystem::path(own).filename().string(), GetParam().fileName);

  char* narrow = nullptr;
  const std::uint32_t n = module_.narrow(&narrow);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(n, std::strlen(narrow));
  EXPECT_EQ(std::string(narrow, n), own);

  QXLocationWChar* wide = nullptr;
  const std::uint32_t w = module_.wide(&wide);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[w], QXLocationWChar{});
  // The build folder's path is ASCII: the narrow code page represents it, and both agree.
  EXPECT_EQ(Narrow(Wide(wide, w)), own);
  delete[] narrow;
  delete[] wide;
}

TEST_P(Location, EveryCallHandsOverABufferOfItsOwn) {
  ASSERT_TRUE(module_.ok());
  char* first = nullptr;
  char* second = nullptr;
  const std::uint32_t n1 = module_.narrow(&first), n2 = module_.narrow(&second);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(n1, n2);
  EXPECT_STREQ(first, second);
  delete[] first;
  EXPECT_EQ(std::strlen(second), n2) << "still the caller's after the other one is released";
  delete[] second;

  QXLocationWChar* wideFirst = nullptr;
  QXLocationWChar* wideSecond = nullptr;
  module_.wide(&wideFirst);
  module_.wide(&wideSecond);
  ASSERT_TRUE(wideFirst && wideSecond);
  EXPECT_NE(wideFirst, wideSecond);
  delete[] wideFirst;
  delete[] wideSecond;
}

TEST_P(Location, ExportsTheThreeOperationsAndNothingElse) {
  ASSERT_TRUE(module_.ok());
  const auto exports = qxfw::ModuleExports(module_.handle());
  ASSERT_TRUE(exports.has_value());
  std::vector<std::pair<unsigned, std::string>> found;
  for (const auto& e : *exports) found.emplace_back(e.ordinal, e.name);
#if defined(_WIN32)
  const std::vector<std::pair<unsigned, std::string>> expected = {
      {kQXInitComponentResourcesOrdinal, "QXInitComponentResources"},
      {kQXGetComponentResourceLocationAOrdinal, "QXGetComponentResourceLocationA"},
      {kQXGetComponentResourceLocationWOrdinal, "QXGetComponentResourceLocationW"}};
  EXPECT_EQ(found, expected);
  // A host that imports by number reaches the same functions.
  const auto byOrdinal = [&](unsigned ordinal) {
    return reinterpret_cast<void*>(
        ::GetProcAddress(static_cast<HMODULE>(module_.handle()), MAKEINTRESOURCEA(ordinal)));
  };
  EXPECT_EQ(byOrdinal(kQXInitComponentResourcesOrdinal), reinterpret_cast<void*>(module_.init));
  EXPECT_EQ(byOrdinal(kQXGetComponentResourceLocationAOrdinal), reinterpret_cast<void*>(module_.narrow));
  EXPECT_EQ(byOrdinal(kQXGetComponentResourceLocationWOrdinal), reinterpret_cast<void*>(module_.wide));
#else
  // ELF has no ordinals; the names are all there is.
  const std::vector<std::pair<unsigned, std::string>> expected = {{0, "QXGetComponentResourceLocationA"},
                                                                  {0, "QXGetComponentResourceLocationW"},
                                                                  {0, "QXInitComponentResources"}};
  EXPECT_EQ(found, expected);
#endif
}

// A string that only the module holds is found by the caller's ordinary string load once the
// module stands in the caller's chain; each call adds one entry, and unloading the module
// removes all of them.
TEST_P(Location, InitLinksTheModuleIntoTheCallersChainUntilDetach) {
  ASSERT_TRUE(module_.ok());
  ComponentState component;
  const auto handle = module_.handle();
  EXPECT_EQ(LoadedString(GetParam().stringId), "") << "the caller alone does not hold it";

  qxfw::CDynLinkLibrary* first = module_.init();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_hModule, handle);
  EXPECT_EQ(qxfw::ChainEntryCount(handle, component.get()), 1);
  EXPECT_EQ(LoadedString(GetParam().stringId), GetParam().text);

  qxfw::CDynLinkLibrary* second = module_.init();
  EXPECT_NE(second, first);
  EXPECT_EQ(qxfw::ChainEntryCount(handle, component.get()), 2);

  ASSERT_TRUE(module_.Free());
  EXPECT_EQ(qxfw::ChainEntryCount(handle, component.get()), 0);
  EXPECT_EQ(LoadedString(GetParam().stringId), "");
}

// Entries are made in the state current on the calling thread, not in the process's state.
TEST_P(Location, EntriesGoToTheCurrentStateOnly) {
  ASSERT_TRUE(module_.ok());
  ComponentState other;
  {
    ComponentState component;
    module_.init();
    EXPECT_EQ(qxfw::ChainEntryCount(module_.handle(), component.get()), 1);
    EXPECT_EQ(qxfw::ChainEntryCount(module_.handle(), other.get()), 0);
  }  // the component's state ends and deletes its entry
  EXPECT_EQ(qxfw::ChainEntryCount(module_.handle(), other.get()), 0);
}

// Hosts call from several threads at once: each thread's entries go to the state current on
// that thread, and the location operations hand every caller a buffer of its own.
TEST_P(Location, ThreadsEachUseTheirOwnStateAndBuffers) {
  ASSERT_TRUE(module_.ok());
  constexpr int kThreads = 4;
  const std::string own = Narrow(qxfw::ModulePath(module_.handle()).str());
  std::vector<std::string> found(kThreads);
  std::vector<int> entries(kThreads), badBuffers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ComponentState component;
      module_.init();
      found[static_cast<std::size_t>(t)] = LoadedString(GetParam().stringId);
      entries[static_cast<std::size_t>(t)] = qxfw::ChainEntryCount(module_.handle(), component.get());
      char* a = nullptr;
      char* b = nullptr;
      module_.narrow(&a);
      module_.narrow(&b);
      badBuffers[static_cast<std::size_t>(t)] = a == b || std::string(a) != own || std::string(b) != own;
      delete[] a;
      delete[] b;
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(found[static_cast<std::size_t>(t)], GetParam().text);
    EXPECT_EQ(entries[static_cast<std::size_t>(t)], 1);
    EXPECT_EQ(badBuffers[static_cast<std::size_t>(t)], 0);
  }
  EXPECT_EQ(qxfw::ChainEntryCount(module_.handle()), 0) << "nothing in this thread's state";
}

// The chain is searched most recently linked first, as the framework's loads do: Ambrowe and
// Tarnquill both hold string 11, with different texts.
TEST(LocationChain, TheLatestModuleLinkedAnswersFirst) {
  ComponentState component;
  LoadedModule ambrowe(QX_AMBROWE_MODULE), tarnquill(QX_TARNQUILL_MODULE);
  ASSERT_TRUE(ambrowe.ok() && tarnquill.ok());
  ambrowe.init();
  EXPECT_EQ(LoadedString(11), "Type du dispositif");
  tarnquill.init();
  EXPECT_EQ(LoadedString(11), "Type de dispositif");
  ASSERT_TRUE(tarnquill.Free());
  EXPECT_EQ(LoadedString(11), "Type du dispositif");
  EXPECT_EQ(qxfw::ChainEntryCount(ambrowe.handle(), component.get()), 1);
}

// A path longer than the buffer: as much as fits, terminated, and the result 260.
TEST(LocationLongPath, CutToTheBufferAndReported260) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "qx-location-long" / std::string(120, 'd') / std::string(120, 'e');
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path copy = dir / fs::path(QX_AMBROWE_MODULE).filename();
  fs::path source = QX_AMBROWE_MODULE;
#if defined(_WIN32)
  source = fs::path(qxfw::ModulePath(nullptr).w_str()).parent_path() / source;
#endif
  if (ec || !fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec)) GTEST_SKIP() << ec.message();
  const std::string path = copy.string();
  ASSERT_GT(path.size(), kQXLocationBufferLength);
  {
    LoadedModule module(path.c_str());
    if (!module.ok()) GTEST_SKIP() << "the system does not load modules from paths this long";
    char* narrow = nullptr;
    EXPECT_EQ(module.narrow(&narrow), kQXLocationBufferLength);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow[kQXLocationBufferLength - 1], '\0');
    EXPECT_EQ(std::string(narrow), path.substr(0, kQXLocationBufferLength - 1));
    delete[] narrow;
    QXLocationWChar* wide = nullptr;
    EXPECT_EQ(module.wide(&wide), kQXLocationBufferLength);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[kQXLocationBufferLength - 1], QXLocationWChar{});
    delete[] wide;
  }
  fs::remove_all(fs::temp_directory_path() / "qx-location-long", ec);
}

// Ostravin is a resource file: it loads and unloads with success, threads may start and end
// while it is loaded, and it exports nothing.
TEST(Ostravin, LoadsUnloadsAndExportsNothing) {
  const auto handle = qxfw::LoadModule(qxfw::FromUtf8(QX_OSTRAVIN_MODULE));
  ASSERT_NE(handle, nullptr);
  std::thread([] {}).join();
  const auto exports = qxfw::ModuleExports(handle);
  ASSERT_TRUE(exports.has_value());
  EXPECT_TRUE(exports->empty()) << exports->front().name;
  EXPECT_EQ(qxfw::ModuleSymbol(handle, "DllMain"), nullptr);
  EXPECT_TRUE(qxfw::FreeModule(handle));
}

}  // namespace
