#include "PDF/Forms/FieldScriptHook.h"

#include <atomic>

namespace zel {
namespace PDF {

namespace {
std::atomic<iFieldScriptRunner*> g_runner{nullptr};
}

void SetFieldScriptRunner(iFieldScriptRunner* runner) noexcept { g_runner.store(runner); }
iFieldScriptRunner* GetFieldScriptRunner() noexcept { return g_runner.load(); }

}  // namespace PDF
}  // namespace zel
