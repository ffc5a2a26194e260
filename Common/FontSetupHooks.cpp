#include "Common/FontSetupHooks.h"

#include <atomic>

#include "Common/Task.h"

namespace zel {
namespace Common {
namespace {

std::atomic<iFontFolderConfigurator*> g_configurator{nullptr};
std::atomic<FontConfigTaskFactory> g_task_factory{nullptr};
std::atomic<bool> g_font_config_started{false};

}  // namespace

void SetFontFolderConfigurator(iFontFolderConfigurator* configurator) noexcept {
  g_configurator.store(configurator, std::memory_order_release);
}

iFontFolderConfigurator* GetFontFolderConfigurator() noexcept {
  return g_configurator.load(std::memory_order_acquire);
}

void SetFontConfigTaskFactory(FontConfigTaskFactory factory) noexcept {
  g_task_factory.store(factory, std::memory_order_release);
}

bool StartFontConfigTaskOnce(std::span<const UString> folders) {
  const FontConfigTaskFactory factory = g_task_factory.load(std::memory_order_acquire);
  if (factory == nullptr) return false;
  if (g_font_config_started.exchange(true, std::memory_order_acq_rel)) return false;
  bool started = false;
  try {
    std::shared_ptr<iTask> task = factory(folders);
    if (task) {
      StartTask(std::move(task), kFontConfigTaskName);
      started = true;
    }
  } catch (...) {
    // The start did not happen; a later call may try again.
    g_font_config_started.store(false, std::memory_order_release);
    throw;
  }
  if (!started) g_font_config_started.store(false, std::memory_order_release);
  return started;
}

}  // namespace Common
}  // namespace zel
