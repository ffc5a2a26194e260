// Field values set through a form's scripts: the keystroke script may
// reject a value, the validate script may reject or change it, and scripts
// may change other fields, which are applied after the engine has answered
// (no engine call is in progress while the document changes). One object
// holds the engine of one document, loaded with the document's form and the
// script implementation of the resource bundle, then the document-level
// scripts. Scripts are off unless the process-wide switch is on; without
// them values are set directly. GetJSContext gives the one engine of a
// document, kept with the document and made on first use.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/UString.h"
#include "JS/JSEngine.h"
#include "SDF/DocExtension.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
class PDFDoc;
class Field;
}  // namespace PDF
namespace JS {

// What setting one value did: the fields changed or touched by scripts
// (each once, in order), whether the scripts refused the value, and the page
// a script asked to show (-1: none).
struct ChangedFieldList {
  std::vector<SDF::Obj*> changed;
  bool rejected = false;
  Int32 requested_page = -1;

  void Add(SDF::Obj* field);
  void Merge(const ChangedFieldList& nested);
};

// One keystroke as the keystroke script sees it (texts owned).
struct KeystrokeEvent {
  UString name;  // the field's fully qualified name
  UString value;
  UString change;
  Int64 sel_start = 0;
  Int64 sel_end = 0;
};

// rc false: the script refused the keystroke. change: the text the script
// put in place of the typed one (empty when it said nothing).
struct KeystrokeResult {
  bool rc = true;
  UString change;
};

// How a value may be set: through the field's scripts where they apply, or
// directly.
enum FieldValueMode : int { kWithScripts = 0, kDirect = 1 };

class DocumentScripts : public SDF::DocExtension {
 public:
  // Throws when scripts are off, the engine cannot be made, or the resource
  // bundle holds no script implementation.
  DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits = JSLimits());
  ~DocumentScripts();

  bool IsUsable() const noexcept { return m_holder && m_holder->IsUsable(); }
  JSContextHolder& Holder() { return *m_holder; }

  // The value (borrowed) through the keystroke and validate scripts; set
  // directly when the engine is unusable or does not know the field. A
  // list for a choice field is always set directly.
  ChangedFieldList SetFieldValueWithScripts(const PDF::Field& field, SDF::Obj* value);
  KeystrokeResult RunKeystrokeScript(const KeystrokeEvent& event, bool will_commit);

  // The next GetJSContext rebuilds the document information in the engine
  // and has the script implementation load it again.
  void RequestReload() noexcept { m_reload_needed = true; }

 private:
  void ApplyUpdatedFields(ChangedFieldList& report, const PDF::Field& field);
  void ReloadDocumentInformation(PDF::PDFDoc& doc);
  std::string Eval(const std::string& script, bool* ok = nullptr);
  // The engine with the document information only; LoadImplementation adds
  // the bundle's script implementation and runs the document's scripts.
  DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits, int);
  void LoadImplementation(PDF::PDFDoc& doc);
  friend DocumentScripts& GetJSContext(PDF::PDFDoc& doc, const JSLimits& limits);

  // Borrowed: the document may own this object, never the reverse.
  SDF::SDFDoc& m_sdf;
  std::unique_ptr<JSContextHolder> m_holder;
  // One script sequence (globals set, events made, results read) at a time.
  std::mutex m_sequence;
  std::atomic<bool> m_reload_needed{false};
};

// The document's engine, made on the first call with the limits given then
// (later calls answer the same one). Throws when scripts are off or the
// engine cannot be made (tried again on the next call), and when the
// resource bundle has no script implementation: that raises once, and the
// engine made stays the document's, without the implementation.
DocumentScripts& GetJSContext(PDF::PDFDoc& doc, const JSLimits& limits = JSLimits());

// The document's engine when it has been made, else null; never makes one.
DocumentScripts* FindJSContext(SDF::SDFDoc& doc);

// Entry points that set a field value, by the direct path or through the
// scripts. With scripts allowed, the direct path is still taken while the
// switch is off or the engine unusable, and when the form has no
// calculation order, no engine was made yet and the field has no validate
// script (no script could react). `value` is borrowed.
ChangedFieldList SetFieldValue(const PDF::Field& field, SDF::Obj* value, int mode);
// A text (UTF-8) as the field's kind of value: a string for text and choice
// fields, a name for check boxes and radio buttons ("off" in any case is
// "Off"); push buttons and signatures take nothing.
ChangedFieldList SetFieldValueFromText(const PDF::Field& field, const std::string& utf8, int mode);
ChangedFieldList SetFieldValueFromUnicode(const PDF::Field& field, const UString& text, int mode);
// On: a check box or radio button takes its widget's on state ("Yes" for
// other kinds); off: "Off". Always the direct path.
ChangedFieldList SetFieldState(const PDF::Field& field, bool on);
// The keystroke script of the document that owns `action`. Throws what
// GetJSContext throws.
KeystrokeResult RunKeystrokeScript(SDF::Obj* action, const KeystrokeEvent& event, bool will_commit);

// Registers (or removes) the runner through which the layers below set
// field values with scripts; the script switch calls it.
void InstallFieldScriptRunner(bool on) noexcept;

// A JavaScript string literal of a UTF-8 text.
std::string JsStringLiteral(const std::string& utf8);
// Bytes of the script implementation read at most.
inline constexpr UInt32 kMaxCompiledScriptBytes = 900000;

}  // namespace JS
}  // namespace zel
