/*
 * Compares annotations of a document with imported ones and works the imported ones into the form.
 * CountAnnotDifferences picks a context by subtype; the context builds a CompareSet of per-key
 * rules, and CountDictDifferences walks both dictionaries with it. For widgets, UpdateWidget looks
 * up the text for the field's full name, sets it through the script runner or directly, refreshes
 * what changed and then joins the widget to the form. ApplyAppearanceReferences uses the same
 * difference count to decide whether an annotation may lend its appearance. OnState and Aprefs are
 * import-only entries that GetOnState reads and, on request, removes.
 */
#include "PDF/Forms/ImportContexts.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/StyleDerivation.h"
#include "PDF/AnnotCompare.h"
#include "PDF/DAParser.h"
#include "PDF/DocHelpers.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/Font.h"
#include "PDF/Forms/ActionCompare.h"
#include "PDF/Forms/DocIdentity.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/Forms/FieldScriptHook.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/Forms/WidgetStates.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kSource = "PDF/PDFDocFDF";

bool NameIs(Obj* obj, const char* text) { return obj && obj->IsName() && std::strcmp(obj->GetName(), text) == 0; }

// The reference under which a resolved object can be stored elsewhere.
Obj* RefOf(Obj* obj) {
  if (obj && !obj->IsIndirect() && obj->GetOwnerIndirect()) return obj->GetOwnerIndirect();
  return obj;
}

// A flag word as its rounded number; `fallback` for an absent entry or one
// that is no number.
UInt32 FlagWord(Obj* obj, UInt32 fallback) {
  obj = UsableResolved(obj);
  return obj && obj->IsNumber() ? RoundedNumber(obj) : fallback;
}

using ValueCmp = std::function<bool(Obj*, Obj*)>;
using DictCmp = std::function<bool(Obj*, Obj*)>;

// The rules for one pair of annotations. Keys in `plain` need deep equality and must be present on
// both sides. Comparators in `values` get the two resolved entries, either of which may be null;
// those in `dicts` get the whole dictionaries, so they can consult sibling or inherited entries. A
// key found in none of the three is ignored.
struct CompareSet {
  std::set<std::string> plain;
  std::map<std::string, ValueCmp> values;
  std::map<std::string, DictCmp> dicts;
};

// Both dictionaries must be non-null. The first pass covers the keys of `a`, the second the keys
// of `b` for which `a` has no usable entry. With plain keys, a = {Subj, M} against b = {M with
// another date, State} gives 3: Subj and M from the first pass, State from the second.
UInt32 CountDictDifferences(Obj* a, Obj* b, const CompareSet& set) {
  auto known = [&](const std::string& k) { return set.plain.count(k) || set.values.count(k) || set.dicts.count(k); };
  UInt32 count = 0;
  for (auto it = a->DictBegin(); it != a->DictEnd(); ++it) {
    const std::string k = it->first->GetName();
    if (!known(k)) continue;
    Obj* x = UsableResolved(it->second);
    Obj* y = UsableEntry(b, k.c_str());
    // The order of lookup matters: `values` comes before `dicts`, and `dicts` before `plain`, so a
    // special rule overrides a plain listing of the same key.
    if (auto v = set.values.find(k); v != set.values.end()) {
      if (!v->second(x, y)) ++count;
    } else if (auto d = set.dicts.find(k); d != set.dicts.end()) {
      if (!d->second(a, b)) ++count;
    } else if (!y || !x || !MergeDeepEqual(x, y)) {
      ++count;
    }
  }
  for (auto it = b->DictBegin(); it != b->DictEnd(); ++it) {
    const std::string k = it->first->GetName();
    if (!known(k) || UsableEntry(a, k.c_str())) continue;
    Obj* y = UsableResolved(it->second);
    if (auto v = set.values.find(k); v != set.values.end()) {
      if (!v->second(nullptr, y)) ++count;
    } else if (auto d = set.dicts.find(k); d != set.dicts.end()) {
      if (!d->second(a, b)) ++count;
    } else {
      ++count;
    }
  }
  return count;
}

// --- value comparators shared by both contexts ---

bool BothOr(Obj* x, Obj* y, const std::function<bool(Obj*, Obj*)>& both, const std::function<bool(Obj*)>& one) {
  // Two absent entries agree. When only one side has the entry, `one` decides, usually by testing
  // for the default value, so that writing a default out and leaving it away count as the same.
  if (x && y) return both(x, y);
  if (!x && !y) return true;
  return one(x ? x : y);
}

bool ColorCompare(Obj* x, Obj* y) { return OptionalColorsEqual(x, y); }

// Rich text: the prolog and namespace attributes of the first tag and empty
// elements written either way do not count.
std::string NormalizedRichText(std::string s) {
  // Only text that mentions xfa:spec loses its prolog and attributes; for other text just the
  // empty elements are unified. For example <body xmlns="u" xfa:spec="2.0"> becomes <body>.
  if (s.find("xfa:spec") != std::string::npos) {
    const size_t decl = s.find("?>");
    if (decl != std::string::npos) s.erase(0, decl + 2);
    for (const char* attr : {" xmlns", " xfa:"}) {
      size_t e = s.find('>');
      // The search is bounded by the end of the first tag, which moves with each erasure and is
      // therefore found again below; attributes of later tags stay.
      for (size_t p = s.find(attr); p != std::string::npos && p < e; p = s.find(attr)) {
        const size_t q1 = s.find('"', p);
        const size_t q2 = q1 == std::string::npos ? q1 : s.find('"', q1 + 1);
        // Without a closing quote there is no end to erase up to, so the loop stops here.
        if (q2 == std::string::npos) break;
        s.erase(p, q2 + 1 - p);
        e = s.find('>');
      }
    }
  }
  CollapseEmptyElements(s);
  return s;
}

