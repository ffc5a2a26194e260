#include "CMS/ColorProfile.h"

#include "CMS/ColorTransform.h"

namespace zel {
namespace CMS {

ColorProfile::~ColorProfile() = default;
ColorTransform::~ColorTransform() = default;

}  // namespace CMS
}  // namespace zel
