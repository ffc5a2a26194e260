/*
 * Decides whether an incoming action, `b`, agrees with the existing one, `a`. The link and widget
 * comparisons choose which entries face each other and hand them to CompareActions, which walks
 * both Next chains and compares each pair by the rule of its type. The sides are not
 * interchangeable: unsupported actions are passed over in `a` but not in `b`. Destinations are
 * reduced to explicit arrays first, then compared by page and view.
 */
#include "PDF/Forms/ActionCompare.h"

#include <cmath>
#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/Field.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

// Anything that is not a dictionary gives 0, so a bare destination array or name is handled as
// type 0, like an action that leads to a destination.
Int32 TypeOf(Obj* a) {
  a = UsableResolved(a);
  if (!a || !a->IsDict()) return 0;
  return IMPL_ZEL_ActionGetType(Action(a));
}

// 1-based page of an explicit destination: a number n gives n + 1.
Int32 PageNumberOf(SDF::SDFDoc* doc, Obj* dest) {
  dest = UsableResolved(dest);
  if (!dest || !dest->IsArray() || dest->Size() == 0) return -1;
  Obj* first = dest->GetAt(0);
  if (!IsUsableObj(first)) return -1;
  // A reference to a freed object names no page, so it gives -1 like any other unusable target.
  if (first->IsIndirect() && first->IsFree()) return -1;
  Obj* r = UsableResolved(first);
  if (!r) return -1;
  if (r->IsNumber()) return static_cast<Int32>(r->GetNumber()) + 1;
  if (r->IsDict() && doc) return PDFDoc(doc).GetPageNumber(r);
  return -1;
}

// Reduces an action, a dictionary with "D", a named destination or an array to the explicit array,
// or null.
Obj* ExplicitOf(SDF::SDFDoc* doc, Obj* d) {
  d = UsableResolved(d);
  if (!d) return nullptr;
  if (d->IsDict()) {
    const Int32 t = TypeOf(d);
    // Types 0, 1 and 2 take "D" even when it is missing, which ends in null; another dictionary
    // without "D" goes on unchanged.
    if (t == 0 || t == 1 || t == 2 || UsableEntry(d, "D")) d = UsableEntry(d, "D");
  }
  if (!d) return nullptr;
  Obj* r = doc ? ResolveNamedDestination(doc, d) : d;
  r = UsableResolved(r);
  // A name may lead to a dictionary that holds the array under "D".
  if (r && r->IsDict()) r = UsableEntry(r, "D");
  return r && r->IsArray() ? r : nullptr;
}

bool CompareDestinations(SDF::SDFDoc* doc, Obj* resolved, Obj* incoming) {
  const Int32 p = PageNumberOf(doc, resolved);
  Obj* d = ExplicitOf(doc, incoming);
  const Int32 q = PageNumberOf(doc, d);
  if (p != q) return false;
  // Equal page numbers are enough when no view can be read; two destinations without a page, both
  // -1, agree here too.
  if (p < 1 || !doc || !d) return true;
  PDFDoc pdf(doc);
  if (p > pdf.GetPageCount()) return true;
  const Page page = pdf.GetPage(p);
  if (!page.IsValid()) return true;
  // Both views are read against the existing destination's page, so what a
  // fit type leaves open is the same on both sides.
  double a[5] = {0, 0, 0, 0, 0}, b[5] = {0, 0, 0, 0, 0};
  GetGoToView(doc, resolved, page, a[0], a[1], a[2], a[3], a[4]);
  GetGoToView(doc, d, page, b[0], b[1], b[2], b[3], b[4]);
  // Differences under 0.006 count as rounding: 100.004 agrees with 100, 100.01 does not. The
  // negated test also makes a NaN disagree.
  for (int i = 0; i < 5; ++i)
    if (!(std::fabs(a[i] - b[i]) < 0.006)) return false;
  return true;
}

// Both present: by text (the rule of file names) or deeply; one present:
// an empty value.
bool EmptyOrAbsentAgree(Obj* x, Obj* y, bool text) {
  if (text) return FileNamesAgree(x, y);
  if (x && y) return MergeDeepEqual(x, y);
  Obj* one = x ? x : y;
  return !one || IsEmptyValue(one);
}

