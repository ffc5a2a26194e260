#include "PDF/FieldTree.h"

#include <set>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "PDF/FieldIterator.h"
#include "PDF/Render/SmallRoutines.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/PDFAcroFormsImpl";

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return IsUsableObj(v) && !v->IsNull() ? v : nullptr;
}
Obj* DictOf(Obj* o) { return IsUsableObj(o) && o->IsDict() ? o : nullptr; }
Obj* ArrayOf(Obj* o) { return IsUsableObj(o) && o->IsArray() ? o : nullptr; }
const Obj* Id(Obj* o) { return o->Resolve(true); }

UString TextOf(Obj* o) {
  UString s;
  if (IsUsableObj(o) && o->IsString()) o->GetAsPDFText(s);
  return s;
}

// The dot-separated parts of a full field name, empty parts kept.
std::vector<UString> SplitAll(const UString& name) {
  std::vector<UString> parts;
  UString rest = name;
  for (int dot = FirstDot(rest); dot >= 0; dot = FirstDot(rest)) {
    parts.push_back(rest.Mid(0, dot));
    rest = rest.Mid(dot + 1, rest.GetLength() - dot - 1);
  }
  parts.push_back(rest);
  return parts;
}

// Index of the first element of `array` that is `obj`, or kNoIndex.
UInt32 IndexOf(Obj* array, Obj* obj) {
  if (!ArrayOf(array) || !obj) return Obj::kNoIndex;
  const Obj* id = Id(obj);
  for (UInt32 i = 0; i < array->Size(); ++i) {
    Obj* e = array->GetAt(i);
    if (e && Id(e) == id) return i;
  }
  return Obj::kNoIndex;
}

bool RemoveFrom(Obj* array, Obj* obj) {
  const UInt32 i = IndexOf(array, obj);
  if (i == Obj::kNoIndex) return false;
  array->EraseAt(i);
  return true;
}

// The AcroForm of the catalog, created when missing, and its Fields.
Obj* EnsureFields(SDF::SDFDoc& doc) {
  Obj* root = doc.GetRoot();
  ZEL_VERIFY(root && root->IsDict(), "The document has no catalog");
  Obj* form = DictOf(root->FindObj("AcroForm"));
  if (!form) {
    form = doc.CreateIndirectDict();
    root->Put("AcroForm", form);
  }
  Obj* fields = ArrayOf(form->FindObj("Fields"));
  if (!fields) {
    fields = doc.CreateIndirectArray();
    form->Put("Fields", fields);
  }
  return fields;
}

const char* FieldTypeName(Int32 type) {
  switch (type) {
    case Field::e_text: return "Tx";
    case Field::e_choice: return "Ch";
    case Field::e_signature: return "Sig";
    case Field::e_button: case Field::e_check: case Field::e_radio: return "Btn";
    default: return nullptr;
  }
}

// The 16 field keys a split moves from the widget to the new field.
constexpr const char* kSplitKeys[] = {"T",  "FT", "TU", "TM", "Ff", "AA",  "DA",   "Q",
                                      "DS", "RV", "Opt", "MaxLen", "TI", "I", "Lock", "SV"};

}  // namespace

Obj* GetAcroFormOf(SDF::SDFDoc& doc) {
  // A document made in memory may have no catalog yet: no form then.
  Obj* trailer = doc.GetTrailer();
  Obj* root = trailer ? DictOf(trailer->FindObj("Root")) : nullptr;
  return DictOf(Entry(root, "AcroForm"));
}

Obj* GetAcroFormIfComplete(SDF::SDFDoc& doc) {
  if (!doc.IsComplete()) return nullptr;
  return GetAcroFormOf(doc);
}

Obj* GetStructTreeRoot(SDF::SDFDoc& doc) {
  Obj* trailer = doc.GetTrailer();
  return Entry(trailer ? DictOf(trailer->FindObj("Root")) : nullptr, "StructTreeRoot");
}

Obj* FindChildByPartialName(Obj* node, const UString& part) {
  std::vector<std::pair<Obj*, UInt32>> work{{node, 0}};
  std::set<const Obj*> seen;
  while (!work.empty()) {
    auto [cur, depth] = work.back();
    work.pop_back();
    if (!DictOf(cur) || depth > kMaxFieldTreeDepth || !seen.insert(Id(cur)).second) continue;
    if (Obj* t = Entry(cur, "T")) {
      if (TextOf(t) == part) return cur;
      continue;
    }
    Obj* kids = ArrayOf(Entry(cur, "Kids"));
    if (!kids) continue;
    // Reverse push keeps the depth-first order of the array.
    for (UInt32 i = kids->Size(); i-- > 0;) work.emplace_back(kids->GetAt(i), depth + 1);
  }
  return nullptr;
}

