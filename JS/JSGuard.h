/* The C side of the script engine: the per-heap state read by the time-out
 * check and the fatal handler, the capped allocator, and the guarded entry
 * that every call into the engine goes through. A fatal engine error
 * leaves through the guard (no C++ frames lie between it and the engine)
 * and marks the heap unusable; the heap is never touched again. */
#ifndef ZEL_JS_GUARD_H
#define ZEL_JS_GUARD_H

#include <setjmp.h>
#include <stddef.h>

#if defined(__cplusplus)
extern "C" {
#endif

struct zel_js_state {
  jmp_buf jump;
  int armed;
  int usable;
  int timed_out;
  int fatal;
  long long deadline_ns; /* monotonic clock; 0 for none */
  size_t used;
  size_t cap;
  char fatal_message[256];
};

/* Runs step(ctx, arg) with the guard armed; -2 when a fatal error left it. */
int zel_js_run_guarded(struct zel_js_state *st, int (*step)(void *ctx, void *arg), void *ctx, void *arg);
void *zel_js_alloc(void *udata, size_t size);
void *zel_js_realloc(void *udata, void *ptr, size_t size);
void zel_js_free(void *udata, void *ptr);
long long zel_js_now_ns(void);

#if defined(__cplusplus)
}
#endif

#endif
