/*
 * Compares actions of an existing and an imported annotation, resolves go-to destinations and
 * writes a field's scripts out. The small tests for text, file names, flags and booleans feed
 * FieldListsAgree, and the hide, reset and submit comparisons are built from these. Arguments pass
 * through UsableResolved first, so the type checks look at the resolved object and a null means
 * nothing usable was there. GetGoToDestination serves both the view calculation and the link
 * repair, and GetJavaScriptText supplies the text that WriteFieldActions emits. No state is kept
 * between calls, but FixLinkDestinationPage edits the annotation's destination in place.
 */
#include "PDF/Forms/MergeActions.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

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

UInt32 FlagsWord(Obj* action) { return RoundedNumber(UsableEntry(action, "Flags")); }

}  // namespace

bool IsTriggerInapplicable(Obj* dict, const char* trigger) {
  const bool field_trigger = !std::strcmp(trigger, "C") || !std::strcmp(trigger, "K") || !std::strcmp(trigger, "V") ||
                             !std::strcmp(trigger, "F");
  return field_trigger ? !UsableEntry(dict, "T") : !UsableEntry(dict, "Subtype");
}

UString FieldNameOf(Obj* obj) {
  obj = UsableResolved(obj);
  if (!obj) return UString();
  if (obj->IsString()) return StringToUString(obj);
  if (obj->IsDict()) {
    Field f(obj);
    if (f.IsValid()) return f.GetFullName();
  }
  return UString();
}

bool StringsAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  // Anything but a pair of strings, a missing side included, is left to the deep comparison.
  if (!a || !b || !a->IsString() || !b->IsString()) return MergeDeepEqual(a, b);
  UString ta, tb;
  a->GetAsPDFText(ta);
  b->GetAsPDFText(tb);
  if (ta.Compare(tb) == 0) return true;
  // The escaped forms are built only when the plain texts differ, so the usual equal pair costs
  // one comparison.
  return ComparableEscapedText(ta) == ComparableEscapedText(tb);
}

bool FileNamesAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  if (a && b) return StringsAgree(a, b);
  if (!a && !b) return true;
  return IsEmptyValue(a ? a : b);
}

bool FlagsAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  if (a && b) return MergeDeepEqual(a, b);
  Obj* one = a ? a : b;
  if (!one) return true;
  // An absent entry counts as 0: a lone 0 or 0.9 truncates to 0 and agrees, while a lone 1 or a
  // value that is no number differs.
  return one->IsNumber() && std::trunc(one->GetNumber()) == 0;
}

bool BooleansAgree(Obj* a, Obj* b) { return MergeDeepEqual(UsableResolved(a), UsableResolved(b)); }

// The sides are not interchangeable. Existing entries may be strings or field dictionaries and are
// compared by full name, whereas imported entries are read as text.
bool FieldListsAgree(Obj* e, Obj* i) {
  e = UsableResolved(e);
  i = UsableResolved(i);
  if (e && i && i->IsArray() && i->Size() > 0) {
    if (e->IsArray()) {
      // The imported list must cover the existing one: a shorter list differs.
      for (UInt32 k = 0; k < e->Size(); ++k) {
        // Extra imported names are not looked at: existing [A, B] agrees with imported [A, B, C]
        // but differs from imported [A].
        if (k >= i->Size()) return false;
        if (XmlEscapeUString(FieldNameOf(e->GetAt(k))) != StringToEscapedText(i->GetAt(k))) return false;
      }
      return true;
    }
    // A single existing target, string or field, is compared with the first imported name alone.
    if (e->IsString()) return StringsAgree(e, i->GetAt(0));
    if (e->IsDict()) {
      Obj* node = e;
      return StringsAgree(FindInheritableAttribute(node, "T"), i->GetAt(0));
    }
    return false;
  }
  // Reached when the imported side is missing, empty or no array: an existing list then agrees
  // only if it is itself an empty value.
  if (e) return IsEmptyValue(e);
  return !i;
}

