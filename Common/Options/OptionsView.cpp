/*
 * Keeps a sorted copy of the key names beside the option object, so that Given can use a binary
 * search; AddKey inserts at the position that preserves this order.
 */
#include "Common/Options/OptionsView.h"

#include <algorithm>

#include "Common/Options/JSONOptionsBase.h"

namespace zel {
namespace Common {

OptionsView::OptionsView(JSONOptionsBase* given) : mp_options(given) {
  if (!mp_options) {
    m_owned = std::make_unique<JSONOptionsBase>();
    mp_options = m_owned.get();
    return;
  }
  // GetKeys is a read: it closes and parses a given object that was still being filled, so options
  // put into it later stay invisible to its reads.
  for (const StringRef& k : mp_options->GetKeys()) m_keys.emplace_back(k.Data(), k.size());
  std::sort(m_keys.begin(), m_keys.end());
}

OptionsView::~OptionsView() = default;

bool OptionsView::Given(std::string_view key) const {
  return std::binary_search(m_keys.begin(), m_keys.end(), key,
                            [](std::string_view a, std::string_view b) { return a < b; });
}

void OptionsView::AddKey(std::string_view key) {
  if (Given(key)) return;
  m_keys.insert(std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                 [](const std::string& a, std::string_view b) { return std::string_view(a) < b; }),
                std::string(key));
}

}  // namespace Common
}  // namespace zel
