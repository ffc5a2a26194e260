/*
 * Keeps one process-wide toolkit running behind a mutex and a flag, so repeated starts or stops
 * have no further effect.
 */
#include "PDF/XMPToolkit.h"

#include <exempi-2.0/exempi/xmp.h>

#include <mutex>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

namespace {
std::mutex g_mutex;
bool g_running = false;
}  // namespace

void InitXMPToolkit(int) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_running) return;
  if (!xmp_init()) {
    const int code = xmp_get_error();
    throw Common::Exception("xmp_init()", __LINE__, __FILE__, "InitXMPToolkit", "XMP toolkit error %d", code);
  }
  // Set only after success, so a later call tries again after a failed start.
  g_running = true;
}

void TerminateXMPToolkit() noexcept {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_running) return;
  xmp_terminate();
  g_running = false;
}

}  // namespace PDF
}  // namespace zel