bool ResetFormActionsAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  if (!a || !b) return !a && !b;
  // Only the lowest bit counts here: flags 3 and 1 agree, 2 and 1 differ. Submit actions compare
  // the whole entry instead.
  if ((FlagsWord(a) & 1) != (FlagsWord(b) & 1)) return false;
  return FieldListsAgree(UsableEntry(a, "Fields"), UsableEntry(b, "Fields"));
}

bool SubmitFormActionsAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  if (!a || !b) return !a && !b;
  Obj* fa = UsableEntry(a, "F");
  Obj* fb = UsableEntry(b, "F");
  bool file_agrees;
  if (!fb) return false;
  if (!fa || !fb->IsDict()) {
    if (!fb->IsDict()) SDF::Obj::IllegalFunctionException(fb, "FindObj");
    // With no F in a, the actions can still agree, provided the file named inside b's F is an
    // empty value.
    Obj* inner = UsableEntry(fb, "F");
    if (!inner) return false;
    file_agrees = IsEmptyValue(inner);
  } else if (fa->IsDict()) {
    Obj* x = UsableEntry(fa, "F");
    Obj* y = UsableEntry(fb, "F");
    file_agrees = x && y && FileNamesAgree(x, y);
  } else if (fa->IsString()) {
    Obj* y = UsableEntry(fb, "F");
    file_agrees = y && FileNamesAgree(fa, y);
  } else {
    file_agrees = true;
  }
  if (!file_agrees || !FlagsAgree(UsableEntry(a, "Flags"), UsableEntry(b, "Flags"))) return false;
  return FieldListsAgree(UsableEntry(a, "Fields"), UsableEntry(b, "Fields"));
}

bool HideActionsAgree(Obj* a, Obj* b) {
  a = UsableResolved(a);
  b = UsableResolved(b);
  if (!a || !b) return !a && !b;
  if (!FieldListsAgree(UsableEntry(a, "T"), UsableEntry(b, "T"))) return false;
  Obj* ha = UsableEntry(a, "H");
  Obj* hb = UsableEntry(b, "H");
  if (ha && hb) return BooleansAgree(ha, hb);
  Obj* one = ha ? ha : hb;
  if (!one) return true;
  // A missing H stands for true, the PDF default, so a lone H agrees only when it is true.
  return one->IsBool() && one->GetBool();
}

Obj* GetGoToDestination(SDF::SDFDoc* doc, Obj* action) {
  action = UsableResolved(action);
  if (!action) return nullptr;
  // An object that is no dictionary is taken as the destination itself and returned without a name
  // lookup.
  if (!action->IsDict()) return action;
  const Int32 type = IMPL_ZEL_ActionGetType(Action(action));
  if (type != 0 && type != 1 && type != 2) return nullptr;
  Obj* d = UsableEntry(action, "D");
  if (!d) return nullptr;
  // Without a document a named destination comes back unresolved, as the raw D entry.
  return doc ? ResolveNamedDestination(doc, d) : d;
}

void GetGoToView(SDF::SDFDoc* doc, Obj* action, const Page& page, double& left, double& top, double& right,
                 double& bottom, double& zoom) {
  // The mapping comes before every early return, so the caller gets page-space values even when no
  // destination is usable.
  page.ViewToPageSpace(left, top, right, bottom);
  Obj* dest = GetGoToDestination(doc, action);
  if (!dest || !IMPL_ZEL_DestinationIsValid(dest)) return;
  Obj* arr = UsableResolved(IMPL_ZEL_DestinationGetExplicitDestObj(Destination(dest)));
  if (!arr || !arr->IsArray() || arr->Size() < 2) return;
  Obj* fit = UsableResolved(arr->GetAt(1));
  if (!fit || !fit->IsName()) return;
  // A null, missing or non-finite entry leaves v alone. For [page /XYZ 50 null 2], left becomes
  // 50, top keeps its mapped value and zoom becomes 2.
  auto read = [arr](UInt32 i, double& v) {
    Obj* n = i < arr->Size() ? UsableResolved(arr->GetAt(i)) : nullptr;
    if (n && n->IsNumber() && std::isfinite(n->GetNumber())) v = n->GetNumber();
  };
  const std::string type = fit->GetName();
  if (type == "XYZ") {
    read(2, left);
    read(3, top);
    // Cleared first because read keeps the old value when the entry is absent; the other fit types
    // leave the caller's zoom untouched.
    zoom = 0;
    read(4, zoom);
  } else if (type == "FitH" || type == "FitBH") {
    read(2, top);
  } else if (type == "FitV" || type == "FitBV") {
    read(2, left);
  } else if (type == "FitR") {
    read(2, left);
    read(3, bottom);
    read(4, right);
    read(5, top);
  }
}