// Compares nested targets level by level through "T"; the depth limit ends a nest that refers back
// to itself.
bool TargetsAgree(Obj* ta, Obj* tb, int depth) {
  ta = UsableResolved(ta);
  tb = UsableResolved(tb);
  if (!ta || !tb) return !ta && !tb;
  if (depth > kMaxActionChain) return false;
  Obj* ra = UsableEntry(ta, "R");
  Obj* rb = UsableEntry(tb, "R");
  if (!ra || !rb ? (ra || rb) : !MergeDeepEqual(ra, rb)) return false;
  if (!EmptyOrAbsentAgree(UsableEntry(ta, "N"), UsableEntry(tb, "N"), true)) return false;
  for (const char* key : {"P", "A"}) {
    Obj* x = UsableEntry(ta, key);
    Obj* y = UsableEntry(tb, key);
    if (!x) {
      if (y) return false;
      continue;
    }
    // A string may face a missing entry if it is empty; any other kind needs a deeply equal
    // partner.
    if (x->IsString() ? !EmptyOrAbsentAgree(x, y, true) : (!y || !MergeDeepEqual(x, y))) return false;
  }
  return TargetsAgree(UsableEntry(ta, "T"), UsableEntry(tb, "T"), depth + 1);
}

// Compares destination, file and NewWindow in turn; the first mismatch decides.
bool GoToRAgree(SDF::SDFDoc* doc, Obj* a, Obj* b) {
  Obj* da = UsableEntry(a, "D");
  Obj* db = UsableEntry(b, "D");
  // A name or string facing a name is compared as text, without looking either up in this
  // document.
  if (da && db && (da->IsName() || da->IsString()) && db->IsName()) {
    if (ObjectToEscapedText(da) != db->GetName()) return false;
  } else {
    Obj* ra = ExplicitOf(doc, a);
    // If `a` yields no valid explicit destination, the "D" entries do not decide the result.
    if (ra && IMPL_ZEL_DestinationIsValid(ra)) {
      if (!db) return false;
      if (!CompareDestinations(doc, ra, db)) return false;
    }
  }
  Obj* fa = UsableEntry(a, "F");
  Obj* fb = UsableEntry(b, "F");
  Obj* f = fb && fb->IsDict() ? UsableEntry(fb, "F") : nullptr;
  if (fa && f) {
    if (fa->IsString() && !StringsAgree(fa, f)) return false;
    if (fa->IsDict() && UsableEntry(fa, "F") && !MergeDeepEqual(UsableEntry(fa, "F"), f)) return false;
  }
  Obj* na = UsableEntry(a, "NewWindow");
  Obj* nb = UsableEntry(b, "NewWindow");
  // An absent NewWindow is not the same as false: one side with the entry and one without
  // disagree.
  return na && nb ? MergeDeepEqual(na, nb) : (!na && !nb);
}

bool JavaScriptsAgree(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "JS");
  Obj* y = UsableEntry(b, "JS");
  if (!y) return !x;
  if (x && x->IsString() && y->IsString()) return StringsAgree(x, y);
  // Script text held in a stream and in a string goes through the same escaping before the
  // comparison.
  if (x && x->IsStream() && y->IsString())
    return ComparableEscapedText(GetJavaScriptText(x)) == ComparableEscapedText(StringToUString(y));
  return UsableEntry(a, "JavaScript") || IsEmptyValue(y);
}

bool CompareByType(SDF::SDFDoc* doc, Int32 type, Obj* a, Obj* b) {
  switch (type) {
    case 0: {
      Obj* ra = ExplicitOf(doc, a);
      Obj* db = UsableEntry(b, "D");
      // The incoming side may be a bare destination instead of an action; it then stands for its
      // own "D".
      if (!UsableResolved(b) || !UsableResolved(b)->IsDict()) db = b;
      if (!ra || !db) return !ra && !db;
      return CompareDestinations(doc, ra, db);
    }
    case 1: return GoToRAgree(doc, a, b);
    case 2: return GoToRAgree(doc, a, b) && TargetsAgree(UsableEntry(a, "T"), UsableEntry(b, "T"), 0);
    case 5: return EmptyOrAbsentAgree(UsableEntry(a, "URI"), UsableEntry(b, "URI"), true);
    case 8: return HideActionsAgree(a, b);
    case 9: return EmptyOrAbsentAgree(UsableEntry(a, "N"), UsableEntry(b, "N"), false);
    case 10: return SubmitFormActionsAgree(a, b);
    case 11: return ResetFormActionsAgree(a, b);
    case 13: return JavaScriptsAgree(a, b);
    // CompareActions passes over types without a case here before it calls this.
    default: return true;
  }
}

