/*
 * Keeps its two switches as keys of the option object behind m_view, so a value is held nowhere
 * else. Types are checked once, at construction. After that the public getters and setters just
 * pass their key to GetBool or SetBool.
 */
#include "PDF/Forms/MergeXFDFOptions.h"

#include <algorithm>

#include "Common/Exception.h"
#include "Common/JsonReader.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Common/Options/OptionSupport.h"

namespace zel {
namespace PDF {

MergeXFDFOptions::MergeXFDFOptions(Common::JSONOptionsBase* options) : m_view(options) {
  // Runs only for an object that was handed in; the view's own one starts empty and has nothing to
  // check.
  if (options) Validate();
}

MergeXFDFOptions::~MergeXFDFOptions() = default;

void MergeXFDFOptions::Validate() const {
  struct Check {
    const char* key;
    const char* message;
  };
  // Force comes first, so its message is the one thrown when both keys hold a wrong type.
  for (const Check& c : {Check{"Force", "Wrong Force Type!"},
                         Check{"UseNonStandardRotation", "Wrong UseNonStandardRotation Type!"}}) {
    if (!m_view.Given(c.key)) continue;
    const Common::OptionValue v = m_view.Options().GetValue(c.key);
    if (v.m_val_type != Common::kJsonBool)
      throw Common::Exception("type.m_val_type == kJsonBool", __LINE__, "PDF/MergeXFDFOptions", "Validate",
                              "%s", c.message);
  }
}

bool MergeXFDFOptions::GetBool(const char* key) const {
  // A key that was not given passes validation and reads as false here.
  if (!m_view.Given(key)) return false;
  return Common::OptionSupport::GetBool(m_view.Options().GetValue(key));
}

void MergeXFDFOptions::SetBool(const char* key, bool value) {
  m_view.AddKey(key);
  m_view.Options().PutBool(key, value);
}

bool MergeXFDFOptions::GetForce() const { return GetBool("Force"); }
bool MergeXFDFOptions::GetUseNonStandardRotation() const { return GetBool("UseNonStandardRotation"); }
void MergeXFDFOptions::SetForce(bool value) { SetBool("Force", value); }
void MergeXFDFOptions::SetUseNonStandardRotation(bool value) { SetBool("UseNonStandardRotation", value); }

}  // namespace PDF
}  // namespace zel