Obj* FindFieldName(SDF::SDFDoc& doc, const UString& name, UString& rest) {
  rest = UString();
  Obj* form = GetAcroFormOf(doc);
  if (!form) return nullptr;
  Obj* fields = ArrayOf(Entry(form, "Fields"));
  if (!fields) {
    Common::OnSoftAssertion("field_arr != 0", __LINE__, kFile, "FindFieldName",
                            "AcroForm missing required Fields entry");
    return nullptr;
  }
  const int dot = FirstDot(name);
  const UString first = dot < 0 ? name : name.Mid(0, dot);
  UString remaining = dot < 0 ? UString() : name.Mid(dot + 1, name.GetLength() - dot - 1);
  Obj* current = nullptr;
  for (UInt32 i = 0; i < fields->Size() && !current; ++i) {
    Obj* e = DictOf(fields->GetAt(i));
    if (!e) continue;
    if (Obj* t = Entry(e, "T"); t && dot >= 0 && TextOf(t) == name) return e;
    current = FindChildByPartialName(e, first);
  }
  if (!current) return nullptr;
  bool had_rest = dot >= 0;
  while (had_rest) {
    const int d = FirstDot(remaining);
    const UString part = d < 0 ? remaining : remaining.Mid(0, d);
    Obj* kids = ArrayOf(Entry(current, "Kids"));
    Obj* found = nullptr;
    if (kids)
      for (UInt32 i = 0; i < kids->Size() && !found; ++i) found = FindChildByPartialName(kids->GetAt(i), part);
    if (!found) {
      rest = remaining;
      return current;
    }
    current = found;
    if (d < 0) break;
    remaining = remaining.Mid(d + 1, remaining.GetLength() - d - 1);
  }
  return current;
}

bool IsTerminalFieldNode(Obj* node) {
  Obj* kids = ArrayOf(Entry(node, "Kids"));
  if (!kids) return true;
  std::vector<std::pair<Obj*, UInt32>> work;
  for (UInt32 i = 0; i < kids->Size(); ++i) work.emplace_back(kids->GetAt(i), 1);
  std::set<const Obj*> seen;
  if (DictOf(node)) seen.insert(Id(node));
  while (!work.empty()) {
    auto [cur, depth] = work.back();
    work.pop_back();
    if (!DictOf(cur) || depth > kMaxFieldTreeDepth || !seen.insert(Id(cur)).second) continue;
    if (Entry(cur, "T")) return false;
    if (Obj* k = ArrayOf(Entry(cur, "Kids")))
      for (UInt32 i = 0; i < k->Size(); ++i) work.emplace_back(k->GetAt(i), depth + 1);
  }
  return true;
}

Obj* CreateFieldNodes(SDF::SDFDoc& doc, Obj* container, const UString& name, Int32 type) {
  if (name.Empty()) return container;
  const std::vector<UString> parts = SplitAll(name);
  Obj* first = nullptr;
  Obj* prev = DictOf(container);
  for (size_t i = 0; i < parts.size(); ++i) {
    Obj* node = doc.CreateIndirectDict();
    node->PutNew<SDF::Str>("T", parts[i]);
    if (prev) node->Put("Parent", prev);
    if (first) prev->FindObj("Kids")->PushBack(node);
    if (i + 1 < parts.size()) node->Put("Kids", SDF::MakeObj<SDF::Array>());
    if (!first) first = node;
    prev = node;
  }
  const char* ft = FieldTypeName(type);
  if (!ft || type < 0 || type > Field::e_signature)
    throw Common::Exception("ft", __LINE__, kFile, "CreateFieldNodes", "Unknown field type");
  prev->PutNew<SDF::Name>("FT", ft);
  if (ArrayOf(container)) {
    container->PushBack(first);
  } else if (DictOf(container)) {
    Obj* kids = ArrayOf(container->FindObj("Kids"));
    if (!kids) kids = container->PutNew<SDF::Array>("Kids");
    kids->PushBack(first);
  }
  return prev;
}

Obj* SplitFieldFromWidget(SDF::SDFDoc& doc, Obj* node, Obj* container) {
  Obj* field = doc.CreateIndirectDict();
  Obj* list = container;
  if (DictOf(container)) {
    field->Put("Parent", container);
    list = container->FindObj("Kids");
    if (!ArrayOf(list))
      throw Common::Exception("false", __LINE__, __FILE__, "Get", "The dictionary does not contain required key: Kids");
  }
  if (ArrayOf(list)) {
    const UInt32 i = IndexOf(list, node);
    if (i != Obj::kNoIndex) list->Replace(i, field);
  }
  field->PutNew<SDF::Array>("Kids")->PushBack(node);
  node->Put("Parent", field);
  for (const char* key : kSplitKeys) {
    Obj* v = node->FindObj(key);
    if (!v) continue;
    field->Put(key, v->IsIndirect() ? v : v->Clone());
    node->Erase(key);
  }
  return field;
}

