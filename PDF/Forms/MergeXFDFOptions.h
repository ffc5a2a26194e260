// The switches of an XFDF merge, a view over a JSON-backed option object:
// "Force" (accept unnamed and duplicate annotations) and
// "UseNonStandardRotation" (passed on to the appearance refresh). A caller's
// object is borrowed and validated; without one the view owns an empty one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/Options/OptionsView.h"

namespace zel {
namespace PDF {

class MergeXFDFOptions {
 public:
  // Throws "Wrong Force Type!" or "Wrong UseNonStandardRotation Type!" when
  // a given key holds no boolean.
  explicit MergeXFDFOptions(Common::JSONOptionsBase* options = nullptr);
  ~MergeXFDFOptions();
  MergeXFDFOptions(const MergeXFDFOptions&) = delete;
  MergeXFDFOptions& operator=(const MergeXFDFOptions&) = delete;

  bool GetForce() const;
  bool GetUseNonStandardRotation() const;
  void SetForce(bool value);
  void SetUseNonStandardRotation(bool value);

 private:
  bool GetBool(const char* key) const;
  void SetBool(const char* key, bool value);
  void Validate() const;

  Common::OptionsView m_view;
};

}  // namespace PDF
}  // namespace zel
