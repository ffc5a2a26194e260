#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {

SecurityHandler::~SecurityHandler() = default;

bool SecurityHandler::GetPermission(Permission p) {
  if (Authorize(p)) return true;
  for (int round = 0; round < 3; ++round) {
    if (!RequestAuthorizationData(p)) break;
    if (Authorize(p)) return true;
    OnAuthorizationFailed();
  }
  return false;
}

}  // namespace SDF
}  // namespace zel
