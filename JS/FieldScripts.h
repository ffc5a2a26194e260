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

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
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

struct ChangedFieldList {
  std::vector<SDF::Obj*> changed;
  bool rejected = false;
  Int32 requested_page = -1;
};

class DocumentScripts : public SDF::DocExtension {
 public:
  // Throws when scripts are off, the engine cannot be made, or the resource
  // bundle holds no script implementation.
  DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits = JSLimits());
  ~DocumentScripts();

  bool IsUsable() const noexcept { return m_holder && m_holder->IsUsable(); }
  JSContextHolder& Holder() { return *m_holder; }

  // The value (UTF-8) through the keystroke and validate scripts; set
  // directly when the engine is unusable or does not know the field.
  ChangedFieldList SetFieldValueWithScripts(const PDF::Field& field, const std::string& value);

 private:
  bool RunKeystroke(const std::string& name, const std::string& value);
  void ApplyUpdatedFields(ChangedFieldList& report, const PDF::Field& field);
  std::string Eval(const std::string& script, bool* ok = nullptr);
  // The engine with the document information only; LoadImplementation adds
  // the bundle's script implementation and runs the document's scripts.
  DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits, int);
  void LoadImplementation(PDF::PDFDoc& doc);
  friend DocumentScripts& GetJSContext(PDF::PDFDoc& doc, const JSLimits& limits);

  // Borrowed: the document may own this object, never the reverse.
  SDF::SDFDoc& m_sdf;
  std::unique_ptr<JSContextHolder> m_holder;
};

// The document's engine, made on the first call with the limits given then
// (later calls answer the same one). Throws when scripts are off or the
// engine cannot be made (tried again on the next call), and when the
// resource bundle has no script implementation: that raises once, and the
// engine made stays the document's, without the implementation.
DocumentScripts& GetJSContext(PDF::PDFDoc& doc, const JSLimits& limits = JSLimits());

// Registers (or removes) the runner through which the layers below set
// field values with scripts; the script switch calls it.
void InstallFieldScriptRunner(bool on) noexcept;

// A JavaScript string literal of a UTF-8 text.
std::string JsStringLiteral(const std::string& utf8);
// Bytes of the script implementation read at most.
inline constexpr UInt32 kMaxCompiledScriptBytes = 900000;

}  // namespace JS
}  // namespace zel