void FixLinkDestinationPage(SDF::SDFDoc& doc, Obj* annot) {
  annot = UsableResolved(annot);
  Obj* subtype = UsableEntry(annot, "Subtype");
  if (!subtype || !subtype->IsName() || std::strcmp(subtype->GetName(), "Link") != 0) return;
  Obj* action = UsableEntry(annot, "A");
  if (!action || !action->IsDict() || IMPL_ZEL_ActionGetType(Action(action)) != 0) return;
  Obj* dest = GetGoToDestination(&doc, action);
  if (!dest || !IMPL_ZEL_DestinationIsValid(dest)) return;
  Obj* arr = UsableResolved(IMPL_ZEL_DestinationGetExplicitDestObj(Destination(dest)));
  if (!arr || !arr->IsArray() || arr->Size() == 0) return;
  Obj* first = UsableResolved(arr->GetAt(0));
  // A destination that already refers to a page object has no number here and stays as it is.
  if (!first || !first->IsNumber()) return;
  const double n = first->GetNumber();
  PDFDoc pdf(&doc);
  // Written as a negation so that NaN is rejected too. The range check must precede the cast
  // below, which is undefined for values an Int32 cannot hold.
  if (!(n >= 0) || n >= pdf.GetPageCount()) return;
  // The stored index counts from 0 and GetPage from 1: index 0 gives page 1, and in a three-page
  // document 2 is the last index accepted.
  Page page = pdf.GetPage(static_cast<Int32>(n) + 1);
  if (!page.IsValid()) return;
  Destination d(arr);
  d.SetPage(page);
}

UString GetJavaScriptText(Obj* js) {
  js = UsableResolved(js);
  if (!js) return UString();
  if (js->IsString()) return StringToUString(js);
  if (!js->IsStream()) return UString();
  Filters::Filter::Ptr f = js->GetDecodedStream();
  if (!f) return UString();
  Filters::FilterReader r(*f);
  std::string bytes;
  char buf[4096];
  // The size is tested before each read, so after short reads the last block can overshoot the cap
  // by up to 4095 bytes; the resize below trims that.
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
  // The chains are fetched before anything is written, so a field without such actions produces no
  // "actions" object at all. Output follows the table's order: C, V, K, F.
  Obj* actions[4];
  bool any = false;
  for (int t = 0; t < 4; ++t) {
    actions[t] = UsableResolved(field.GetTriggerAction(kTriggers[t].id));
    any = any || actions[t];
  }
  if (!any) return;
  out.StartObject("actions");
  for (int t = 0; t < 4; ++t) {
    if (!actions[t]) continue;
    out.StartArray(kTriggers[t].key);
    std::set<const Obj*> seen;
    // The set holds the dictionaries already visited by address, so a chain A, B, A writes A and B
    // once and ends instead of looping forever.
    for (Obj* a = actions[t]; a && seen.insert(a).second; a = UsableEntry(a, "Next")) {
      if (!a->IsDict()) break;
      Obj* s = UsableEntry(a, "S");
      // Other action types are passed over but their Next is still followed; a chain without
      // scripts leaves an empty array under its key.
      if (s && s->IsName() && std::strcmp(s->GetName(), "JavaScript") == 0) {
        const std::string text = GetJavaScriptText(UsableEntry(a, "JS")).ConvertToUtf8();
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
