#include "PDF/Forms/MergeXFDFOptions.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/JsonReader.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/Options/OptionSupport.h"

namespace zel {
namespace PDF {

MergeXFDFOptions::MergeXFDFOptions(Common::JSONOptionsBase* options) : mp_options(options) {
  if (!mp_options) {
    m_owned = std::make_unique<Common::JSONOptionsBase>();
    mp_options = m_owned.get();
    return;
  }
  for (const StringRef& k : mp_options->GetKeys()) m_keys.emplace_back(k.Data(), k.size());
  std::sort(m_keys.begin(), m_keys.end());
  Validate();
}

MergeXFDFOptions::~MergeXFDFOptions() = default;

void MergeXFDFOptions::Validate() const {
  struct Check {
    const char* key;
    const char* message;
  };
  for (const Check& c : {Check{"Force", "Wrong Force Type!"},
                         Check{"UseNonStandardRotation", "Wrong UseNonStandardRotation Type!"}}) {
    if (!std::binary_search(m_keys.begin(), m_keys.end(), std::string(c.key))) continue;
    const Common::OptionValue v = mp_options->GetValue(c.key);
    if (v.m_val_type != Common::kJsonBool)
      throw Common::Exception("type.m_val_type == kJsonBool", __LINE__, "PDF/MergeXFDFOptions", "Validate",
                              "%s", c.message);
  }
}

bool MergeXFDFOptions::Given(const char* key) const {
  return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

bool MergeXFDFOptions::GetBool(const char* key) const {
  if (!Given(key)) return false;
  return Common::OptionSupport::GetBool(mp_options->GetValue(key));
}

void MergeXFDFOptions::SetBool(const char* key, bool value) {
  if (!Given(key)) {
    m_keys.emplace_back(key);
    std::sort(m_keys.begin(), m_keys.end());
  }
  mp_options->PutBool(key, value);
}

bool MergeXFDFOptions::GetForce() const { return GetBool("Force"); }
bool MergeXFDFOptions::GetUseNonStandardRotation() const { return GetBool("UseNonStandardRotation"); }
void MergeXFDFOptions::SetForce(bool value) { SetBool("Force", value); }
void MergeXFDFOptions::SetUseNonStandardRotation(bool value) { SetBool("UseNonStandardRotation", value); }

}  // namespace PDF
}  // namespace zel