bool RichTextCompare(Obj* x, Obj* y) {
  if (!x || !y) return !x && !y;
  if (!x->IsString() || !y->IsString()) return MergeDeepEqual(x, y);
  // Equal texts are settled here, before the costlier normalisation.
  if (StringToUString(x) == StringToUString(y)) return true;
  return RichTextsEquivalent(NormalizedRichText(ObjectToUTF8(x)), NormalizedRichText(ObjectToUTF8(y)));
}

// Only width and height count, not the position, so a moved annotation still matches: [0 0 100 50]
// and [10 20 110 70] agree. The absolute values make the order of the corners irrelevant. A Rect
// missing on either side is a difference.
bool RectCompare(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "Rect");
  Obj* y = UsableEntry(b, "Rect");
  if (!x || !y) return false;
  if (MergeDeepEqual(x, y)) return true;
  double p[4], q[4];
  if (!ReadNumbers(x, p, 4) || !ReadNumbers(y, q, 4)) return false;
  return std::fabs(std::fabs(p[2] - p[0]) - std::fabs(q[2] - q[0])) < 0.006 &&
         std::fabs(std::fabs(p[3] - p[1]) - std::fabs(q[3] - q[1])) < 0.006;
}

// Coordinates compared after moving the imported ones back by the offset of
// the rectangles.
bool CoordinatesCompare(Obj* x, Obj* y, double dx, double dy) {
  if (!x || !y || !x->IsArray() || !y->IsArray() || x->Size() != y->Size()) return false;
  for (UInt32 i = 0; i < x->Size(); ++i) {
    Obj* p = UsableResolved(x->GetAt(i));
    Obj* q = UsableResolved(y->GetAt(i));
    if (!p || !q || !p->IsNumber() || !q->IsNumber()) return false;
    // Even indexes are x and odd ones y. With dx = 10 and dy = 20, an existing point 5, 6 matches
    // an imported 15, 26.
    const double off = (i % 2 == 0) ? dx : dy;
    // Written as a negated less-than so that a NaN counts as a mismatch.
    if (!(std::fabs(p->GetNumber() + off - q->GetNumber()) < 0.006)) return false;
  }
  return true;
}

bool BorderStyleCompare(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "BS");
  Obj* y = UsableEntry(b, "BS");
  if (!x && !y) return true;
  if (!x || !y) {
    Obj* one = x ? x : y;
    return IsSolidBorderStyle(one) && BorderWidthsAgree(UsableEntry(x ? a : b, "Border"), one);
  }
  if (BorderStyleLetter(x) != BorderStyleLetter(y)) return false;
  auto width = [](Obj* bs) {
    Obj* w = UsableEntry(bs, "W");
    // A missing or non-numeric W reads as width 1, so a BS without W equals one that states 1.
    return w && w->IsNumber() ? w->GetNumber() : 1.0;
  };
  if (!(std::fabs(width(x) - width(y)) < 0.006)) return false;
  Obj* dx = UsableEntry(x, "D");
  Obj* dy = UsableEntry(y, "D");
  // A D entry on one side alone is a difference; no default is assumed for it.
  return BothOr(dx, dy, MergeDeepEqual, [](Obj*) { return false; });
}

bool BorderArrayCompare(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "Border");
  Obj* y = UsableEntry(b, "Border");
  if (x && y) return MergeDeepEqual(x, y);
  if (!x && !y) return true;
  // A Border array on one side alone still agrees when it is the default array or when its width
  // agrees with the BS of the other side, since both entries can state the same border.
  if (x) return IsDefaultBorderArray(x) || BorderWidthsAgree(x, UsableEntry(b, "BS"));
  return IsDefaultBorderArray(y) || BorderWidthsAgree(y, UsableEntry(a, "BS"));
}

bool BorderEffectCompare(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "BE");
  Obj* y = UsableEntry(b, "BE");
  if (x && y) {
    Obj* ix = UsableEntry(x, "I");
    Obj* iy = UsableEntry(y, "I");
    if ((ix || iy) && !(ix && iy && MergeDeepEqual(ix, iy))) return false;
    Obj* sx = UsableEntry(x, "S");
    Obj* sy = UsableEntry(y, "S");
    if (!sx) return !sy;
    if (sy) return MergeDeepEqual(sx, sy);
    return UsableEntry(a, "BS") && BorderStyleLetter(UsableEntry(a, "BS")) != "S";
  }
  Obj* one = x ? x : y;
  if (!one) return true;
  Obj* s = UsableEntry(one, "S");
  // A BE on one side alone is tolerated when its style is S or missing, which both mean no effect.
  return one->IsDict() && (!s || NameIs(s, "S"));
}

bool NamesCompare(Obj* a, Obj* b) {
  Obj* x = UsableEntry(a, "NM");
  Obj* y = UsableEntry(b, "NM");
  if (x && y) return MergeDeepEqual(x, y);
  // A name that only the existing annotation has is a difference; one that only the imported
  // annotation has is left to CompareAnnotNames.
  if (!y) return false;
  return CompareAnnotNames(a, b);
}

// The callback runs the full annotation comparison on the referred annotations, which comes back
// here when those have an IRT themselves, so the work can follow a chain of replies.
bool ReplyCompare(Obj* x, Obj* y) {
  return CompareReplyReferences(x, y, [](Obj* e, Obj* i) {
    return static_cast<Int32>(AnnotationContext().GetNumAnnotationDifferences(e, i));
  });
}

