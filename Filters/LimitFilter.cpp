/*
 * Passes a source's window through, shortened to what the limit and the optional shared budget
 * still allow. Size decides how much may be read and detects the cut; Consume then charges the
 * bytes to both allowances.
 */
#include "Filters/LimitFilter.h"

#include <algorithm>
#include <utility>

#include "Common/Exception.h"

namespace zel {
namespace Filters {

LimitFilter::LimitFilter(Ptr source, UInt64 limit, std::shared_ptr<ByteBudget> budget, CutHandler on_cut)
    : Filter(std::move(source)), m_limit(limit), m_left(limit), m_budget(std::move(budget)),
      m_on_cut(std::move(on_cut)) {
  ZEL_VERIFY(m_attached != nullptr, "A limit needs a source to read");
}

UInt64 LimitFilter::Allowed() const noexcept {
  return m_budget ? std::min(m_left, m_budget->Left()) : m_left;
}

Byte* LimitFilter::Begin() { return m_attached->Begin(); }

UInt64 LimitFilter::Size() {
  if (m_cut) return 0;
  const UInt64 allowed = Allowed();
  // Asking the source for more only when something may still pass keeps a
  // cut stream from decoding beyond its limit.
  if (allowed == 0) {
    if (m_attached->Size() == 0) return 0;
    // Set before the handler runs, so a Size call from inside it returns 0.
    m_cut = true;
    if (m_on_cut) m_on_cut();
    return 0;
  }
  return std::min(m_attached->Size(), allowed);
}

void LimitFilter::Consume(UInt64 n) {
  m_attached->Consume(n);
  m_count += n;
  // Clamped so that m_left cannot wrap below zero.
  m_left -= std::min(n, m_left);
  if (m_budget) m_budget->Take(n);
}

// m_left stays as it is, so a new count does not reopen the limit.
UInt64 LimitFilter::SetCount(UInt64 new_count) {
  const UInt64 old = m_count;
  m_count = new_count;
  return old;
}

void LimitFilter::SetStreamLength(UInt64 length) { m_attached->SetStreamLength(length); }

}  // namespace Filters
}  // namespace zel