Field InteractiveFieldCreate(SDF::SDFDoc& doc, const UString& name, Int32 type, bool& reused) {
  UString rest;
  Obj* root = FindFieldName(doc, name, rest);
  reused = false;
  Obj* result = nullptr;
  if (!root) {
    result = CreateFieldNodes(doc, EnsureFields(doc), name, type);
  } else if (!rest.Empty()) {
    if (IsTerminalFieldNode(root))
      throw Common::Exception("!IsTerminalFieldNode(root)", __LINE__, kFile, "InteractiveFieldCreate",
                              "An existing field of the same type already has this name");
    result = CreateFieldNodes(doc, root, rest, type);
  } else {
    if (!IsTerminalFieldNode(root))
      throw Common::Exception("IsTerminalFieldNode(root)", __LINE__, kFile, "InteractiveFieldCreate",
                              "An existing field of the same type already has this name");
    const Field existing(root);
    const Field::Type have = existing.GetType();
    if (have != type) {
      if (have != Field::e_check && have != Field::e_radio)
        throw Common::Exception("false", __LINE__, kFile, "InteractiveFieldCreate",
                                "An existing field with the same name has a different type");
      Common::OnSoftAssertion("false", __LINE__, kFile, "InteractiveFieldCreate",
                              "An existing field with the same name has a different type");
      reused = true;
    }
    Obj* kids = ArrayOf(Entry(root, "Kids"));
    Obj* field = root;
    if (!kids && !Entry(root, "Subtype")) {
      result = root;
    } else {
      if (!kids) {
        Obj* parent = DictOf(Entry(root, "Parent"));
        field = SplitFieldFromWidget(doc, root, parent ? parent : EnsureFields(doc));
        reused = true;
        kids = field->FindObj("Kids");
      }
      Obj* widget = doc.CreateIndirectDict();
      widget->Put("Parent", field);
      kids->PushBack(widget);
      result = widget;
    }
  }
  Field f(result);
  if (!reused) {
    switch (type) {
      case Field::e_check: f.SetFlag(Field::e_pushbutton, false), f.SetFlag(Field::e_radio_flag, false); break;
      case Field::e_radio: f.SetFlag(Field::e_pushbutton, false), f.SetFlag(Field::e_radio_flag, true); break;
      case Field::e_button: f.SetFlag(Field::e_pushbutton, true), f.SetFlag(Field::e_radio_flag, false); break;
      default: break;
    }
  }
  return f;
}

void RemoveAcroformReferences(const Field& field) {
  Obj* node = field.GetSDFObj();
  if (!(node && node->GetDoc()))
    throw Common::Exception("mp_leaf_node && mp_leaf_node->GetDoc()", __LINE__, kFile, "RemoveAcroformReferences",
                            "corrupt forms");
  std::set<const Obj*> seen{Id(node)};
  while (true) {
    Obj* parent = DictOf(Entry(node, "Parent"));
    if (!parent) break;
    Obj* kids = ArrayOf(Entry(parent, "Kids"));
    if (!kids) break;
    RemoveFrom(kids, node);
    if (kids->Size() > 0) return;
    if (!seen.insert(Id(parent)).second || seen.size() > kMaxFieldChain) return;
    node = parent;
  }
  Obj* fields = ArrayOf(Entry(GetAcroFormOf(*node->GetDoc()), "Fields"));
  if (fields) RemoveFrom(fields, node);
}

void RemoveWidgetFromFieldTree(SDF::SDFDoc& doc, Obj* annot) {
  Obj* st = Entry(annot, "Subtype");
  if (!st || !st->IsName() || std::string(st->GetName()) != "Widget") return;
  Obj* fields = ArrayOf(Entry(GetAcroFormOf(doc), "Fields"));
  if (!fields) return;
  Obj* parent = DictOf(Entry(annot, "Parent"));
  if (!parent) {
    RemoveFrom(fields, annot);
    return;
  }
  Obj* kids = ArrayOf(Entry(parent, "Kids"));
  if (!kids) return;
  RemoveFrom(kids, annot);
  if (kids->Size() == 0) RemoveFrom(fields, parent);
}

Obj* FindFieldLeafByFullName(SDF::SDFDoc& doc, const UString& name) {
  for (FieldIterator it = FieldIterator::BeginAt(GetAcroFormOf(doc)); !it.AtEnd(); it.Next())
    if (Field(it.Current()).GetFullName() == name) return it.Current();
  return nullptr;
}

void ApplyXFAValues(SDF::SDFDoc& doc) {
  auto& table = doc.XFAPendingValues();
  if (table.empty()) return;
  std::map<std::string, SDF::ObjPtr> pending;
  pending.swap(table);
  // One walk indexes the leaves by full name; the first leaf of a name wins.
  std::map<std::string, Obj*> leaves;
  for (FieldIterator it = FieldIterator::BeginAt(GetAcroFormOf(doc)); !it.AtEnd(); it.Next())
    leaves.emplace(Field(it.Current()).GetFullNameUtf8(), it.Current());
  for (auto& [name, value] : pending) {
    auto found = leaves.find(name);
    if (found == leaves.end()) continue;
    try {
      Field(found->second).SetValue(value.get(), false);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, kFile, "ApplyXFAValues", e.what());
    }
  }
  if (Obj* form = GetAcroFormOf(doc)) form->Erase("XFA");
}

}  // namespace PDF
}  // namespace zel
