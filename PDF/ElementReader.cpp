#include "PDF/ElementReader.h"

namespace zel {
namespace PDF {

ElementReader::ElementReader(bool shadow_mode)
    : m_shadow_mode(shadow_mode), mp_impl(std::make_unique<ElementReaderImpl>()) {}

ElementReader::~ElementReader() { mp_impl.reset(); }

}  // namespace PDF
}  // namespace zel