// Builds the rules for an annotation of type number `t`; `a` is the existing side and is used only
// to see whether line endings apply. The one-sided tests encode defaults: CA 1, Rotate 0, Q 0,
// Open false, and empty or zero arrays match an absent entry.
CompareSet AnnotationSet(Obj* a, Int32 t) {
  CompareSet s;
  s.values["RC"] = RichTextCompare;
  s.values["F"] = [t](Obj* x, Obj* y) { return t == 0 ? TextAnnotFlagsEqual(x, y) : AnnotFlagsEqual(x, y); };
  s.values["Contents"] = [](Obj* x, Obj* y) { return BothOr(x, y, StringsAgree, IsEmptyString); };
  s.values["IT"] = AnnotationValueNameEqual;
  s.values["Name"] = AnnotationValueNameEqual;
  s.values["CA"] = [](Obj* x, Obj* y) {
    return BothOr(x, y, MergeDeepEqual, [](Obj* o) { return o->IsNumber() && std::fabs(o->GetNumber() - 1) < 1e-6; });
  };
  // Stricter than Contents: an empty T does not match an absent one.
  s.values["T"] = [](Obj* x, Obj* y) { return x && y ? StringsAgree(x, y) : (!x && !y); };
  s.values["IRT"] = ReplyCompare;
  s.values["RD"] = [](Obj* x, Obj* y) { return BothOr(x, y, MergeDeepEqual, IsZeroRectDifferences); };
  s.values["Rotate"] = [](Obj* x, Obj* y) {
    return BothOr(x, y, MergeDeepEqual, [](Obj* o) { return o->IsNumber() && std::fabs(o->GetNumber()) < 1e-6; });
  };
  // For type 25 the key C is in none of the sets, so a differing C is not counted.
  if (t != 25) s.values["C"] = ColorCompare;
  if (HasLineEndings(a, t))
    s.values["LE"] = [](Obj* x, Obj* y) {
      if (x && y) {
        if (x->IsArray() && y->IsArray() && x->Size() > 1 && y->Size() > 1)
          return MergeDeepEqual(UsableResolved(x->GetAt(0)), UsableResolved(y->GetAt(0)));
        if (x->IsArray() && y->IsName() && x->Size() > 0) return MergeDeepEqual(UsableResolved(x->GetAt(0)), y);
        return MergeDeepEqual(x, y);
      }
      return BothOr(x, y, MergeDeepEqual, AreLineEndingsNone);
    };
  if ((t >= 3 && t <= 7) || t == 25)
    s.values["IC"] = [](Obj* x, Obj* y) { return BothOr(x, y, MergeDeepEqual, IsEmptyArray); };
  if (t == 15)
    s.values["Open"] = [](Obj* x, Obj* y) {
      return BothOr(x, y, MergeDeepEqual, [](Obj* o) { return o->IsBool() && !o->GetBool(); });
    };
  if (t == 25) s.values["AFC"] = [](Obj* x, Obj* y) { return BothOr(x, y, MergeDeepEqual, IsEmptyArray); };
  if (t == 2 || t == 25)
    s.values["Q"] = [](Obj* x, Obj* y) {
      return BothOr(x, y, MergeDeepEqual, [](Obj* o) { return o->IsNumber() && std::trunc(o->GetNumber()) == 0; });
    };
  s.dicts["BE"] = BorderEffectCompare;
  // DS as text (derived from the appearance when there is one), with the
  // declaration walk of free text; AP by the appearance test when only the
  // document side has one.
  s.dicts["DS"] = Annots::CompareDS;
  s.dicts["Rect"] = RectCompare;
  s.dicts["AP"] = Annots::CompareAP;
  s.dicts["NM"] = NamesCompare;
  if ((t >= 0 && t <= 7) || t == 19) {
    s.dicts["Border"] = BorderArrayCompare;
    s.dicts["BS"] = BorderStyleCompare;
  }
  if (t == 1) {
    s.dicts["Dest"] = CompareLinkDest;
    s.dicts["A"] = CompareLinkAction;
  }
  auto offset_cmp = [](const char* key) {
    // The lambda keeps only the pointer `key`, which outlives this function because the callers
    // below pass string literals. The offset is taken from the two Rects at each comparison, so a
    // shape moved together with its rectangle is unchanged.
    return [key](Obj* x, Obj* y) {
      const auto off = RectOffset(x, y);
      return CoordinatesCompare(UsableEntry(x, key), UsableEntry(y, key), off.first, off.second);
    };
  };
  if (t == 3) s.dicts["L"] = offset_cmp("L");
  if (t == 6 || t == 7) s.dicts["Vertices"] = offset_cmp("Vertices");
  if (t == 14)
    s.dicts["InkList"] = [](Obj* x, Obj* y) {
      Obj* p = UsableEntry(x, "InkList");
      Obj* q = UsableEntry(y, "InkList");
      // Strokes are paired by index, so the same strokes in another order count as one difference,
      // as does a different number of strokes.
      if (!p || !q) return !p && !q;
      if (!p->IsArray() || !q->IsArray() || p->Size() != q->Size()) return false;
      const auto off = RectOffset(x, y);
      for (UInt32 i = 0; i < p->Size(); ++i)
        if (!CoordinatesCompare(UsableResolved(p->GetAt(i)), UsableResolved(q->GetAt(i)), off.first, off.second))
          return false;
      return true;
    };
  // These keys get no tolerance: M and ModDate are among them, so a new modification date alone is
  // a difference. NM is also listed here, but its rule in `dicts` is found first.
  for (const char* k :
       {"CreationDate", "Subj",   "State",   "StateModel", "BS3", "I",  "AA",  "NM",  "M",   "DA",          "UF",
        "Size",         "Filter", "Subtype", "ModDate",    "CL",  "L1", "L2",  "LE1", "LE2", "BS1",         "BS2",
        "QuadPoints",   "RT",     "D",       "DL",         "S",   "W",  "Cap", "LL",  "LLE", "OverlayText", "Repeat",
        "3DB",          "3DD",    "3DV",     "3DA",        "3DI", "CO", "CP",  "LLO", "Sy"})
    s.plain.insert(k);
  return s;
}

