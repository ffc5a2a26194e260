#include "PDF/InterruptedException.h"

namespace zel {
namespace PDF {

void ThrowInterrupted() { throw InterruptedException(); }

}  // namespace PDF
}  // namespace zel
