/*
 * Reads form fields straight from their dictionaries and adds new ones to a document. Questions
 * about one node, such as its type, full name or signed state, climb the Parent chain through
 * ParentWalk, so inherited entries count. Lookups by name go the other way, from Fields down
 * through Kids, matching one dotted part per named level. CreateFieldWidget joins the two
 * directions: it searches for the full name first, then either hangs a widget under the field
 * found or builds the nodes that are missing.
 */
#include "PDF/FieldServices.h"

#include <cstring>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Render/SmallRoutines.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/FieldServices";

// Only an indirect object is asked whether it is free; a direct one passes once it is non-null.
bool Usable(const Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()); }
Obj* DictOrNull(Obj* obj) { return Usable(obj) && obj->IsDict() ? obj : nullptr; }

// The parent of a field node, or null at the top, at a loop and below the
// depth cap.
class ParentWalk {
 public:
  explicit ParentWalk(Obj* start) : m_current(DictOrNull(start)) {
    if (m_current) m_seen.insert(m_current);
  }
  Obj* Current() const { return m_current; }
  void Next() {
    Obj* parent = m_current ? DictOrNull(m_current->FindObj("Parent")) : nullptr;
    // The start node counts towards the cap, so a walk visits at most 64 nodes. The size is tested
    // first, and a failed insert means the parent was met before.
    if (parent && (m_seen.size() >= kMaxFieldDepth || !m_seen.insert(parent->Resolve(true)).second)) parent = nullptr;
    m_current = parent;
  }

 private:
  Obj* m_current;
  std::set<const Obj*> m_seen;
};

std::string TextOf(Obj* str) {
  if (!Usable(str) || !str->IsString()) return std::string();
  return str->GetAsPDFText();
}

// The three button kinds share one name and are told apart by bits of Ff, which the caller has to
// write as well. Null means that no FT is to be written.
const char* FieldTypeName(FieldType type) {
  switch (type) {
    case e_field_button:
    case e_field_check:
    case e_field_radio:
      return "Btn";
    case e_field_text:
      return "Tx";
    case e_field_choice:
      return "Ch";
    case e_field_signature:
      return "Sig";
    default:
      return nullptr;
  }
}

// The dot-separated parts of a UTF-8 full field name, empty parts kept.
std::vector<std::string> SplitName(const std::string& name) {
  std::vector<std::string> parts;
  // Splitting is done on the UString, so the offsets count its units and not UTF-8 bytes. "a..b"
  // gives "a", "" and "b", and an empty name gives one empty part, so the result has at least one
  // element.
  UString rest = UString::FromUtf8StdString(name);
  for (int dot = FirstDot(rest); dot >= 0; dot = FirstDot(rest)) {
    parts.push_back(rest.Mid(0, dot).ConvertToUtf8());
    rest = rest.Mid(dot + 1, rest.GetLength() - dot - 1);
  }
  parts.push_back(rest.ConvertToUtf8());
  return parts;
}

// The kid of `kids` whose own T is `part`, or null.
Obj* FindKidNamed(Obj* kids, const std::string& part) {
  // Looks at this one array only; it neither descends nor looks through kids that have no T.
  if (!Usable(kids) || !kids->IsArray()) return nullptr;
  for (UInt32 i = 0; i < kids->Size(); ++i) {
    Obj* kid = DictOrNull(kids->GetAt(i));
    if (!kid) continue;
    Obj* t = kid->FindObj("T");
    if (t && t->IsString() && TextOf(t) == part) return kid;
  }
  return nullptr;
}

// Entries that belong to the widget side of a field that is its own widget.
bool IsWidgetKey(const char* key) {
  // Keys not listed here, such as T, FT, Ff, V and Parent, stay on the field when its widget is
  // split off.
  static const char* const kKeys[] = {"Type", "Subtype", "Rect", "Contents", "P",  "NM", "M",  "F",   "AP", "AS",
                                      "Border", "C",     "StructParent", "OC", "H",  "MK", "A",  "AA",  "BS"};
  for (const char* k : kKeys)
    if (std::strcmp(k, key) == 0) return true;
  return false;
}

