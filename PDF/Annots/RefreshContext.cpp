#include "PDF/Annots/RefreshContext.h"

#include <algorithm>

#include "Common/JsonReader.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/Options/OptionSupport.h"

namespace zel {
namespace PDF {

namespace {

// The keys the refresh reads from a caller's object when the view is made.
constexpr std::string_view kKnownKeys[] = {"BackgroundOnly", "RefreshExisting", "StateToRefresh",
                                           "UseNonStandardRotation", "UseRoundedCorners"};

StringRef RefOf(std::string_view s) { return StringRef(s.data(), static_cast<UInt32>(s.size())); }

}  // namespace

RefreshContext::RefreshContext(Common::JSONOptionsBase* options) : m_view(options) {
  if (!options) return;
  // Values are read once here without a type check: a wrong type is
  // reported by the getter that needs it.
  for (std::string_view k : kKnownKeys)
    if (m_view.Given(k)) (void)m_view.Options().GetValue(RefOf(k));
}

RefreshContext::~RefreshContext() = default;

void RefreshContext::SetBool(std::string_view key, bool value) {
  m_view.AddKey(key);
  auto it = std::find_if(m_set_bools.begin(), m_set_bools.end(), [&](const auto& p) { return p.first == key; });
  if (it != m_set_bools.end()) it->second = value;
  else m_set_bools.emplace_back(std::string(key), value);
  m_view.Options().PutBool(RefOf(key), value);
}

void RefreshContext::SetStateToRefresh(const char* state) {
  m_view.AddKey("StateToRefresh");
  m_set_state = state ? state : "";
  m_view.Options().PutString(StringRef("StateToRefresh"), RefOf(*m_set_state));
}

std::optional<bool> RefreshContext::GetGiven(std::string_view key) const {
  for (const auto& [k, v] : m_set_bools)
    if (k == key) return v;
  if (!m_view.Given(key)) return std::nullopt;
  return Common::OptionSupport::GetBool(m_view.Options().GetValue(RefOf(key)));
}

std::optional<std::string> RefreshContext::GetStateToRefresh() const {
  if (m_set_state) return m_set_state;
  if (!m_view.Given("StateToRefresh")) return std::nullopt;
  return Common::OptionSupport::GetString(m_view.Options().GetValue(StringRef("StateToRefresh")));
}

}  // namespace PDF
}  // namespace zel
