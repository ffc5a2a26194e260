/* Our changes to the packaged engine configuration: the interrupt counter
 * with a time-out check that reads the running heap's deadline, and a
 * fatal handler that marks the heap unusable and leaves it for good. */
#define DUK_USE_INTERRUPT_COUNTER
#if defined(__cplusplus)
extern "C" {
#endif
int zel_js_timeout_check(void *udata);
void zel_js_fatal(void *udata, const char *msg);
#if defined(__cplusplus)
}
#endif
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) zel_js_timeout_check((udata))
#define DUK_USE_FATAL_HANDLER(udata, msg) zel_js_fatal((udata), (msg))
