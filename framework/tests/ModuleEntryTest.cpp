// Module entry points: a module whose entry point refuses the attach does not load, on either
// system, and trying again gives the same answer.
#include <gtest/gtest.h>

#include "qxfw/Module.h"
#include "qxfw/WString.h"

namespace {

TEST(ModuleEntry, RefusedAttachMeansTheModuleDoesNotLoad) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const qxfw::ModuleHandle module = qxfw::LoadModule(qxfw::FromUtf8(QX_REFUSING_MODULE));
    EXPECT_EQ(module, nullptr);
    if (module) qxfw::FreeModule(module);
  }
}

TEST(ModuleEntry, MissingModuleDoesNotLoad) {
  EXPECT_EQ(qxfw::LoadModule(qxfw::FromUtf8("no-such-module-anywhere")), nullptr);
  EXPECT_EQ(qxfw::LoadModule(qxfw::WString()), nullptr);
}

}  // namespace
