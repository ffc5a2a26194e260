#include "PDF/Forms/MergeActions.h"

#include <cmath>
#include <cstring>
#include <set>

#include "Common/KeyValueSerializerBase.h"
#include "Common/XMLUtils.h"
#include "Filters/FilterReader.h"
#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/Field.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

Obj* Usable(Obj* obj) {
  if (!IsUsableObj(obj)) return nullptr;
  obj = obj->Resolve();
  return IsUsableObj(obj) && !obj->IsNull() ? obj : nullptr;
}

Obj* Entry(Obj* dict, const char* key) {
  dict = Usable(dict);
  if (!dict || !dict->IsDict()) return nullptr;
  return Usable(dict->FindObj(key));
}

double NumberOr(Obj* obj, double fallback) {
  obj = Usable(obj);
  return obj && obj->IsNumber() ? obj->GetNumber() : fallback;
}

Int32 FlagsWord(Obj* action) { return static_cast<Int32>(std::lround(NumberOr(Entry(action, "Flags"), 0))); }

}  // namespace

bool IsTriggerInapplicable(Obj* dict, const char* trigger) {
  const bool field_trigger = !std::strcmp(trigger, "C") || !std::strcmp(trigger, "K") ||
                             !std::strcmp(trigger, "V") || !std::strcmp(trigger, "F");
  return field_trigger ? !Entry(dict, "T") : !Entry(dict, "Subtype");
}

UString FieldNameOf(Obj* obj) {
  obj = Usable(obj);
  if (!obj) return UString();
  if (obj->IsString()) return StringToUString(obj);
  if (obj->IsDict()) {
    Field f(obj);
    if (f.IsValid()) return f.GetFullName();
  }
  return UString();
}

bool StringsAgree(Obj* a, Obj* b) { return TextObjectsEqual(a, b); }

bool FileNamesAgree(Obj* a, Obj* b) { return TextObjectsEqual(a, b); }

bool FlagsAgree(Obj* a, Obj* b) {
  a = Usable(a);
  b = Usable(b);
  if (a && b) return MergeDeepEqual(a, b);
  Obj* one = a ? a : b;
  if (!one) return true;
  return one->IsNumber() && std::trunc(one->GetNumber()) == 0;
}

bool BooleansAgree(Obj* a, Obj* b) { return MergeDeepEqual(Usable(a), Usable(b)); }

bool FieldListsAgree(Obj* e, Obj* i) {
  e = Usable(e);
  i = Usable(i);
  if (e && i && i->IsArray() && i->Size() > 0) {
    if (e->IsArray()) {
      // The imported list must cover the existing one: a shorter list differs.
      for (UInt32 k = 0; k < e->Size(); ++k) {
        if (k >= i->Size()) return false;
        if (XmlEscapeUString(FieldNameOf(e->GetAt(k))) != StringToEscapedText(i->GetAt(k))) return false;
      }
      return true;
    }
    if (e->IsString()) return StringsAgree(e, i->GetAt(0));
    if (e->IsDict()) {
      Obj* node = e;
      return StringsAgree(FindInheritableAttribute(node, "T"), i->GetAt(0));
    }
    return false;
  }
  if (e) return IsEmptyValue(e);
  return !i;
}

bool ResetFormActionsAgree(Obj* a, Obj* b) {
  a = Usable(a);
  b = Usable(b);
  if (!a || !b) return !a && !b;
  if ((FlagsWord(a) & 1) != (FlagsWord(b) & 1)) return false;
  return FieldListsAgree(Entry(a, "Fields"), Entry(b, "Fields"));
}

bool SubmitFormActionsAgree(Obj* a, Obj* b) {
  a = Usable(a);
  b = Usable(b);
  if (!a || !b) return !a && !b;
  Obj* fa = Entry(a, "F");
  Obj* fb = Entry(b, "F");
  bool file_agrees;
  if (!fb) return false;
  if (!fa || !fb->IsDict()) {
    if (!fb->IsDict()) SDF::Obj::IllegalFunctionException(fb, "FindObj");
    Obj* inner = Entry(fb, "F");
    if (!inner) return false;
    file_agrees = IsEmptyValue(inner);
  } else if (fa->IsDict()) {
    Obj* x = Entry(fa, "F");
    Obj* y = Entry(fb, "F");
    file_agrees = x && y && FileNamesAgree(x, y);
  } else if (fa->IsString()) {
    Obj* y = Entry(fb, "F");
    file_agrees = y && FileNamesAgree(fa, y);
  } else {
    file_agrees = true;
  }
  if (!file_agrees || !FlagsAgree(Entry(a, "Flags"), Entry(b, "Flags"))) return false;
  return FieldListsAgree(Entry(a, "Fields"), Entry(b, "Fields"));
}

