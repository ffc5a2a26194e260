#include "PDF/XMPToolkit.h"

#include <exempi-2.0/exempi/xmp.h>

#include "Common/Exception.h"

namespace zel {
namespace PDF {

void InitXMPToolkit(int) {
  if (!xmp_init()) {
    const int code = xmp_get_error();
    throw Common::Exception("xmp_init()", __LINE__, __FILE__, "InitXMPToolkit", "XMP toolkit error %d", code);
  }
}

void TerminateXMPToolkit() noexcept { xmp_terminate(); }

}  // namespace PDF
}  // namespace zel
