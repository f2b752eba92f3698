// Extension-module records and resource chains, with stand-in module handles: entries go to
// the state current on the calling thread, and ending a module removes only its own entries.
#include <gtest/gtest.h>

#include "qxfw/ExtensionModule.h"
#include "qxfw/ModuleState.h"

namespace {

// Any distinct addresses serve as module handles here; nothing is looked up in them.
char g_moduleA, g_moduleB;

class OwnState {
 public:
  OwnState() : state(qxfw::CreateModuleState(nullptr)), previous_(qxfw::SwapModuleState(state)) {}
  ~OwnState() {
    qxfw::SwapModuleState(previous_);
    qxfw::DestroyModuleState(state);
  }
  OwnState(const OwnState&) = delete;
  OwnState& operator=(const OwnState&) = delete;
  qxfw::ModuleState* const state;

 private:
  qxfw::ModuleState* previous_;
};

TEST(ExtensionModule, RecordIsFilledOnlyForARealHandle) {
  qxfw::AFX_EXTENSION_MODULE record;
  EXPECT_FALSE(qxfw::AfxInitExtensionModule(record, nullptr));
  EXPECT_FALSE(record.bInitialized);
  ASSERT_TRUE(qxfw::AfxInitExtensionModule(record, &g_moduleA));
  EXPECT_TRUE(record.bInitialized);
  EXPECT_EQ(record.hModule, &g_moduleA);
  EXPECT_EQ(record.hResource, &g_moduleA);
}

TEST(ExtensionModule, TermRemovesTheModulesEntriesOfTheCurrentStateOnly) {
  qxfw::AFX_EXTENSION_MODULE a, b;
  ASSERT_TRUE(qxfw::AfxInitExtensionModule(a, &g_moduleA) && qxfw::AfxInitExtensionModule(b, &g_moduleB));
  OwnState elsewhere;
  new qxfw::CDynLinkLibrary(a);  // owned by the chain of elsewhere's state
  {
    OwnState component;
    new qxfw::CDynLinkLibrary(a);
    new qxfw::CDynLinkLibrary(b);
    new qxfw::CDynLinkLibrary(a);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA), 2);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleB), 1);

    qxfw::AfxTermExtensionModule(a);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA), 0);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleB), 1);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA, elsewhere.state), 1);

    new qxfw::CDynLinkLibrary(a);
    qxfw::AfxTermExtensionModule(b, /*all=*/true);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA), 0);
    EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleB), 0);
  }
  EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA, elsewhere.state), 1);
}

TEST(ExtensionModule, AnEntryDeletedByItsOwnerLeavesTheChain) {
  qxfw::AFX_EXTENSION_MODULE a;
  ASSERT_TRUE(qxfw::AfxInitExtensionModule(a, &g_moduleA));
  OwnState component;
  auto* first = new qxfw::CDynLinkLibrary(a);
  new qxfw::CDynLinkLibrary(a);
  delete first;
  EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA), 1);
}

TEST(ExtensionModule, TermOfARecordNeverFilledDoesNothing) {
  qxfw::AFX_EXTENSION_MODULE a, never;
  ASSERT_TRUE(qxfw::AfxInitExtensionModule(a, &g_moduleA));
  OwnState component;
  new qxfw::CDynLinkLibrary(a);
  qxfw::AfxTermExtensionModule(never, /*all=*/true);
  EXPECT_EQ(qxfw::ChainEntryCount(&g_moduleA), 1);
}

}  // namespace
