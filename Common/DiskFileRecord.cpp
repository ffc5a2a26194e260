#include "Common/DiskFileRecord.h"

#include <unistd.h>

namespace zel {
namespace Common {

void DiskFileRecord::Release() noexcept {
  if (fd != -1) {
    ::close(fd);
    fd = -1;
  }
  std::string().swap(path);
}

}  // namespace Common
}  // namespace zel