// Moves the widget entries of a field that is its own widget into a new
// kid, which takes the field's place in its page's Annots.
void SplitMergedWidget(SDF::SDFDoc& doc, Obj* field) {
  Obj* subtype = field->FindObj("Subtype");
  if (!subtype || !subtype->IsName() || std::strcmp(subtype->GetName(), "Widget") != 0) return;
  SDF::Indirect* kid = doc.CreateIndirectDict();
  std::vector<std::string> moved;
  for (auto it = field->DictBegin(); it != field->DictEnd(); ++it) {
    const char* key = it->first->GetName();
    if (!IsWidgetKey(key)) continue;
    // An indirect value is shared by both dictionaries for the moment, while a direct one is
    // cloned so that the kid has its own copy before the field's entry is erased.
    kid->Put(SDF::Name(key), it->second->IsIndirect() ? it->second : it->second->Clone());
    moved.push_back(key);
  }
  kid->Put(SDF::Name("Parent"), field);
  if (Obj* page = DictOrNull(kid->FindObj("P"))) {
    Obj* annots = page->FindObj("Annots");
    if (annots && annots->IsArray()) {
      for (UInt32 i = 0; i < annots->Size(); ++i) {
        // The page must list the new kid instead of the field, which is about to lose its Rect and
        // appearance. Entries are matched by object number and document.
        Obj* a = annots->GetAt(i);
        if (a && a->IsIndirect() && a->GetObjNum() == field->GetObjNum() && a->GetDoc() == field->GetDoc())
          annots->Replace(i, kid);
      }
    }
  }
  // Erasing waits until the loop over the dictionary is finished, so the iteration never runs over
  // entries being removed.
  for (const std::string& key : moved) field->Erase(SDF::Name(key.c_str()));
  field->PutNew<SDF::Array>(SDF::Name("Kids"))->PushBack(kid);
}

}  // namespace

Int32 GetAnnotType(Obj* annot) {
  if (!DictOrNull(annot))
    throw Common::Exception("annot.IsValid()", __LINE__, kFile, "GetAnnotType", "Not a valid annotation");
  Obj* subtype = annot->FindObj("Subtype");
  if (!subtype || !subtype->IsName()) return e_annot_unknown;
  // The annotation code's registry numbers subtypes as this enumeration does.
  return Annot::TypeFromName(subtype->GetName());
}

// The nearest holder wins, whatever the kind of its value, so callers check the type of what they
// get.
Obj* FindInheritedFieldEntry(Obj* field, const char* key) {
  for (ParentWalk walk(field); walk.Current(); walk.Next())
    if (Obj* value = walk.Current()->FindObj(key)) return value;
  return nullptr;
}

Obj* GetWidgetField(Obj* widget) {
  Obj* dict = DictOrNull(widget);
  if (!dict) return nullptr;
  if (dict->FindObj("T") || dict->FindObj("FT")) return dict;
  return DictOrNull(dict->FindObj("Parent"));
}

// Names are gathered from the leaf upwards and joined in reverse: c under b under a is collected
// as c, b, a and becomes "a.b.c". A node without a T string, such as a plain widget kid, adds
// nothing.
std::string GetFieldFullName(Obj* field) {
  std::vector<std::string> parts;
  for (ParentWalk walk(field); walk.Current(); walk.Next()) {
    Obj* t = walk.Current()->FindObj("T");
    if (t && t->IsString()) parts.push_back(TextOf(t));
  }
  std::string name;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!name.empty()) name += '.';
    name += *it;
  }
  return name;
}

FieldType GetFieldType(Obj* field) {
  Obj* ft = FindInheritedFieldEntry(field, "FT");
  if (!ft || !ft->IsName()) return e_field_other;
  const char* name = ft->GetName();
  if (std::strcmp(name, "Btn") == 0) {
    // Ff is inherited separately from FT and may come from another ancestor. The push-button bit
    // is tested first: 32768 gives a radio button, 65536 or 98304 a push button, and 0 or a
    // missing Ff a check box.
    Obj* ff = FindInheritedFieldEntry(field, "Ff");
    const Int32 flags = ff && ff->IsNumber() ? static_cast<Int32>(ff->GetNumber()) : 0;
    if (flags & kFieldFlagPushButton) return e_field_button;
    return (flags & kFieldFlagRadio) ? e_field_radio : e_field_check;
  }
  if (std::strcmp(name, "Tx") == 0) return e_field_text;
  if (std::strcmp(name, "Ch") == 0) return e_field_choice;
  if (std::strcmp(name, "Sig") == 0) return e_field_signature;
  return e_field_other;
}

bool IsSignedSignatureField(Obj* field) {
  // The type is checked first, so a dictionary in V counts only for a signature field.
  if (GetFieldType(field) != e_field_signature) return false;
  return DictOrNull(FindInheritedFieldEntry(field, "V")) != nullptr;
}

