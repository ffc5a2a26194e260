#include "JS/FieldScripts.h"

#include <algorithm>
#include <cerrno>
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
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldScriptHook.h"
#include "PDF/Forms/WidgetStates.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/MorlexResources.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace JS {

namespace {

constexpr const char* kSource = "JS/JSEngine";

constexpr Int32 kKeystrokeTrigger = 13;
constexpr Int32 kValidateTrigger = 15;

bool SetDirect(const PDF::Field& field, SDF::Obj* value, ChangedFieldList& report) {
  const bool changed = PDF::Field(field).SetValue(value, true);
  if (changed) report.Add(field.GetSDFObj());
  return changed;
}

// The JavaScript text of a number, as the engine itself writes it.
std::string NumberLiteral(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// Values set from below the script layer (the XFDF merge) take the entry
// point with scripts allowed while scripts are on.
class ScriptRunner : public PDF::iFieldScriptRunner {
 public:
  bool SetFieldValue(PDF::PDFDoc&, SDF::Obj* node, SDF::Obj* value, std::vector<SDF::Obj*>& changed) override {
    if (!JavaScriptEnabled()) return false;
    PDF::Field field(node);
    if (!field.IsValid()) return false;
    ChangedFieldList report = JS::SetFieldValue(field, value, kWithScripts);
    changed = std::move(report.changed);
    return true;
  }
  void DocumentChanged(PDF::PDFDoc& doc) override {
    if (DocumentScripts* scripts = FindJSContext(doc.GetSDFDoc())) scripts->RequestReload();
  }
};

ScriptRunner g_runner;

}  // namespace

void ChangedFieldList::Add(SDF::Obj* field) {
  if (field && std::find(changed.begin(), changed.end(), field) == changed.end()) changed.push_back(field);
}

void ChangedFieldList::Merge(const ChangedFieldList& nested) {
  for (SDF::Obj* f : nested.changed) Add(f);
  rejected = rejected || nested.rejected;
  if (nested.requested_page != -1) requested_page = nested.requested_page;
}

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
    : m_sdf(doc.GetSDFDoc()), m_holder(std::make_unique<JSContextHolder>(limits, &doc.GetSDFDoc())) {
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

void DocumentScripts::ReloadDocumentInformation(PDF::PDFDoc& doc) {
  std::lock_guard<std::mutex> lock(m_sequence);
  Eval("var jsonpdfinfo = " + JsStringLiteral(BuildDocumentInformation(doc)) + ";");
  Eval("loadDocument(jsonpdfinfo);");
}

KeystrokeResult DocumentScripts::RunKeystrokeScript(const KeystrokeEvent& event, bool will_commit) {
  std::lock_guard<std::mutex> lock(m_sequence);
  KeystrokeResult result;
  Eval("var name = " + JsStringLiteral(event.name.ConvertToUtf8()) +
       "; var field = annotationManager.fieldManager.getField(name);");
  Eval("var value = " + JsStringLiteral(event.value.ConvertToUtf8()) +
       "; var change = " + JsStringLiteral(event.change.ConvertToUtf8()) +
       "; var selStart = " + std::to_string(event.sel_start) + "; var selEnd = " + std::to_string(event.sel_end) + ";");
  Eval(std::string("var k_event = window.Core.Annotations.Forms.PDFJS.Events.Field.create('Keystroke',field,{ "
                   "'value': value, 'change': change,'selStart': selStart, 'selEnd': selEnd, 'willCommit' : ") +
       (will_commit ? "true });" : "false });"));
  Eval("field.triggerAction('K',k_event);");
  Eval("var Acroforms_event = {}; Acroforms_event.change = k_event.change; Acroforms_event.rc = k_event.rc; ");
  const std::string json = Eval("obj_2_json(Acroforms_event)");
  Common::JsonReader reader{StringRef(json)};
  if (!reader.IsRootObject()) return result;
  Common::JsonReaderValue v;
  if (reader.GetValue(StringRef("rc"), v) == Common::kJsonBool) result.rc = v.flag;
  if (reader.GetValue(StringRef("change"), v) == Common::kJsonString)
    result.change = UString(StringRef(v.text, v.length));
  return result;
}

void DocumentScripts::ApplyUpdatedFields(ChangedFieldList& report, const PDF::Field& field) {
  // The engine answers first; the document changes after, with no engine
  // call in progress. Numbers are written by the engine, rounded to six
  // decimals first.
  const std::string json = Eval("obj_2_json(updatedFields); ");
  Eval("updatedFields = {};");
  const std::string page = Eval("docViewer._pageNum; ");
  struct Update {
    SDF::Obj* node;
    int kind;  // 0 none, 1 text, 2 state
    UString text;
    bool state = false;
    Int32 display = -1;
  };
  std::vector<Update> updates;
  Common::JsonReader reader{StringRef(json)};
  if (reader.IsRootObject()) {
    const std::string own_name = field.GetFullNameUtf8();
    for (const StringRef& key : reader.GetMemberNames()) {
      const std::string name(key.Data(), key.size());
      SDF::Obj* node = nullptr;
      if (name == own_name) {
        node = field.GetSDFObj();
      } else {
        UString rest;
        node = PDF::FindFieldName(m_sdf, UString(StringRef(name)), rest);
        if (node && !rest.Empty()) node = nullptr;
      }
      if (!node || !PDF::Field(node).IsValid()) continue;
      Common::JsonReaderValue entry;
      if (reader.GetValue(key, entry) != Common::kJsonObject) continue;
      Common::JsonReader member(entry);
      Update u{node, 0, UString()};
      Common::JsonReaderValue v;
      switch (member.GetValue(StringRef("value"), v)) {
        case Common::kJsonString:
          u.kind = 1;
          u.text = UString(StringRef(v.text, v.length));
          break;
        case Common::kJsonNumber: {
          const double x = std::copysign(std::trunc(std::fabs(v.number * 1000000) + 0.5), v.number) / 1000000;
          u.kind = 1;
          u.text = UString(StringRef(Eval(NumberLiteral(x))));
          break;
        }
        case Common::kJsonBool:
          u.kind = 2;
          u.state = v.flag;
          break;
        default:
          break;
      }
      if (member.GetValue(StringRef("display"), v) == Common::kJsonNumber && v.number >= 0 && v.number <= 3 &&
          v.number == std::trunc(v.number))
        u.display = static_cast<Int32>(v.number);
      updates.push_back(std::move(u));
    }
  }
  for (Update& u : updates) {
    PDF::Field target(u.node);
    if (u.kind == 1) {
      u.text = PDF::DisplayTextOf(target, u.text);
      report.Merge(SetFieldValueFromUnicode(target, u.text, kDirect));
    } else if (u.kind == 2) {
      report.Merge(SetFieldState(target, u.state));
    }
    if (u.display >= 0) {
      // Visible, hidden, visible but not printed, printed but not shown.
      static constexpr bool kPrint[] = {true, true, false, true};
      static constexpr bool kNoView[] = {false, true, false, true};
      for (SDF::Obj* w : PDF::GetWidgets(PDF::Field(u.node))) {
        PDF::Annot widget(w);
        widget.SetFlag(PDF::Annot::e_hidden, false);
        widget.SetFlag(PDF::Annot::e_print, kPrint[u.display]);
        widget.SetFlag(PDF::Annot::e_no_view, kNoView[u.display]);
      }
    }
    // Every field a script touched is reported, changed or not.
    report.Add(u.node);
  }
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(page.c_str(), &end, 10);
  if (errno == 0 && end != page.c_str() && *end == '\0' && n != -1 && n >= INT32_MIN && n <= INT32_MAX) {
    Eval("docViewer._pageNum = -1");
    report.requested_page = static_cast<Int32>(n);
  }
}

ChangedFieldList DocumentScripts::SetFieldValueWithScripts(const PDF::Field& field, SDF::Obj* value) {
  ChangedFieldList report;
  SDF::Obj* v = PDF::UsableResolved(value);
  if (field.GetType() == PDF::Field::e_choice && v && v->IsArray()) return SetFieldValue(field, value, kDirect);
  if (!JavaScriptEnabled() || !IsUsable()) {
    SetDirect(field, value, report);
    return report;
  }
  std::unique_lock<std::mutex> lock(m_sequence);
  const std::string name = field.GetFullNameUtf8();
  // Scripts see the export value where the value is an option's display text.
  UString text = field.GetValueAsString(value);
  if (UString exported = PDF::ExportValueOf(field, text); !exported.Empty()) text = exported;
  const std::string update_value = text.ConvertToUtf8();
  Eval("var update_name = " + JsStringLiteral(name) + "; var update_value = " + JsStringLiteral(update_value) + ";");
  Eval("var field = annotationManager.fieldManager.getField(update_name); var has_field = Boolean(field);");
  if (Eval("has_field") != "true" || !IsUsable()) {
    SetDirect(field, value, report);
    return report;
  }
  if (field.GetTriggerAction(kKeystrokeTrigger)) {
    KeystrokeEvent event;
    event.name = field.GetFullName();
    event.value = text;
    lock.unlock();
    const KeystrokeResult keystroke = RunKeystrokeScript(event, true);
    lock.lock();
    if (!keystroke.rc) {
      report.rejected = true;
      ApplyUpdatedFields(report, field);
      return report;
    }
    Eval("field = annotationManager.fieldManager.getField(update_name);");
  }
  if (field.GetTriggerAction(kValidateTrigger)) {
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

DocumentScripts* FindJSContext(SDF::SDFDoc& doc) {
  PDF::DocState& state = PDF::GetDocState(doc);
  std::lock_guard<std::mutex> lock(state.scripts_mutex);
  return static_cast<DocumentScripts*>(state.scripts.get());
}

ChangedFieldList SetFieldValue(const PDF::Field& field, SDF::Obj* value, int mode) {
  ChangedFieldList report;
  SDF::Obj* node = field.GetSDFObj();
  SDF::SDFDoc* sdf = node ? node->GetDoc() : nullptr;
  // The direct path never looks for the engine: it runs inside script
  // sequences, which must not wait for the document's engine lock.
  const bool scripted = sdf && mode != kDirect && JavaScriptEnabled();
  DocumentScripts* existing = scripted ? FindJSContext(*sdf) : nullptr;
  if (!scripted || (existing && !existing->IsUsable())) {
    SetDirect(field, value, report);
    return report;
  }
  PDF::PDFDoc doc(sdf);
  SDF::Obj* co = doc.GetAcroForm() ? PDF::UsableEntry(doc.GetAcroForm(), "CO") : nullptr;
  if (!(co && co->IsArray()) && !existing && !field.GetTriggerAction(kValidateTrigger)) {
    SetDirect(field, value, report);
    return report;
  }
  DocumentScripts* scripts = nullptr;
  try {
    scripts = &GetJSContext(doc);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "JS/JSContext", "GetJSContext", e.GetMessage());
  }
  if (!scripts || !scripts->IsUsable()) {
    SetDirect(field, value, report);
    return report;
  }
  report.Merge(scripts->SetFieldValueWithScripts(field, value));
  return report;
}

ChangedFieldList SetFieldValueFromText(const PDF::Field& field, const std::string& utf8, int mode) {
  SDF::ObjPtr v = PDF::FieldValueFromText(field, utf8);
  if (!v) return ChangedFieldList();
  return SetFieldValue(field, v.get(), mode);
}

ChangedFieldList SetFieldValueFromUnicode(const PDF::Field& field, const UString& text, int mode) {
  return SetFieldValueFromText(field, text.Empty() ? std::string() : text.ConvertToUtf8(), mode);
}

ChangedFieldList SetFieldState(const PDF::Field& field, bool on) {
  std::string state = "Off";
  const PDF::Field::Type t = field.GetType();
  if (on && (t == PDF::Field::e_check || t == PDF::Field::e_radio)) {
    const std::vector<SDF::Obj*> widgets = PDF::GetWidgets(field);
    state = widgets.empty() ? std::string("Yes") : PDF::GetOnStateName(widgets.front());
  } else if (on) {
    state = "Yes";
  }
  return SetFieldValueFromText(field, state, kDirect);
}

KeystrokeResult RunKeystrokeScript(SDF::Obj* action, const KeystrokeEvent& event, bool will_commit) {
  SDF::SDFDoc* sdf = action ? action->GetDoc() : nullptr;
  if (!sdf)
    throw Common::Exception("action", __LINE__, kSource, "RunKeystrokeScript", "the action belongs to no document");
  PDF::PDFDoc doc(sdf);
  return GetJSContext(doc).RunKeystrokeScript(event, will_commit);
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
  } else if (auto& scripts = static_cast<DocumentScripts&>(*state.scripts); scripts.m_reload_needed.exchange(false)) {
    scripts.ReloadDocumentInformation(doc);
  }
  return static_cast<DocumentScripts&>(*state.scripts);
}

}  // namespace JS
}  // namespace zel
