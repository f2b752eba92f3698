#include "qxfw/ExtensionModule.h"

#include <mutex>
#include <vector>

#include "ModuleStateData.h"
#include "qxfw/StringResource.h"

namespace qxfw {

bool AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, ModuleHandle handle) {
  if (!handle) return false;
  state.hModule = handle;
  state.hResource = handle;
  state.bInitialized = true;
  return true;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, bool all) {
  if (!state.bInitialized) return;
  ModuleState* current = CurrentModuleState();
  std::vector<CDynLinkLibrary*> doomed;
  {
    // Unlinked under the lock, so that no load finds them while they are deleted.
    std::lock_guard lock(current->chainLock);
    for (CDynLinkLibrary** link = &current->chain; *link;) {
      CDynLinkLibrary* entry = *link;
      if (all || entry->m_hModule == state.hModule) {
        *link = entry->m_pNextDLL;
        doomed.push_back(entry);
      } else {
        link = &entry->m_pNextDLL;
      }
    }
  }
  for (CDynLinkLibrary* entry : doomed) delete entry;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, bool system)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(system), owner_(CurrentModuleState()) {
  std::lock_guard lock(owner_->chainLock);
  m_pNextDLL = owner_->chain;
  owner_->chain = this;
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard lock(owner_->chainLock);
  for (CDynLinkLibrary** link = &owner_->chain; *link; link = &(*link)->m_pNextDLL) {
    if (*link == this) {
      *link = m_pNextDLL;
      break;
    }
  }
}

int ChainEntryCount(ModuleHandle module, ModuleState* state) {
  if (!state) state = CurrentModuleState();
  std::lock_guard lock(state->chainLock);
  int count = 0;
  for (CDynLinkLibrary* entry = state->chain; entry; entry = entry->m_pNextDLL)
    if (entry->m_hModule == module) ++count;
  return count;
}

namespace {

// The modules a load searches, in order: the state's own, then its chain.
std::vector<ModuleHandle> SearchOrder() {
  ModuleState* state = CurrentModuleState();
  std::vector<ModuleHandle> order{state->resourceModule};
  std::lock_guard lock(state->chainLock);
  for (CDynLinkLibrary* entry = state->chain; entry; entry = entry->m_pNextDLL) order.push_back(entry->m_hResource);
  return order;
}

}  // namespace

int AfxLoadString(unsigned id, WString& out) {
  for (ModuleHandle module : SearchOrder())
    if (int length = LoadStringFrom(module, id, out); length > 0) return length;
  out = WString();
  return 0;
}

std::span<const std::byte> AfxFindResource(const ResId& type, const ResId& name, std::uint16_t language) {
  for (ModuleHandle module : SearchOrder())
    if (auto data = FindResource(module, type, name, language); !data.empty()) return data;
  return {};
}

ModuleHandle AfxGetResourceHandle() { return CurrentModuleState()->resourceModule; }

}  // namespace qxfw
