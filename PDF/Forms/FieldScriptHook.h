// The way field values reach a document's scripts from below the script
// layer: the script layer registers a runner while scripts are switched on,
// and value-setting code (the XFDF merge) asks it first. Without a runner,
// or when it declines, values are set directly.
#pragma once

#include <string>
#include <vector>

#include "SDF/Obj.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class PDFDoc;
class Field;

class iFieldScriptRunner {
 public:
  virtual ~iFieldScriptRunner() = default;
  // Sets `value` (borrowed) on the field, through its keystroke and
  // validate scripts where they apply. False when the runner declines (the
  // caller then sets the value itself); true otherwise, with every field
  // the step changed or the scripts touched in `changed`.
  virtual bool SetFieldValue(PDFDoc& doc, SDF::Obj* field, SDF::Obj* value, std::vector<SDF::Obj*>& changed) = 0;
  // The document gained fields or annotations: an engine already made for it
  // rereads the document on its next use.
  virtual void DocumentChanged(PDFDoc& doc) = 0;
};

// A text (UTF-8) as a value of the field's kind: a text string for text and
// choice fields, a name for check boxes and radio buttons ("off" in any
// letter case reads "Off"); null for push buttons, signatures and others.
SDF::ObjPtr FieldValueFromText(const Field& field, const std::string& utf8);

// The process-wide runner (null for none); the caller keeps it alive until
// it is replaced.
void SetFieldScriptRunner(iFieldScriptRunner* runner) noexcept;
iFieldScriptRunner* GetFieldScriptRunner() noexcept;

}  // namespace PDF
}  // namespace zel
