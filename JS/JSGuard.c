/*
 * Keeps an engine failure inside C: the guarded entry sets a jump point, and the fatal handler
 * returns to it after marking the heap unusable. The allocator charges live bytes against the cap
 * and answers NULL when a request would pass it.
 */
#include "JS/JSGuard.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "duktape.h"

/* Every block carries its size ahead of it, so the cap counts live bytes. */
#define ZEL_JS_HEADER 16

long long zel_js_now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

int zel_js_timeout_check(void *udata) {
  struct zel_js_state *st = (struct zel_js_state *)udata;
  if (!st || st->deadline_ns == 0) return 0;
  if (zel_js_now_ns() < st->deadline_ns) return 0;
  st->timed_out = 1;
  return 1;
}

void zel_js_fatal(void *udata, const char *msg) {
  struct zel_js_state *st = (struct zel_js_state *)udata;
  if (st) {
    st->usable = 0;
    st->fatal = 1;
    strncpy(st->fatal_message, msg ? msg : "", sizeof st->fatal_message - 1);
    st->fatal_message[sizeof st->fatal_message - 1] = '\0';
    if (st->armed) {
      st->armed = 0;
      longjmp(st->jump, 1);
    }
  }
  /* No guarded entry to return to: never go back into the engine. */
  abort();
}

int zel_js_run_guarded(struct zel_js_state *st, int (*step)(void *ctx, void *arg), void *ctx, void *arg) {
  /* This frame stays live while step runs, as longjmp requires; the fatal handler has already
     cleared armed on this path. */
  if (setjmp(st->jump) != 0) return -2;
  st->armed = 1;
  int r = step(ctx, arg);
  st->armed = 0;
  return r;
}

void *zel_js_alloc(void *udata, size_t size) {
  struct zel_js_state *st = (struct zel_js_state *)udata;
  if (size == 0) return NULL;
  /* Compares without adding, so a huge size cannot wrap: with cap 100 and used 70, a size of 40
     gives 70 > 60 and is refused. */
  if (size > st->cap || st->used > st->cap - size) return NULL;
  unsigned char *p = (unsigned char *)malloc(size + ZEL_JS_HEADER);
  if (!p) return NULL;
  memcpy(p, &size, sizeof size);
  st->used += size;
  return p + ZEL_JS_HEADER;
}

void zel_js_free(void *udata, void *ptr) {
  struct zel_js_state *st = (struct zel_js_state *)udata;
  if (!ptr) return;
  unsigned char *p = (unsigned char *)ptr - ZEL_JS_HEADER;
  size_t size;
  memcpy(&size, p, sizeof size);
  st->used -= size;
  free(p);
}

void *zel_js_realloc(void *udata, void *ptr, size_t size) {
  struct zel_js_state *st = (struct zel_js_state *)udata;
  if (!ptr) return zel_js_alloc(udata, size);
  if (size == 0) {
    zel_js_free(udata, ptr);
    return NULL;
  }
  unsigned char *p = (unsigned char *)ptr - ZEL_JS_HEADER;
  size_t old;
  memcpy(&old, p, sizeof old);
  /* Counts growth only, and a refusal leaves the old block and its count as they were: growing 20
     to 60 with used 70 and cap 100 is refused, as 70 > 60. */
  if (size > old && (size - old > st->cap || st->used > st->cap - (size - old))) return NULL;
  unsigned char *q = (unsigned char *)realloc(p, size + ZEL_JS_HEADER);
  if (!q) return NULL;
  memcpy(q, &size, sizeof size);
  st->used = st->used - old + size;
  return q + ZEL_JS_HEADER;
}
