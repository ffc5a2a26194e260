#include "Common/Options/OptionsBase.h"

namespace zel {
namespace Common {

OptionsProvider::~OptionsProvider() = default;

OptionsBase::~OptionsBase() = default;

}  // namespace Common
}  // namespace zel