// A node without T is a bare widget and its field is the Parent. A node with neither T nor Parent
// stands for itself, so the result is null only for a null argument.
Obj* FieldNodeOf(Obj* widget) {
  if (UsableEntry(widget, "T")) return widget;
  Obj* parent = UsableEntry(widget, "Parent");
  return parent ? parent : widget;
}

// The search starts at the field node, so an entry placed on a nameless widget that has a parent
// is not seen here.
Obj* InheritedEntry(Obj* widget, const char* key) {
  Obj* node = FieldNodeOf(widget);
  return UsableResolved(FindInheritableAttribute(node, key));
}

// Field flag bits that count per field type.
UInt32 FieldFlagMask(const char* type) {
  // A bit outside the mask may differ freely: for Btn a difference in 0x1000 is ignored, while one
  // in 0x2 counts. An unknown type gives 0, which the Ff rule treats as a case of its own.
  if (!std::strcmp(type, "Btn")) return 0x200C007;
  if (!std::strcmp(type, "Tx")) return 0x3D03007;
  if (!std::strcmp(type, "Ch")) return 0x46E0007;
  if (!std::strcmp(type, "Sig")) return 0x7;
  return 0;
}

// Opt of a button or choice widget against the incoming one: entry by entry,
// pairs as arrays, single options as text.
bool OptionsAgree(Obj* a, Obj* b) {
  Obj* x = UsableResolved(Field(a).GetOpt());
  Obj* y = UsableEntry(b, "Opt");
  // With options missing on either side, the two agree only if each side is missing or empty.
  if (!x || !y) return (!x || IsEmptyArray(x)) && (!y || IsEmptyArray(y));
  if (!x->IsArray() || !y->IsArray() || x->Size() != y->Size()) return false;
  for (UInt32 i = 0; i < x->Size(); ++i) {
    Obj* p = UsableResolved(x->GetAt(i));
    Obj* q = UsableResolved(y->GetAt(i));
    if (p && q && p->IsArray() && q->IsArray()) {
      if (!MergeDeepEqual(p, q)) return false;
    } else if (!StringsAgree(p, q)) {
      return false;
    }
  }
  return true;
}

// Most rules read the existing side through its field, because a widget of the document may
// inherit what the imported dictionary holds directly. `a` in this function only fixes the field
// type; the lambdas receive their own pair.
CompareSet WidgetSet(Obj* a) {
  CompareSet s;
  s.values["F"] = WidgetFlagsEqual;
  s.values["MK"] = MKEqual;
  s.dicts["BS"] = BorderStyleCompare;
  s.dicts["Rect"] = RectCompare;
  s.dicts["AP"] = SameOnState;
  s.dicts["Q"] = [](Obj* a, Obj* b) {
    return BothOr(InheritedEntry(a, "Q"), UsableEntry(b, "Q"), MergeDeepEqual,
                  [](Obj* o) { return o->IsNumber() && std::trunc(o->GetNumber()) == 0; });
  };
  s.dicts["FT"] = [](Obj* a, Obj* b) {
    Obj* x = InheritedEntry(a, "FT");
    Obj* y = UsableEntry(b, "FT");
    return x && y ? MergeDeepEqual(x, y) : (!x && !y);
  };
  s.dicts["TU"] = [](Obj* a, Obj* b) {
    return EntriesAgree(FieldNodeOf(a), b, "TU");
  };
  const Field::Type type = Field(a).GetType();
  // MaxLen counts for text fields only, Opt for buttons and choices; for
  // other fields they always compare equal.
  s.dicts["MaxLen"] = AlwaysTrue<Obj*, Obj*>;
  // The tolerant rule set just before stays for other types. The entry must exist in any case,
  // since GetNumAnnotationDifferences looks it up with at().
  if (type == Field::e_text) s.dicts["MaxLen"] = [](Obj* a, Obj* b) { return HaveSameMaxLen(Field(a), Field(b)); };
  s.dicts["Opt"] = AlwaysTrue<Obj*, Obj*>;
  if (type == Field::e_check || type == Field::e_radio || type == Field::e_choice) s.dicts["Opt"] = OptionsAgree;
  s.dicts["Ff"] = [](Obj* a, Obj* b) {
    Obj* ft = InheritedEntry(a, "FT");
    Obj* x = InheritedEntry(a, "Ff");
    Obj* y = UsableEntry(b, "Ff");
    const UInt32 mask = ft && ft->IsName() ? FieldFlagMask(ft->GetName()) : 0;
    // Without a mask there is no telling which bits matter, so flags on either side count as a
    // difference.
    if (!mask) return !x && !y;
    // The exclusive or leaves the bits that differ: 3 against 1 leaves 2, which lies in each
    // non-zero mask and so counts. An absent Ff reads as 0.
    const UInt32 d = FlagWord(x, 0) ^ FlagWord(y, 0);
    return (d & mask) == 0;
  };
  s.dicts["DV"] = [](Obj* a, Obj* b) {
    Obj* x = UsableEntry(FieldNodeOf(a), "DV");
    Obj* y = UsableEntry(b, "DV");
    if (x && y) {
      if (x->IsString() && y->IsString()) return StringsAgree(x, y);
      return ObjectToUTF8(x) == ObjectToEscapedText(y);
    }
    if (!x && !y) return true;
    // A default value on one side alone is no difference as long as it is empty.
    return IsEmptyValue(x ? x : y);
  };
  s.dicts["T"] = [](Obj* a, Obj* b) {
    Obj* x = InheritedEntry(a, "T");
    Obj* y = UsableEntry(b, "T");
    if (x && y) {
      if (!x->IsString() || !y->IsString()) return IsEmptyString(x);
      // The imported T is held against the full name, not the partial one: a field b below a
      // matches an imported a.b.
      return Field(a).GetFullName() == StringToUString(y);
    }
    if (!x && !y) return true;
    return IsEmptyString(x ? x : y);
  };
  s.dicts["AA"] = CompareWidgetAdditionalActions;
  s.dicts["A"] = CompareWidgetAction;
  s.dicts["DA"] = [](Obj* a, Obj* b) {
    Obj* x = InheritedEntry(a, "DA");
    Obj* y = UsableEntry(b, "DA");
    if (!x || !y) return !x && !y;
    return CompareDA(a, b);
  };
  for (const char* k : {"Subtype", "M", "Lock"}) s.plain.insert(k);
  return s;
}

