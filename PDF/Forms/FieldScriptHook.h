// The way field values reach a document's scripts from below the script
// layer: the script layer registers a runner while scripts are switched on,
// and value-setting code (the XFDF merge) asks it first. Without a runner,
// or when it declines, values are set directly.
#pragma once

#include <string>
#include <vector>

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class PDFDoc;

class iFieldScriptRunner {
 public:
  virtual ~iFieldScriptRunner() = default;
  // Sets `value` (UTF-8) on the field through its keystroke and validate
  // scripts. False when scripts do not apply (the caller then sets the value
  // itself); true otherwise, with every field whose value changed, the
  // field itself included when it took the value, in `changed`.
  virtual bool SetFieldValue(PDFDoc& doc, SDF::Obj* field, const std::string& value,
                             std::vector<SDF::Obj*>& changed) = 0;
};

// The process-wide runner (null for none); the caller keeps it alive until
// it is replaced.
void SetFieldScriptRunner(iFieldScriptRunner* runner) noexcept;
iFieldScriptRunner* GetFieldScriptRunner() noexcept;

}  // namespace PDF
}  // namespace zel
