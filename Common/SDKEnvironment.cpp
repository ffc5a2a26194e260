/*
 * Keeps one environment in an atomic pointer. Creation and removal change the slot under a mutex,
 * while readers load the pointer without it.
 */
#include "Common/SDKEnvironment.h"

#include <atomic>
#include <memory>

namespace zel {
namespace PDF {
namespace {

std::atomic<SDKEnvironment*> g_environment{nullptr};
std::once_flag g_environment_once;
std::mutex g_slot_mutex;

}  // namespace

// The paths work with the environment's own mutex, so m_mutex must stay declared before them: it
// is then built first and destroyed last.
SDKEnvironment::SDKEnvironment(CreationKey) : m_resource_search_paths(m_mutex) {}

SDKEnvironment::~SDKEnvironment() = default;

SDKEnvironment* SDKEnvironment::Instance() {
  // The once flag stays set after Destroy, so this call does not fill the slot a second time.
  std::call_once(g_environment_once, [] { CreateIfEmpty(); });
  return g_environment.load(std::memory_order_acquire);
}

SDKEnvironment* SDKEnvironment::GetIfExists() noexcept {
  return g_environment.load(std::memory_order_acquire);
}

SDKEnvironment* SDKEnvironment::CreateIfEmpty() {
  std::lock_guard<std::mutex> lock(g_slot_mutex);
  SDKEnvironment* current = g_environment.load(std::memory_order_acquire);
  if (current == nullptr) {
    current = std::make_unique<SDKEnvironment>(CreationKey()).release();
    g_environment.store(current, std::memory_order_release);
  }
  return current;
}

void SDKEnvironment::Destroy() noexcept {
  // Declared outside the locked block, so the destructor runs after the slot mutex is released.
  std::unique_ptr<SDKEnvironment> doomed;
  {
    std::lock_guard<std::mutex> lock(g_slot_mutex);
    doomed.reset(g_environment.exchange(nullptr, std::memory_order_acq_rel));
  }
}

UString SDKEnvironment::GetFallbackFolder() {
  SDKEnvironment* env = GetIfExists();
  return env ? env->m_fallback_folder.Get() : UString();
}

}  // namespace PDF
}  // namespace zel
