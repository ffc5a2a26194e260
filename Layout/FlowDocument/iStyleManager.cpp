#include "Layout/FlowDocument/iStyleManager.h"

namespace zel {
namespace Layout {

iStyleManager::~iStyleManager() = default;
iTextStyleIterator::~iTextStyleIterator() = default;

}  // namespace Layout
}  // namespace zel