SDF::SDFDoc* DocOf(Obj* obj) { return IsUsableObj(obj) ? obj->GetDoc() : nullptr; }

}  // namespace

bool IsUnsupportedActionType(SDF::SDFDoc* doc, Obj* a) {
  a = UsableResolved(a);
  if (!a) return true;
  switch (TypeOf(a)) {
    case 0:
      try {
        Obj* arr = ExplicitOf(doc, a);
        // A destination that cannot be resolved at all still counts as supported; only a non-empty
        // array without a page does not.
        return arr && arr->Size() > 0 && PageNumberOf(doc, arr) < 1;
      } catch (const Common::Exception& e) {
        Common::OnSoftAssertion("false", __LINE__, "PDF/PDFDocFDF", "IsUnsupportedActionType", e.GetMessage());
        // A destination that throws is reported and passed over, so the walk can go on to the next
        // action.
        return true;
      }
    case 1:
    case 2: {
      Obj* d = UsableEntry(a, "D");
      // A named remote destination is accepted without a lookup.
      if (d && (d->IsString() || d->IsName())) return false;
      Obj* r = ExplicitOf(doc, a);
      // The page must be at least 1: the number 0 gives page 1 and passes, -1 gives 0 and does
      // not.
      return !(r && IMPL_ZEL_DestinationIsValid(r) && PageNumberOf(doc, r) >= 1);
    }
    case 5: return !UsableEntry(a, "URI");
    case 8:
    case 9:
    case 10:
    case 11:
    case 13: return false;
    default: return true;
  }
}

// `b` waits while unsupported actions of `a` are skipped: with an unsupported action then a URI in
// `a`, the URI meets the first action of `b`.
bool CompareActions(SDF::SDFDoc* doc, Obj* a, Obj* b, bool follow_next) {
  // Holds nodes of `a` alone; a loop in `b` is bounded by the step limit.
  std::set<const Obj*> seen;
  a = UsableResolved(a);
  b = UsableResolved(b);
  bool in_step = false;  // the last move advanced both chains
  for (int step = 0; step <= kMaxActionChain; ++step) {
    if (!a) return !b;
    // A chain that comes back ends the walk: after pairs that agreed it
    // agrees, after passing over unsupported actions only an empty side.
    if (!seen.insert(a).second) return in_step || !b;
    if (IsUnsupportedActionType(doc, a)) {
      // A bare destination has no Next, so the chain ends here.
      if (!a->IsDict()) return !b;
      a = UsableEntry(a, "Next");
      in_step = false;
      continue;
    }
    if (!b) return false;
    const Int32 ta = a->IsDict() ? TypeOf(a) : 0;
    const Int32 tb = b->IsDict() ? TypeOf(b) : 0;
    if (ta != tb) return false;
    const bool r = CompareByType(doc, ta, a, b);
    // This pair's result is final when either side has no Next or the caller asked for one pair.
    if (!(a->IsDict() && UsableEntry(a, "Next") && UsableEntry(b, "Next") && follow_next)) return r;
    if (!r) return false;
    a = UsableEntry(a, "Next");
    b = UsableEntry(b, "Next");
    in_step = true;
  }
  return false;
}

// Handles an `a` with "Dest"; an `a` with "A" passes here and is left to CompareLinkAction, which
// in turn passes every "Dest".
bool CompareLinkDest(Obj* a, Obj* b) {
  if (UsableEntry(a, "Dest")) return CompareActions(DocOf(a), UsableEntry(a, "Dest"), UsableEntry(b, "A"), true);
  return !UsableEntry(b, "A") || UsableEntry(a, "A");
}

bool CompareLinkAction(Obj* a, Obj* b) {
  if (UsableEntry(a, "Dest")) return true;
  if (UsableEntry(a, "A")) return CompareActions(DocOf(a), UsableEntry(a, "A"), UsableEntry(b, "A"), true);
  return !UsableEntry(b, "A");
}