const char* const kStandardFonts[] = {"Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
                                      "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
                                      "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
                                      "Symbol",      "ZapfDingbats"};

bool IsStandardFontName(const std::string& name) {
  for (const char* f : kStandardFonts)
    if (name == f) return true;
  return false;
}

}  // namespace

AnnotationContextBase::~AnnotationContextBase() = default;

// An unusable side, or one that is no dictionary, gives 0, the same answer as for equal
// annotations; a caller that must tell the two apart has to check first.
UInt32 AnnotationContext::GetNumAnnotationDifferences(Obj* existing, Obj* imported) {
  Obj* a = UsableResolved(existing);
  Obj* b = UsableResolved(imported);
  if (!a || !b || !a->IsDict() || !b->IsDict()) return 0;
  const Int32 t = Annot(a).GetType();
  return CountDictDifferences(a, b, AnnotationSet(a, t));
}

UInt32 WidgetContext::GetNumAnnotationDifferences(Obj* existing, Obj* imported) {
  Obj* a = UsableResolved(existing);
  Obj* b = UsableResolved(imported);
  if (!a || !b || !a->IsDict() || !b->IsDict()) return 0;
  try {
    const CompareSet set = WidgetSet(a);
    UInt32 count = CountDictDifferences(a, b, set);
    // Entries that the existing widget inherits and `b` lacks may be in neither dictionary, so the
    // walk above can miss them. They are looked at only while the count is 0: the result tells
    // equal from different reliably, but it is not a full tally. Each key listed here needs a rule
    // in `dicts`.
    if (count == 0)
      for (const char* k : {"Ff", "AA", "DA", "Q", "Opt", "MaxLen"})
        if (!UsableEntry(b, k) && InheritedEntry(a, k) && !set.dicts.at(k)(a, b)) ++count;
    return count;
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "GetNumAnnotationDifferences", e.GetMessage());
    // A comparison that fails must not pass for a match; 6 lies above both limits that
    // ApplyAppearanceReferences sets.
    return 6;
  }
}

bool AnnotationContext::ImportSupportsAnnot(Obj* annot) {
  try {
    Annot an(UsableResolved(annot));
    // An invalid annotation gets 28, a number that none of the tests below accepts, so it is
    // refused.
    const Int32 t = an.IsValid() ? an.GetType() : 28;
    Obj* rect = annot ? annot->FindObj("Rect") : nullptr;
    if (!IsUsableObj(rect) || (rect->IsIndirect() && rect->IsFree())) return false;
    rect = UsableResolved(rect);
    // A rectangle needs at least four entries.
    if (!rect || !rect->IsArray() || rect->Size() <= 3) return false;
    if ((t >= 0 && t <= 14) || t == 25 || t == 26) return true;
    if (t == 16) return m_level > 2;
    if (t == 17) return m_level > 3;
    return false;
  } catch (const Common::Exception& e) {
    const std::string msg = std::string("Corrupt Annotation: ") + e.GetMessage();
    Common::OnSoftAssertion("false", __LINE__, kSource, "ImportSupportsAnnot", msg.c_str());
    return false;
  }
}

bool WidgetContext::ImportSupportsAnnot(Obj* annot) {
  try {
    Annot an(UsableResolved(annot));
    if (!an.IsValid() || an.GetType() != 19) return false;
    // A widget without a full name is refused, because values and existing fields are both looked
    // up by that name.
    return !Field(an.GetSDFObj()).GetFullName().Empty();
  } catch (const Common::Exception& e) {
    const std::string msg = std::string("Corrupt Annotation: ") + e.GetMessage();
    Common::OnSoftAssertion("false", __LINE__, kSource, "ImportSupportsAnnot", msg.c_str());
    return false;
  }
}

// The value goes in first and the widget joins the form afterwards. A name missing from `values`,
// a field type without a text value, or a value that changed nothing ends the work early, and the
// widget is then not attached here.
void WidgetContext::UpdateWidget(PDFDoc& doc, Obj* annot, FieldValueMap& values) {
  Field field(annot);
  const UString name = field.GetFullName();
  auto it = values.find(name);
  if (it == values.end()) return;
  SDF::ObjPtr value = FieldValueFromText(field, it->second);
  if (!value) return;
  std::vector<Obj*> changed;
  iFieldScriptRunner* scripts = GetFieldScriptRunner();
  // The runner is asked first, and SetValue runs only if there is none or it declines. `value`
  // stays owned by this function, so the runner just borrows it.
  if (!(scripts && scripts->SetFieldValue(doc, annot, value.get(), changed)) && field.SetValue(value.get(), true))
    changed.push_back(field.GetSDFObj());
  if (changed.empty()) return;
  RefreshChangedFields(changed);
  // Passing false skips the refresh at the end of that function, as the changed fields were
  // refreshed just above.
  UpdateFieldsAndRefreshWidgetAPEntry(doc, annot, values, false);
}

