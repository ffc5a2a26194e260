/*
 * Keeps one table of start-up steps and one of termination steps, indexed by hook; registering
 * fills a slot in both, running calls one slot's step.
 */
#include "PDF/LibraryHooks.h"

#include <atomic>

namespace zel {
namespace PDF {
namespace {

constexpr UInt32 kHooks = static_cast<UInt32>(LibraryHook::kCount);
std::atomic<LibraryStepFn> g_init[kHooks];
std::atomic<LibraryStepFn> g_term[kHooks];

}  // namespace

void SetLibraryHook(LibraryHook hook, LibraryStepFn init, LibraryStepFn term) noexcept {
  const UInt32 i = static_cast<UInt32>(hook);
  // kCount or a larger cast value would index past the tables, so it is ignored.
  if (i >= kHooks) return;
  g_init[i].store(init);
  g_term[i].store(term);
}

void RunLibraryInit(LibraryHook hook) {
  const UInt32 i = static_cast<UInt32>(hook);
  if (i >= kHooks) return;
  if (LibraryStepFn fn = g_init[i].load()) fn();
}

void RunLibraryTerm(LibraryHook hook) {
  const UInt32 i = static_cast<UInt32>(hook);
  if (i >= kHooks) return;
  if (LibraryStepFn fn = g_term[i].load()) fn();
}

}  // namespace PDF
}  // namespace zel
