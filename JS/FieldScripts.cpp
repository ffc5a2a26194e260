#include "JS/FieldScripts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/JsonReader.h"
#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "JS/DocumentJS.h"
#include "JS/JsonPDFInfoExport.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldScriptHook.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/MorlexResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Objects.h"

namespace zel {
namespace JS {

namespace {

constexpr const char* kSource = "JS/JSEngine";

bool SetDirect(PDF::Field field, const std::string& value, ChangedFieldList& report) {
  SDF::ObjPtr v;
  const PDF::Field::Type t = field.GetType();
  if ((t == PDF::Field::e_check || t == PDF::Field::e_radio) && !value.empty())
    v.reset(SDF::Name::FromString(value.data(), static_cast<UInt32>(value.size())));
  else
    v = SDF::MakeObj<SDF::Str>(UString(StringRef(value)));
  const bool changed = field.SetValue(v.get(), true);
  if (changed) report.changed.push_back(field.GetSDFObj());
  return changed;
}

// Values set from below the script layer (the XFDF merge) go through the
// document's engine while scripts are on.
class ScriptRunner : public PDF::iFieldScriptRunner {
 public:
  bool SetFieldValue(PDF::PDFDoc& doc, SDF::Obj* node, const std::string& value,
                     std::vector<SDF::Obj*>& changed) override {
    if (!JavaScriptEnabled()) return false;
    PDF::Field field(node);
    if (!field.IsValid()) return false;
    DocumentScripts* scripts = nullptr;
    try {
      scripts = &GetJSContext(doc);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "GetJSContext", e.GetMessage());
      return false;
    }
    if (!scripts->IsUsable()) return false;
    ChangedFieldList report = scripts->SetFieldValueWithScripts(field, value);
    changed = std::move(report.changed);
    return true;
  }
};

ScriptRunner g_runner;

}  // namespace

std::string JsStringLiteral(const std::string& s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(s[i + 2]) == 0xA8 || static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
      // Line and paragraph separators end a line in an ES5 string literal.
      out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

DocumentScripts::DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits) : DocumentScripts(doc, limits, 0) {
  LoadImplementation(doc);
}

DocumentScripts::DocumentScripts(PDF::PDFDoc& doc, const JSLimits& limits, int)
    : m_sdf(doc.GetSDFDoc()), m_holder(std::make_unique<JSContextHolder>(limits)) {
  Eval("var jsonpdfinfo = " + JsStringLiteral(BuildDocumentInformation(doc)) + ";");
}

void DocumentScripts::LoadImplementation(PDF::PDFDoc& doc) {
  Filters::Filter::Ptr script = PDF::GetCompiledScript();
  if (!script)
    throw Common::Exception("compiled_js.get()", __LINE__, kSource, "CreateJSContext",
                            "JavaScript implementation not in resource file.");
  Filters::FilterReader reader(*script);
  std::string text;
  char buf[4096];
  for (size_t n; text.size() < kMaxCompiledScriptBytes && (n = reader.Read(buf, sizeof buf)) > 0;) text.append(buf, n);
  if (text.size() > kMaxCompiledScriptBytes) text.resize(kMaxCompiledScriptBytes);
  // The implementation runs protected like every other script.
  bool ok = false;
  const std::string result = Eval(text, &ok);
  if (!ok)
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "CreateJSContext",
                            ("the script implementation failed: " + result).c_str());
  // The document's own scripts run once, in name-tree order, each protected
  // and bounded like any other; a failing one does not stop the rest.
  for (const UString& js : ExtractJavaScriptNameTreeActions(doc.GetSDFDoc())) {
    if (!IsUsable()) break;
    bool script_ok = false;
    const std::string error = Eval(js.ConvertToUtf8(), &script_ok);
    if (!script_ok && IsUsable())
      Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "RunDocumentScripts",
                              ("a document script failed: " + error).c_str());
  }
}

DocumentScripts::~DocumentScripts() = default;

std::string DocumentScripts::Eval(const std::string& script, bool* ok) {
  std::string result;
  const bool r = m_holder->Run(script, result);
  if (ok) *ok = r;
  return result;
}

bool DocumentScripts::RunKeystroke(const std::string& name, const std::string& value) {
  Eval("var name = " + JsStringLiteral(name) + "; var field = annotationManager.fieldManager.getField(name);");
  Eval("var value = " + JsStringLiteral(value) + "; var change = \"\"; var selStart = 0; var selEnd = 0;");
  Eval("var k_event = window.Core.Annotations.Forms.PDFJS.Events.Field.create('Keystroke',field,{ 'value': value, "
       "'change': change,'selStart': selStart, 'selEnd': selEnd, 'willCommit' : true });");
  Eval("field.triggerAction('K',k_event);");
  Eval("var Acroforms_event = {}; Acroforms_event.change = k_event.change; Acroforms_event.rc = k_event.rc; ");
  const std::string json = Eval("obj_2_json(Acroforms_event)");
  Common::JsonReader reader{StringRef(json)};
  Common::JsonReaderValue rc;
  if (reader.GetValue(StringRef("rc"), rc) == Common::kJsonBool) return rc.flag;
  return true;
}