void RegenerateFieldAppearances(const Field& field) {
  // Relies on the order of the Field::Type enumeration: everything up to e_radio is left alone.
  // Those widgets keep one stream per state, which erasing would lose.
  if (!field.IsValid() || field.GetType() <= Field::e_radio) return;
  EraseWidgetAppearances(field);
  RefreshFieldAppearance(field);
}

void RefreshChangedFields(const std::vector<Obj*>& fields) {
  for (Obj* f : fields) {
    const Field field(f);
    // The same test as in RegenerateFieldAppearances, repeated so that the widgets of skipped
    // fields keep their custom data too.
    if (!field.IsValid() || field.GetType() <= Field::e_radio) continue;
    RegenerateFieldAppearances(field);
    for (Obj* w : GetWidgets(field)) {
      // Both entries go once the value has changed, so that nothing recorded for the former value
      // stays on the widget.
      Annot::DeleteCustomData(Annot(w), UString(StringRef("zel-formatted-value")));
      Annot::DeleteCustomData(Annot(w), UString(StringRef("zel-wrapped-text-lines")));
    }
  }
}

void WidgetContext::FindOrAddFontInDR(Obj* annot, PDFDoc& doc) {
  Obj* da = UsableEntry(annot, "DA");
  if (!da || !da->IsString()) return;
  std::string text = da->GetAsPDFText();
  const size_t slash = text.find('/');
  const size_t tf = text.find("Tf");
  // Gives up unless a slash is followed later by Tf, so `annot` and the resources stay untouched
  // for a string without a font.
  if (slash == std::string::npos || tf == std::string::npos || tf < slash) return;
  // The font name runs to the blank before the size that precedes Tf.
  size_t end = text.find_last_not_of(" \t\r\n", tf - 1);
  if (end == std::string::npos) return;
  end = text.find_last_of(" \t\r\n", end);
  if (end == std::string::npos || end <= slash) return;
  // In "0 g /Helv 12 Tf" the slash is at 4 and Tf at 13; the size ends at 11 and the blank before
  // it is at 9, which leaves Helv. A name with blanks survives whole: "/Arial Bold 12 Tf" gives
  // Arial Bold.
  const std::string font = text.substr(slash + 1, end - slash - 1);
  if (font.empty()) return;
  Obj* fonts = UsableEntry(UsableEntry(doc.GetAcroForm(), "DR"), "Font");
  if (!fonts || !fonts->IsDict()) return;
  bool present = false, remapped = false;
  for (auto it = fonts->DictBegin(); it != fonts->DictEnd() && !present && !remapped; ++it) {
    const std::string key = it->first->GetName();
    if (key == font) {
      present = true;
      break;
    }
    try {
      Obj* dict = UsableResolved(it->second);
      if (!dict || !dict->IsDict()) continue;
      // The string may name the font itself instead of its resource key. If DR lists a font called
      // Helvetica under Helv, "/Helvetica 12 Tf" is rewritten to "/Helv 12 Tf" and no second font
      // is added.
      if (Font(dict).GetName() == font) {
        text.replace(slash + 1, font.size(), key);
        SDF::PutText(annot, "DA", UString(StringRef(text)));
        remapped = true;
      }
    } catch (const Common::Exception& e) {
      // A font that cannot be read is reported and skipped, and the search goes on with the next
      // entry.
      Common::OnSoftAssertion("false", __LINE__, kSource, "FindOrAddFontInDR", e.GetMessage());
    }
  }
  if (present || remapped) return;
  Obj* dict = doc.GetSDFDoc().CreateIndirectDict();
  // A standard font keeps its name as a Type 1 font (no widths needed);
  // any other name falls back to Helvetica.
  const bool standard = IsStandardFontName(font);
  SDF::PutName(dict, "BaseFont", standard ? font.c_str() : "Helvetica");
  SDF::PutName(dict, "Name", standard ? font.c_str() : "Helv");
  SDF::PutName(dict, "Subtype", "Type1");
  SDF::PutName(dict, "Type", "Font");
  // Filed under the requested name even when Helvetica stands in, so the DA string finds it
  // without being changed.
  fonts->Put(SDF::Name(font.c_str()), dict);
}

UInt32 CountAnnotDifferences(Obj* existing, Obj* imported) {
  Obj* b = UsableResolved(imported);
  // The imported side alone picks the rules. A null `b` falls through to the annotation context,
  // which answers 0.
  if (b && NameIs(UsableEntry(b, "Subtype"), "Widget")) return WidgetContext().GetNumAnnotationDifferences(existing, b);
  return AnnotationContext().GetNumAnnotationDifferences(existing, b);
}

RefCountedPtr<SDF::SDFDoc> CreateEmptyFDF() {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  Obj* trailer = doc->GetTrailer();
  Obj* info = UsableEntry(trailer, "Info");
  if (info) {
    // Erasing the trailer entry below only drops the reference, so the dates and the producer are
    // taken out of the dictionary itself first.
    info->Erase("CreationDate");
    info->Erase("ModDate");
    info->Erase("Producer");
  }
  trailer->Erase("Info");
  Obj* root = doc->CreateIndirectDict();
  trailer->Put("Root", root);
  SDF::PutDict(root, "FDF");
  return doc;
}