Obj* FindFieldByFullName(Obj* acro_form, const std::string& full_name) {
  Obj* form = DictOrNull(acro_form);
  Obj* fields = form ? form->FindObj("Fields") : nullptr;
  if (!fields || !fields->IsArray()) return nullptr;
  // Depth-first over /Kids, following the dotted name; a node met twice or
  // too deep ends its branch.
  const std::vector<std::string> parts = SplitName(full_name);
  // One array still to be searched: its named kids must match the name part at index `part`, and
  // `depth` counts the Kids levels below Fields.
  struct Step {
    Obj* kids;
    size_t part;
    UInt32 depth;
  };
  std::vector<Step> work{{fields, 0, 0}};
  std::set<const Obj*> seen;
  while (!work.empty()) {
    // Copied, because pop_back destroys the element and the loop below pushes new ones.
    const Step step = work.back();
    work.pop_back();
    // Runs from the last entry to the first, so of two kids in one array that both complete the
    // name, the later one is returned. An empty array skips the loop.
    for (UInt32 i = step.kids->Size(); i-- > 0;) {
      Obj* kid = DictOrNull(step.kids->GetAt(i));
      if (!kid || !seen.insert(kid->Resolve(true)).second) continue;
      Obj* t = kid->FindObj("T");
      // A kid without T uses up no part of the name. For "a.b", the kid named a sends its Kids on
      // with part 1, while a nameless kid there would send its own on with part 0.
      size_t next = step.part;
      if (t && t->IsString()) {
        if (TextOf(t) != parts[step.part]) continue;
        if (step.part + 1 == parts.size()) return kid;
        next = step.part + 1;
      }
      Obj* kid_kids = kid->FindObj("Kids");
      if (kid_kids && kid_kids->IsArray() && step.depth + 1 < kMaxFieldDepth)
        work.push_back({kid_kids, next, step.depth + 1});
    }
  }
  return nullptr;
}

Obj* CreateFieldWidget(SDF::SDFDoc& doc, const std::string& full_name, FieldType type) {
  static constexpr const char* kFunction = "CreateFieldWidget";
  Obj* catalog = doc.GetRoot();
  if (!catalog) throw Common::Exception("root", __LINE__, kFile, kFunction, "The document has no catalog");
  Obj* form = DictOrNull(catalog->FindObj("AcroForm"));
  if (!form) {
    form = doc.CreateIndirectDict();
    catalog->Put(SDF::Name("AcroForm"), form);
  }
  Obj* fields = form->FindObj("Fields");
  if (!fields || !fields->IsArray()) fields = form->PutNew<SDF::Array>(SDF::Name("Fields"));

  // A match can only come from a Fields array that already had entries, so the type error below is
  // thrown before anything in the document is changed.
  if (Obj* existing = FindFieldByFullName(form, full_name)) {
    const FieldType existing_type = GetFieldType(existing);
    if (existing_type != type) {
      const bool buttons = existing_type == e_field_check || existing_type == e_field_radio;
      if (!buttons)
        throw Common::Exception("false", __LINE__, kFile, kFunction,
                                "An existing field with the same name has a different type");
      // The existing field keeps its own FT and Ff; the requested type is not written anywhere.
      Common::OnSoftAssertion("false", __LINE__, kFile, kFunction,
                              "A button field joins an existing field of another type");
    }
    Obj* kids = existing->FindObj("Kids");
    if (!kids || !kids->IsArray()) {
      // A field that is its own widget must first hand that widget to a kid, or its old appearance
      // would stay on the parent beside the new one. A field that is no widget is left without
      // Kids, hence the second check.
      SplitMergedWidget(doc, existing);
      kids = existing->FindObj("Kids");
      if (!kids || !kids->IsArray()) kids = existing->PutNew<SDF::Array>(SDF::Name("Kids"));
    }
    // The new widget carries only Parent and inherits its name and type; Subtype, Rect and the
    // rest are left to the caller.
    SDF::Indirect* widget = doc.CreateIndirectDict();
    widget->Put(SDF::Name("Parent"), existing);
    kids->PushBack(widget);
    return widget;
  }

  Obj* level = fields;
  Obj* parent = nullptr;
  const std::vector<std::string> parts = SplitName(full_name);
  for (size_t i = 0; i < parts.size(); ++i) {
    // Existing intermediate nodes are reused, but the last part always gets a new node, since the
    // full name was not found. For "a.b.c" with only a present, b and c are created.
    Obj* node = i + 1 < parts.size() ? FindKidNamed(level, parts[i]) : nullptr;
    if (!node) {
      node = doc.CreateIndirectDict();
      node->PutNew<SDF::Str>(SDF::Name("T"), UString::FromUtf8StdString(parts[i]));
      // A node placed directly in Fields gets no Parent, which is where upward walks end.
      if (parent) node->Put(SDF::Name("Parent"), parent);
      level->PushBack(node);
    }
    if (i + 1 < parts.size()) {
      Obj* kids = node->FindObj("Kids");
      if (!kids || !kids->IsArray()) kids = node->PutNew<SDF::Array>(SDF::Name("Kids"));
      level = kids;
      parent = node;
    } else {
      if (const char* ft = FieldTypeName(type)) node->PutNew<SDF::Name>(SDF::Name("FT"), ft);
      if (type == e_field_radio) node->PutNew<SDF::Number>(SDF::Name("Ff"), kFieldFlagRadio);
      if (type == e_field_button) node->PutNew<SDF::Number>(SDF::Name("Ff"), kFieldFlagPushButton);
      return node;
    }
  }
  return nullptr;
}

}  // namespace PDF
}  // namespace zel