bool HideActionsAgree(Obj* a, Obj* b) {
  a = Usable(a);
  b = Usable(b);
  if (!a || !b) return !a && !b;
  if (!FieldListsAgree(Entry(a, "T"), Entry(b, "T"))) return false;
  Obj* ha = Entry(a, "H");
  Obj* hb = Entry(b, "H");
  if (ha && hb) return BooleansAgree(ha, hb);
  Obj* one = ha ? ha : hb;
  if (!one) return true;
  return one->IsBool() && one->GetBool();
}

Obj* GetGoToDestination(SDF::SDFDoc* doc, Obj* action) {
  action = Usable(action);
  if (!action) return nullptr;
  if (!action->IsDict()) return action;
  const Int32 type = IMPL_ZEL_ActionGetType(Action(action));
  if (type != 0 && type != 1 && type != 2) return nullptr;
  Obj* d = Entry(action, "D");
  if (!d) return nullptr;
  return doc ? ResolveDestination(doc, d) : d;
}

void FixLinkDestinationPage(SDF::SDFDoc& doc, Obj* annot) {
  annot = Usable(annot);
  Obj* subtype = Entry(annot, "Subtype");
  if (!subtype || !subtype->IsName() || std::strcmp(subtype->GetName(), "Link") != 0) return;
  Obj* action = Entry(annot, "A");
  if (!action || !action->IsDict() || IMPL_ZEL_ActionGetType(Action(action)) != 0) return;
  Obj* dest = GetGoToDestination(&doc, action);
  if (!dest || !IMPL_ZEL_DestinationIsValid(dest)) return;
  Obj* arr = Usable(IMPL_ZEL_DestinationGetExplicitDestObj(Destination(dest)));
  if (!arr || !arr->IsArray() || arr->Size() == 0) return;
  Obj* first = Usable(arr->GetAt(0));
  if (!first || !first->IsNumber()) return;
  const double n = first->GetNumber();
  PDFDoc pdf(&doc);
  if (!(n >= 0) || n >= pdf.GetPageCount()) return;
  Page page = pdf.GetPage(static_cast<Int32>(n) + 1);
  if (!page.IsValid()) return;
  Destination d(arr);
  d.SetPage(page);
}

UString GetJavaScriptText(Obj* js) {
  js = Usable(js);
  if (!js) return UString();
  if (js->IsString()) return StringToUString(js);
  if (!js->IsStream()) return UString();
  Filters::Filter::Ptr f = js->GetDecodedStream();
  if (!f) return UString();
  Filters::FilterReader r(*f);
  std::string bytes;
  char buf[4096];
  for (std::size_t n; bytes.size() < kMaxScriptBytes && (n = r.Read(buf, sizeof buf)) > 0;) bytes.append(buf, n);
  if (bytes.size() > kMaxScriptBytes) bytes.resize(kMaxScriptBytes);
  // A stream holds PDF text: UTF-16 with its mark, else the document encoding.
  SDF::Str s(reinterpret_cast<const Byte*>(bytes.data()), static_cast<UInt32>(bytes.size()));
  UString out;
  s.GetAsPDFText(out);
  return out;
}

void WriteFieldActions(Common::KeyValueSerializerBase& out, const Field& field) {
  struct Trigger {
    Int32 id;
    const char* key;
  };
  static const Trigger kTriggers[] = {{16, "C"}, {15, "V"}, {13, "K"}, {14, "F"}};
  Obj* actions[4];
  bool any = false;
  for (int t = 0; t < 4; ++t) {
    actions[t] = Usable(field.GetTriggerAction(kTriggers[t].id));
    any = any || actions[t];
  }
  if (!any) return;
  out.StartObject("actions");
  for (int t = 0; t < 4; ++t) {
    if (!actions[t]) continue;
    out.StartArray(kTriggers[t].key);
    std::set<const Obj*> seen;
    for (Obj* a = actions[t]; a && seen.insert(a).second; a = Entry(a, "Next")) {
      if (!a->IsDict()) break;
      Obj* s = Entry(a, "S");
      if (s && s->IsName() && std::strcmp(s->GetName(), "JavaScript") == 0) {
        const std::string text = GetJavaScriptText(Entry(a, "JS")).ConvertToUtf8();
        out.StartObject("");
        out.PutText("name", "JavaScript");
        out.PutText("javascript", text);
        out.EndObject();
      }
    }
    out.EndArray();
  }
  out.EndObject();
}

}  // namespace PDF
}  // namespace zel