namespace {

Obj* Inherited(Obj* widget, const char* key) {
  Obj* node = UsableResolved(widget);
  if (!node) return nullptr;
  return UsableResolved(FindInheritableAttribute(node, key));
}

// A widget with its own "T" is itself the field; otherwise the field is its Parent, which may be
// null.
Obj* FieldNode(Obj* widget) {
  widget = UsableResolved(widget);
  if (!widget) return nullptr;
  if (UsableEntry(widget, "T")) return widget;
  return UsableEntry(widget, "Parent");
}

// Against a null `b` the walk fails at the first supported action, so true means that none was
// met.
bool ChainUnsupported(SDF::SDFDoc* doc, Obj* x) { return CompareActions(doc, x, nullptr, true); }

bool MissingTriggerPasses(SDF::SDFDoc* doc, Obj* a, Obj* b, const char* k, Obj* x) {
  // "U" may be missing from the incoming AA when either side has an "A", because
  // CompareWidgetAction weighs "U" together with "A".
  if (!std::strcmp(k, "U")) return UsableEntry(a, "A") || UsableEntry(b, "A") || ChainUnsupported(doc, x);
  if (IsTriggerInapplicable(a, k)) return true;
  return ChainUnsupported(doc, x);
}

}  // namespace

// When `a` has both "A" and a "U" trigger, the incoming "A" is read as one chain: the actions of
// "A" first, those of "U" after them.
bool CompareWidgetAction(Obj* a, Obj* b) {
  SDF::SDFDoc* doc = DocOf(a);
  Obj* ea = Inherited(a, "A");
  Obj* aa = Inherited(a, "AA");
  Obj* ib = UsableEntry(b, "A");
  if (ib && ib->IsDict() && aa && aa->IsDict()) {
    Obj* u = UsableEntry(aa, "U");
    if (!u) return ea && CompareActions(doc, ea, ib, true);
    if (!ea) return CompareActions(doc, u, ib, true);
    // If the count is 1, the loop compares two pairs, and `y` then stands at the third incoming
    // action, where "U" must begin.
    const UInt32 n = CountNextActions(ea);
    Obj* x = ea;
    Obj* y = ib;
    for (UInt32 i = 0; i <= n && i <= static_cast<UInt32>(kMaxActionChain); ++i) {
      // Next is not followed here because the loop itself advances both chains.
      if (!CompareActions(doc, x, y, false)) return false;
      x = UsableResolved(x) && UsableResolved(x)->IsDict() ? UsableEntry(x, "Next") : nullptr;
      y = UsableResolved(y) && UsableResolved(y)->IsDict() ? UsableEntry(y, "Next") : nullptr;
    }
    return CompareActions(doc, u, y, true);
  }
  return ea && CompareActions(doc, ea, ib, true);
}

bool CompareWidgetAdditionalActions(Obj* a, Obj* b) {
  SDF::SDFDoc* doc = DocOf(a);
  Obj* aa = Inherited(a, "AA");
  Obj* ab = UsableEntry(b, "AA");
  Obj* own = UsableEntry(FieldNode(a), "AA");
  if (!aa) return !ab;
  if (!aa->IsDict() || (ab && !ab->IsDict())) return false;
  for (auto it = aa->DictBegin(); it != aa->DictEnd(); ++it) {
    const char* k = it->first->GetName();
    Obj* x = UsableResolved(it->second);
    Obj* y = ab ? UsableEntry(ab, k) : nullptr;
    if (y) {
      const bool field_key =
          !std::strcmp(k, "C") || !std::strcmp(k, "K") || !std::strcmp(k, "V") || !std::strcmp(k, "F");
      // For these four keys the incoming action may match either the inherited AA or the AA of the
      // field node, since the two can differ.
      if (!CompareActions(doc, x, y, true) &&
          !(field_key && UsableEntry(own, k) && CompareActions(doc, UsableEntry(own, k), y, true)))
        return false;
    } else if (!MissingTriggerPasses(doc, a, b, k, x)) {
      return false;
    }
  }
  // The loop above saw the triggers of `a` alone; one found only in `b` must exist in the
  // inherited AA or the field's own.
  if (ab)
    for (auto it = ab->DictBegin(); it != ab->DictEnd(); ++it)
      if (!UsableEntry(aa, it->first->GetName()) && !UsableEntry(own, it->first->GetName())) return false;
  return true;
}

}  // namespace PDF
}  // namespace zel