// An imported IRT may be text holding the NM of the annotation replied to; it is replaced by a
// reference to the annotation with that name. An IRT that is no string is left alone, and so is a
// text without a match.
void ResolveInReplyTo(Obj* annot, const std::vector<Obj*>& a, const std::vector<Obj*>& b) {
  Obj* irt = UsableEntry(annot, "IRT");
  if (!irt || !irt->IsString()) return;
  // Copied out, because the loop erases the IRT entry while the text is still being compared.
  const std::string text = irt->GetAsPDFText();
  for (const std::vector<Obj*>* list : {&b, &a}) {
    for (Obj* el : *list) {
      Obj* nm = UsableEntry(el, "NM");
      if (nm && nm->IsString() && nm->GetAsPDFText() == text) {
        annot->Erase("IRT");
        annot->Put("IRT", RefOf(el));
        break;
      }
    }
  }
}

// An explicit OnState wins; otherwise the first Aprefs entry counts that has a state other than
// Off and no AnnotState. With states Off and Choice1 in that order the answer is Choice1. With
// `remove`, both entries are erased, so a second call would answer Yes.
std::string GetOnState(Obj* dict, bool remove) {
  std::string state;
  Obj* on = UsableEntry(dict, "OnState");
  if (on) {
    state = ObjectToUTF8(on);
    if (remove) dict->Erase("OnState");
  }
  Obj* refs = UsableEntry(dict, "Aprefs");
  if (refs) {
    if (state.empty() && refs->IsArray()) {
      for (UInt32 i = 0; i < refs->Size(); ++i) {
        Obj* e = UsableResolved(refs->GetAt(i));
        Obj* as = UsableEntry(e, "AppearanceState");
        if (!as || UsableEntry(e, "AnnotState")) continue;
        const std::string s = ObjectToUTF8(as);
        // Setting bit 0x20 lowers ASCII letters, so OFF and off are skipped like Off.
        if (s.size() == 3 && (s[0] | 0x20) == 'o' && (s[1] | 0x20) == 'f' && (s[2] | 0x20) == 'f') continue;
        state = s;
        break;
      }
    }
    if (remove) dict->Erase("Aprefs");
  }
  // The result is never empty, so a caller cannot tell a real Yes from this fallback.
  return state.empty() ? "Yes" : state;
}

bool SameOnState(Obj* existing, Obj* imported) {
  // Without an existing AP there is no state name to disagree with.
  if (!UsableResolved(existing) || !UsableResolved(imported) || !UsableEntry(existing, "AP")) return true;
  return PDF::GetOnStateName(existing) == GetOnState(imported, false);
}

