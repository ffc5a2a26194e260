#include "PDF/Forms/WidgetStates.h"

#include <cctype>
#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldAppearances.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return IsUsableObj(v) && !v->IsNull() ? v : nullptr;
}
Obj* DictEntry(Obj* dict, const char* key) {
  Obj* v = Entry(dict, key);
  return v && v->IsDict() ? v : nullptr;
}

// The AP N dictionary of a widget, or null.
Obj* NormalStates(Obj* widget) { return DictEntry(DictEntry(widget, "AP"), "N"); }

bool SetAppearanceStatesAt(Obj* node, const char* name, std::set<const Obj*>& seen, UInt32 depth) {
  if (!IsUsableObj(node) || !node->IsDict() || depth > kMaxFieldTreeDepth || !seen.insert(node->Resolve()).second)
    return false;
  if (Obj* kids = Entry(node, "Kids"); kids && kids->IsArray()) {
    node->Erase("AS");
    bool changed = false;
    for (UInt32 i = 0; i < kids->Size(); ++i) changed |= SetAppearanceStatesAt(kids->GetAt(i), name, seen, depth + 1);
    return changed;
  }
  const std::string on = GetOnStateName(node);
  Obj* as = Entry(node, "AS");
  if (as && as->IsName()) {
    if (on == name) {
      if (std::strcmp(as->GetName(), name) == 0) return false;
      node->PutNew<SDF::Name>("AS", name);
      return true;
    }
    if (std::strcmp(as->GetName(), "Off") == 0) return false;
    node->PutNew<SDF::Name>("AS", "Off");
    return true;
  }
  node->PutNew<SDF::Name>("AS", on == name ? name : "Off");
  return true;
}

}  // namespace

std::string GetOnStateName(Obj* widget) {
  Obj* n = NormalStates(widget);
  if (n) {
    for (auto it = n->DictBegin(); it != n->DictEnd(); ++it) {
      const char* key = it->first->GetName();
      if (IsOffName(key)) continue;
      Obj* v = it->second;
      if (IsUsableObj(v) && v->IsStream()) return key;
    }
  }
  return "Yes";
}

bool IsOffName(const char* name) noexcept {
  return name && std::strlen(name) == 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'O' &&
         std::toupper(static_cast<unsigned char>(name[1])) == 'F' &&
         std::toupper(static_cast<unsigned char>(name[2])) == 'F';
}

bool SetAppearanceStates(Obj* node, const char* name) {
  std::set<const Obj*> seen;
  return SetAppearanceStatesAt(node, name, seen, 0);
}

void SyncAppearanceState(Obj* widget, Obj* target) {
  if (!IsUsableObj(widget) || !widget->IsDict()) return;
  if (target && target->GetDoc() != widget->GetDoc()) return;
  Obj* value = Field(widget).GetValue();
  Obj* as = Entry(widget, "AS");
  if (as && as->IsName()) {
    if (IsOffName(as->GetName())) return;
    Obj* n = NormalStates(widget);
    if (n && n->FindObj(as->GetName())) return;
    if (!value) return;
  } else if (!value || !(value->IsName() || value->IsString())) {
    widget->PutNew<SDF::Name>("AS", "Off");
    return;
  }
  if (value->IsString()) {
    const std::string bytes(reinterpret_cast<const char*>(value->GetBuffer()), value->Size());
    widget->PutNew<SDF::Name>("AS", bytes.c_str());
  } else if (value->IsName()) {
    const std::string on = GetOnStateName(widget);
    widget->PutNew<SDF::Name>("AS", on == value->GetName() ? value->GetName() : "Off");
  }
}

void SetOnStateName(Obj* widget, const char* name) {
  if (!IsUsableObj(widget) || !widget->IsDict()) return;
  const UString text = Field(widget).GetValueAsString();
  if (!text.Empty() && text.ConvertToUtf8() == name) widget->PutNew<SDF::Name>("AS", name);
  Obj* n = NormalStates(widget);
  const std::string on = GetOnStateName(widget);
  if (n && n->FindObj(on.c_str()) && on != name) n->Rename(on.c_str(), name);
}

std::optional<std::string> GetAppearanceStateName(Obj* annot) {
  Field f(annot);
  if (f.IsValid() && f.GetType() == Field::e_check) {
    if (Obj* pending = f.GetPendingXFAValue()) {
      const std::string on = GetOnStateName(annot);
      UString text;
      if (pending->IsString()) pending->GetAsPDFText(text);
      return text.ConvertToUtf8() == on ? on : std::string("Off");
    }
  }
  Obj* as = Entry(annot, "AS");
  if (!as || !as->IsName()) return std::nullopt;
  return std::string(as->GetName());
}

SDF::Obj* GetWidgetAppearance(Obj* annot) {
  Obj* n = Entry(DictEntry(annot, "AP"), "N");
  if (!n) return nullptr;
  if (n->IsStream()) return n;
  if (!n->IsDict()) return nullptr;
  const std::optional<std::string> state = GetAppearanceStateName(annot);
  if (!state) return Annot(annot).GetAppearance(Annot::e_normal);
  Obj* s = Entry(n, state->c_str());
  return s && s->IsStream() ? s : nullptr;
}

std::string StripFontOperators(std::string da) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
  size_t from = 0;
  while (true) {
    const size_t tf = da.find(" Tf", from);
    if (tf == std::string::npos) break;
    if (tf + 3 < da.size() && !space(da[tf + 3])) break;
    const size_t slash = da.rfind('/', tf);
    if (slash == std::string::npos) break;
    da.erase(slash, tf + 3 - slash);
    from = slash;
  }
  if (!da.empty()) {
    if (!space(da.back())) da.push_back(' ');
    if (!space(da.front())) da.insert(da.begin(), ' ');
  }
  return da;
}

namespace Forms {

void Widget::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid()) return;
  Field field(mp_obj);
  if (!field.IsValid()) return;
  const Field::Type type = field.GetType();
  if (type == Field::e_button) GeneratePushButtonAppearance(*this, ctx);
  if (type == Field::e_check || type == Field::e_radio) GenerateCheckAppearance(*this, ctx);
  DispatchFieldRefresh(field, ctx);
}

void DispatchFieldRefresh(const Field& field, RefreshContext& ctx) {
  SDF::SDFDoc* doc = ctx.m_target ? ctx.m_target->GetDoc() : field.GetSDFObj()->GetDoc();
  if (doc)
    if (Obj* form = GetAcroFormOf(*doc)) form->Erase("XFA");
  switch (field.GetType()) {
    case Field::e_text: RefreshTextFieldAppearance(field, ctx, 0); break;
    case Field::e_choice: RefreshTextFieldAppearance(field, ctx, 1); break;
    case Field::e_check:
    case Field::e_radio: SyncAppearanceState(field.GetSDFObj(), ctx.m_target); break;
    default: break;
  }
}

}  // namespace Forms
}  // namespace PDF
}  // namespace zel
