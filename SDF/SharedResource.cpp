#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {

SharedResource::~SharedResource() = default;

}  // namespace SDF
}  // namespace zel