// Turns the content of a page into an appearance stream of `target`. False means only that an
// equal appearance was already there; a page without usable Contents gives true although nothing
// is set.
bool SetAppearanceFromPage(Obj* page, Obj* target, Int32 state, const std::string& name, SDF::SDFDoc& doc) {
  Obj* contents = UsableEntry(page, "Contents");
  std::string data;
  auto append = [&data](Obj* stream) {
    Filters::Filter::Ptr f = stream->GetDecodedStream();
    // A stream that cannot be decoded adds nothing, and the remaining ones are still used.
    if (!f) return;
    Filters::FilterReader r(*f);
    char buf[4096];
    for (std::size_t n; (n = r.Read(buf, sizeof buf)) > 0;) data.append(buf, n);
  };
  if (!contents) return true;
  if (contents->IsStream()) {
    append(contents);
  } else if (contents->IsArray()) {
    for (UInt32 i = 0; i < contents->Size(); ++i) {
      Obj* s = UsableResolved(contents->GetAt(i));
      if (s && s->IsStream()) append(s);
    }
  } else {
    return true;
  }
  // The stream is built in a scratch document and imported into `doc` only if it differs, so a
  // match leaves no unused objects behind.
  RefCountedPtr<SDF::SDFDoc> scratch = CreateEmptyFDF();
  Obj* stream =
      scratch->CreateIndirectStream(StringRef(data), std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  Annot::AddDefaultApp(stream, Page(page).GetCropBox());
  if (Obj* res = UsableEntry(page, "Resources")) stream->Resolve()->Put("Resources", scratch->ImportObj(res, true));
  Annot t(target);
  const char* st = name.empty() ? nullptr : name.c_str();
  Obj* old = t.GetAppearance(state, st);
  if (old && MergeDeepEqual(UsableResolved(old), UsableResolved(stream))) return false;
  t.SetAppearance(doc.ImportObj(stream, true), state, st);
  return true;
}

void ApplyAppearanceReferences(SDF::SDFDoc& doc, Obj* target, Obj* imported) {
  Obj* ap = UsableEntry(target, "AP");
  UInt32 limit = 2;
  if (ap) {
    // An AP already present is final unless it carries this marker. A marked one may be replaced,
    // but with the limit at 0, so only by an annotation without any counted difference; a target
    // with no AP accepts up to 2.
    if (!UsableEntry(ap, "__zelFromImage")) return;
    ap->Erase("__zelFromImage");
    limit = 0;
  }
  Obj* refs = UsableEntry(imported, "Aprefs");
  if (!refs || !refs->IsArray()) return;
  for (UInt32 i = 0; i < refs->Size(); ++i) {
    Obj* e = UsableResolved(refs->GetAt(i));
    // An entry with a FileName points into another file, so its object number means nothing in
    // `doc`.
    if (!e || !e->IsDict() || UsableEntry(e, "FileName")) continue;
    Obj* num = UsableEntry(e, "ObjNum");
    Obj* gen = UsableEntry(e, "GenNum");
    if (!num || !num->IsNumber() || !gen || !gen->IsNumber()) continue;
    const double n = num->GetNumber();
    // The first test is negated so that a NaN is skipped too; both must pass before the cast to an
    // object number.
    if (!(n >= 1) || n >= doc.XRefSize()) continue;
    Obj* entry = doc.GetObj(static_cast<UInt32>(n));
    if (!IsUsableObj(entry) || entry->IsFree()) continue;
    // The generation is compared by its low 16 bits, so 65539 matches generation 3. A mismatch
    // means that the number was reused for another object.
    if ((static_cast<UInt32>(gen->GetNumber()) & 0xFFFF) != entry->GetGenNum()) continue;
    Obj* r = UsableResolved(entry);
    if (!r || !r->IsDict() || !UsableEntry(r, "AP")) continue;
    // The number may by now belong to something else, so the annotation found must still resemble
    // the imported one: at limit 2, two differences are accepted and three are not.
    if (CountAnnotDifferences(r, imported) > limit) continue;
    Obj* as = UsableEntry(e, "AnnotState");
    const std::string kind = ObjectToUTF8(as);
    // Anything but Down and Rollover, including an absent AnnotState, selects the normal
    // appearance.
    const Int32 state = kind == "Down" ? Annot::e_down : kind == "Rollover" ? Annot::e_rollover : Annot::e_normal;
    const std::string name = ObjectToUTF8(UsableEntry(e, "AppearanceState"));
    const char* st = name.empty() ? nullptr : name.c_str();
    if (!NameIs(UsableEntry(r, "Type"), "Page")) {
      Annot ra(r);
      if (ra.GetType() == 28) continue;
      Obj* lent = ra.GetAppearance(state, st);
      if (!IsUsableObj(lent) || !lent->Resolve()->IsStream()) continue;
      Annot t(target);
      Obj* have = t.GetAppearance(state, st);
      // An equal appearance stays in place, so the target is not changed without need.
      if (!have || !MergeDeepEqual(UsableResolved(have), UsableResolved(lent))) t.SetAppearance(lent, state, st);
    } else {
      SetAppearanceFromPage(r, target, state, name, doc);
    }
  }
}

void UpdateFieldsAndRefreshWidgetAPEntry(PDFDoc& doc, Obj* annot, FieldValueMap& values, bool refresh) {
  // Read before anything can return, so the import-only entries leave the annotation even if it
  // turns out to be no widget.
  const std::string on = GetOnState(annot, true);
  Annot an(annot);
  if (!an.IsValid() || an.GetType() != 19) return;
  Field widget(annot);
  const UString name = widget.GetFullName();
  UString rest;
  Obj* existing = name.Empty() ? nullptr : FindFieldName(doc.GetSDFDoc(), name, rest);
  // A remainder means that only the front part of the name was found, for example a for a.b, so
  // the field itself does not exist yet.
  if (existing && !rest.Empty()) existing = nullptr;
  // The widget may already be in the form and find itself; it must not be merged into itself.
  if (existing && existing->Resolve() == annot->Resolve()) existing = nullptr;
  if (!existing) {
    Obj* form = doc.GetAcroForm();
    if (!form) {
      Obj* root = doc.GetSDFDoc().GetTrailer()->FindObj("Root");
      if (!UsableResolved(root))
        throw Common::Exception("root", __LINE__, kSource, "UpdateFieldsAndRefreshWidgetAPEntry",
                                "Document root must be valid");
      form = doc.GetSDFDoc().CreateIndirectDict();
      UsableResolved(root)->Put("AcroForm", form);
      form = form->Resolve();
    }
    Obj* fields = UsableEntry(form, "Fields");
    if (!fields || !fields->IsArray()) fields = SDF::PutArray(form, "Fields");
    // Checked first so that a widget already in Fields is not listed twice.
    bool listed = false;
    for (UInt32 i = 0; i < fields->Size() && !listed; ++i)
      listed = UsableResolved(fields->GetAt(i)) == annot->Resolve();
    ZEL_VERIFY(RefOf(annot)->IsIndirect(), "a widget joins the form by reference");
    if (!listed) fields->PushBack(RefOf(annot));
    const std::string ft = ObjectToUTF8(UsableEntry(annot, "FT"));
    // Indexing adds an empty entry for a name that is missing, so `values` can grow here and a
    // later lookup of this name succeeds.
    std::string& value = values[name];
    if (refresh && !ft.empty() && !value.empty()) {
      // Buttons take their value as a name, other field types as a text string.
      if (ft == "Btn")
        SDF::PutName(annot, "V", value.c_str());
      else
        SDF::PutText(annot, "V", UString(StringRef(value)));
    }
  } else {
    // The existing field takes over the imported entries, and the annotation becomes one of its
    // widgets.
    MergeField(Field(existing), annot, true);
  }
  if (!refresh) return;
  try {
    RefreshContext ctx;
    ctx.SetBool("RefreshExisting", false);
    RefreshAppearance(an, ctx);
    // Done after the refresh, so that the regenerated appearance gets the name. Yes is skipped,
    // since it is also what GetOnState answers when nothing was stated.
    if (!on.empty() && on != "Yes") SetOnStateName(annot, on.c_str());
  } catch (const Common::Exception& e) {
    // A failed refresh is only reported; the widget stays joined to the form.
    Common::OnSoftAssertion("false", __LINE__, kSource, "UpdateFieldsAndRefreshWidgetAPEntry", e.GetMessage());
  }
}

}  // namespace PDF
}  // namespace zel
