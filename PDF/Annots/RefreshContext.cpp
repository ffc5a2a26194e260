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

RefreshContext::RefreshContext(Common::JSONOptionsBase* options) : mp_options(options) {
  if (!mp_options) {
    m_owned = std::make_unique<Common::JSONOptionsBase>();
    mp_options = m_owned.get();
    return;
  }
  for (const StringRef& k : mp_options->GetKeys()) m_keys.emplace_back(k.Data(), k.size());
  std::sort(m_keys.begin(), m_keys.end());
  // Values are read once here without a type check: a wrong type is
  // reported by the getter that needs it.
  for (std::string_view k : kKnownKeys)
    if (std::binary_search(m_keys.begin(), m_keys.end(), k)) (void)mp_options->GetValue(RefOf(k));
}

RefreshContext::~RefreshContext() = default;

bool RefreshContext::Given(std::string_view key) const {
  return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

void RefreshContext::AddKey(std::string_view key) {
  if (Given(key)) return;
  m_keys.emplace_back(key);
  std::sort(m_keys.begin(), m_keys.end());
}

void RefreshContext::SetBool(std::string_view key, bool value) {
  AddKey(key);
  auto it = std::find_if(m_set_bools.begin(), m_set_bools.end(), [&](const auto& p) { return p.first == key; });
  if (it != m_set_bools.end()) it->second = value;
  else m_set_bools.emplace_back(std::string(key), value);
  mp_options->PutBool(RefOf(key), value);
}

void RefreshContext::SetStateToRefresh(const char* state) {
  AddKey("StateToRefresh");
  m_set_state = state ? state : "";
  mp_options->PutString(StringRef("StateToRefresh"), RefOf(*m_set_state));
}

std::optional<bool> RefreshContext::GetGiven(std::string_view key) const {
  for (const auto& [k, v] : m_set_bools)
    if (k == key) return v;
  if (!Given(key)) return std::nullopt;
  return Common::OptionSupport::GetBool(mp_options->GetValue(RefOf(key)));
}

std::optional<std::string> RefreshContext::GetStateToRefresh() const {
  if (m_set_state) return m_set_state;
  if (!Given("StateToRefresh")) return std::nullopt;
  return Common::OptionSupport::GetString(mp_options->GetValue(StringRef("StateToRefresh")));
}

}  // namespace PDF
}  // namespace zel