void DocumentScripts::ApplyUpdatedFields(ChangedFieldList& report, const PDF::Field& field) {
  // The engine answers first; the document changes after, with no engine
  // call in progress.
  const std::string json = Eval("obj_2_json(updatedFields); ");
  Eval("updatedFields = {};");
  const std::string page = Eval("docViewer._pageNum; ");
  Common::JsonReader reader{StringRef(json)};
  if (reader.IsRootObject()) {
    for (const StringRef& key : reader.GetMemberNames()) {
      const std::string name(key.Data(), key.size());
      SDF::Obj* node = nullptr;
      if (name == field.GetFullNameUtf8()) {
        node = field.GetSDFObj();
      } else {
        UString rest;
        node = PDF::FindFieldName(m_sdf, UString(StringRef(name)), rest);
        if (node && !rest.Empty()) node = nullptr;
      }
      PDF::Field target(node);
      if (!node || !target.IsValid()) continue;
      Common::JsonReaderValue entry;
      if (reader.GetValue(key, entry) != Common::kJsonObject) continue;
      Common::JsonReader member(entry);
      Common::JsonReaderValue v;
      switch (member.GetValue(StringRef("value"), v)) {
        case Common::kJsonString:
          SetDirect(target, std::string(v.text, v.length), report);
          break;
        case Common::kJsonNumber: {
          const double x = std::copysign(std::trunc(std::fabs(v.number * 1000000) + 0.5), v.number) / 1000000;
          char buf[40];
          std::snprintf(buf, sizeof buf, "%.15g", x);
          SetDirect(target, buf, report);
          break;
        }
        case Common::kJsonBool:
          SetDirect(target, v.flag ? "Yes" : "Off", report);
          break;
        default:
          break;
      }
    }
  }
  char* end = nullptr;
  const long n = std::strtol(page.c_str(), &end, 10);
  if (end != page.c_str() && *end == '\0' && n != -1 && n >= INT32_MIN && n <= INT32_MAX) {
    Eval("docViewer._pageNum = -1");
    report.requested_page = static_cast<Int32>(n);
  }
}

ChangedFieldList DocumentScripts::SetFieldValueWithScripts(const PDF::Field& field, const std::string& value) {
  ChangedFieldList report;
  if (!JavaScriptEnabled() || !IsUsable()) {
    SetDirect(field, value, report);
    return report;
  }
  const std::string name = field.GetFullNameUtf8();
  Eval("var update_name = " + JsStringLiteral(name) + "; var update_value = " + JsStringLiteral(value) + ";");
  Eval("var field = annotationManager.fieldManager.getField(update_name); var has_field = Boolean(field);");
  if (Eval("has_field") != "true" || !IsUsable()) {
    SetDirect(field, value, report);
    return report;
  }
  if (field.GetTriggerAction(13)) {
    if (!RunKeystroke(name, value)) {
      report.rejected = true;
      ApplyUpdatedFields(report, field);
      return report;
    }
    Eval("field = annotationManager.fieldManager.getField(update_name);");
  }
  if (field.GetTriggerAction(15)) {
    Eval("var v_event = window.Core.Annotations.Forms.PDFJS.Events.Field.create('Validate',field, {'value': "
         "update_value}); ");
    Eval("field.triggerAction('V',v_event); if(v_event[\"rc\"]){field.setValue(v_event[\"value\"]);}");
    if (Eval("v_event.rc") == "false") report.rejected = true;
  } else {
    Eval("field.setValue(update_value);");
  }
  if (!IsUsable()) {
    // The engine stopped (time limit, fatal error): the value is not set.
    report.rejected = true;
    return report;
  }
  ApplyUpdatedFields(report, field);
  return report;
}

void InstallFieldScriptRunner(bool on) noexcept { PDF::SetFieldScriptRunner(on ? &g_runner : nullptr); }

DocumentScripts& GetJSContext(PDF::PDFDoc& doc, const JSLimits& limits) {
  PDF::DocState& state = PDF::GetDocState(doc.GetSDFDoc());
  std::lock_guard<std::mutex> lock(state.scripts_mutex);
  if (!state.scripts) {
    // The engine is kept before the implementation is loaded: when the
    // bundle lacks it, this call raises and later ones answer the engine as
    // it is, without the implementation or the document's scripts.
    std::unique_ptr<DocumentScripts> made(new DocumentScripts(doc, limits, 0));
    DocumentScripts& scripts = *made;
    state.scripts = std::move(made);
    scripts.LoadImplementation(doc);
  }
  return static_cast<DocumentScripts&>(*state.scripts);
}

}  // namespace JS
}  // namespace zel
