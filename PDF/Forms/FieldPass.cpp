/*
 * Merges form fields that share a name and regenerates widget appearances. The pass walks the
 * leaves once, remembering the first field of each full name and collecting the later ones, and
 * attaches these as kids only after the walk, so the tree is not restructured while it is
 * iterated. AttachAsWidget does the restructuring for both the pass and MergeField;
 * HoistWidgetValue then moves leftover values up and refreshes one widget. InstallFormServices
 * hands two static objects to the layers below.
 */
#include "PDF/Forms/FieldPass.h"

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/AnnotServices.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldAppearances.h"
#include "PDF/Forms/WidgetStates.h"
#include "PDF/OCG/Context.h"
#include "PDF/PDFDoc.h"
#include "PDF/XFAParser.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/FieldMerge";

// Entries that belong to the field rather than to its widget; a node turned into a kid loses all
// of them so that it inherits from its new parent.
constexpr const char* kMergeKeys[] = {"T",  "V",  "FT", "DV", "MaxLen", "Ff", "TU", "TM", "AA",
                                      "Opt", "DA", "Q", "DS", "RV", "TI", "I", "Lock", "SV"};

Obj* Entry(Obj* dict, const char* key) {
  if (!IsUsableObj(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return IsUsableObj(v) && !v->IsNull() ? v : nullptr;
}

bool IsWidget(Obj* node) {
  Obj* st = Entry(node, "Subtype");
  return st && st->IsName() && std::string(st->GetName()) == "Widget";
}

// Steps shared by the merge and the pass: `other` becomes a kid of the
// actual field of `field`; answers that field (null when none).
Obj* AttachAsWidget(const Field& field, Obj* other) {
  Obj* leaf = field.GetSDFObj();
  if (!(leaf && leaf->GetDoc()))
    throw Common::Exception("mp_leaf_node && mp_leaf_node->GetDoc()", __LINE__, kFile, "MergeField", "corrupt forms");
  Obj* target = GetActualField(field).GetSDFObj();
  // The same object on both sides is refused, as it would otherwise become its own parent.
  if (!target || !other || other->Resolve() == target->Resolve()) return nullptr;
  SDF::SDFDoc& doc = *leaf->GetDoc();
  RemoveAcroformReferences(Field(other));
  Obj* kids = Entry(target, "Kids");
  if (!kids || !kids->IsArray()) {
    // A target without a Kids array is split into field and widget first; the container is where
    // it hangs, its Parent or, for a root field, the form's Fields.
    Obj* parent = Entry(target, "Parent");
    Obj* container = parent && parent->IsDict() ? parent : Entry(GetAcroFormOf(doc), "Fields");
    target = SplitFieldFromWidget(doc, target, container);
    kids = target->FindObj("Kids");
  }
  if (kids->Size() > 0) {
    // V and DV left on the first kid move up before `other` joins, so the widgets share them
    // through the field. A direct value is cloned because the kid's entry is erased next.
    Obj* first = kids->GetAt(0);
    for (const char* key : {"V", "DV"}) {
      Obj* v = Entry(first, key);
      if (!v) continue;
      target->Put(key, v->IsIndirect() ? v : v->Clone());
      first->Erase(key);
    }
  }
  other->Put("Parent", target);
  kids->PushBack(other->IsIndirect() ? other : (other->GetOwnerIndirect() ? other->GetOwnerIndirect() : other));
  return target;
}

class FormServices : public iAnnotServices {
 public:
  void RefreshFieldAppearances(PDFDoc& doc) override { RefreshFieldAppearancesPass(doc); }
  std::optional<bool> EvaluateOptionalContent(OCG::Context& ctx, Obj* annot) override {
    if (!annot || annot->IsFree() || !annot->IsDict()) return std::nullopt;
    return ctx.Evaluate(annot->FindObj("OC"));
  }
};

FormServices g_services;
XFADatasetsReader g_xfa_reader;

}  // namespace

void MergeField(const Field& field, Obj* other, bool take_keys) {
  Obj* target = AttachAsWidget(field, other);
  if (!target) return;
  for (const char* key : kMergeKeys) {
    Obj* v = other->FindObj(key);
    if (v) {
      if (take_keys && std::string(key) != "T") target->Put(key, v->IsIndirect() ? v : v->Clone());
      other->Erase(key);
    } else if (take_keys && std::string(key) != "V") {
      // An entry that `other` lacks is cleared from the field too, so no stale flag or limit
      // survives; V is spared and the field keeps its value.
      target->Erase(key);
    }
  }
}

void HoistWidgetValue(Obj* leaf) {
  Field field(leaf);
  if (!field.IsValid() || !IsWidget(leaf)) return;
  Obj* parent = Entry(leaf, "Parent");
  Obj* wv = Entry(leaf, "V");
  if (parent && parent->IsDict() && wv && !Entry(leaf, "T")) {
    Obj* kids = Entry(parent, "Kids");
    Obj* pv = Entry(parent, "V");
    const UInt32 kid_count = kids && kids->IsArray() ? kids->Size() : 0;
    // An empty widget text does not overwrite a filled text field: a parent V of (abc) whose only
    // kid holds () stays abc, while with two kids the field becomes empty.
    const bool keep_parent = field.GetType() == Field::e_text && pv && kid_count <= 1 && pv->IsString() &&
                             pv->Size() > 0 && wv->IsString() && wv->Size() == 0;
    if (!keep_parent) parent->Put("V", wv->IsIndirect() ? wv : wv->Clone());
    if (kids && kids->IsArray())
      for (UInt32 i = 0; i < kids->Size(); ++i) {
        Obj* k = kids->GetAt(i);
        if (IsUsableObj(k) && k->IsDict()) k->Erase("V");
      }
    // Needed as well for a leaf that its parent's Kids does not list.
    leaf->Erase("V");
  }
  RefreshContext ctx;
  ctx.SetActiveOnly(false);
  Annot widget(leaf);
  RefreshWidgetAppearance(widget, ctx);
}

void RefreshFieldAppearancesPass(PDFDoc& doc) {
  // The pass writes appearance streams only: resources and fonts stay.
  const Forms::AppearanceCacheScope cache;
  std::map<std::string, Obj*> owners;
  std::vector<Obj*> owner_order;
  std::map<const Obj*, std::vector<Obj*>> duplicates;
  for (FieldIterator it = FieldIterator::BeginAt(doc.GetAcroForm()); !it.AtEnd(); it.Next()) {
    Obj* leaf = it.Current();
    // Caught per leaf, so one corrupt field is reported and the walk goes on.
    try {
      const std::string name = Field(leaf).GetFullNameUtf8();
      Obj* actual = GetActualField(Field(leaf)).GetSDFObj();
      if (!name.empty()) {
        auto found = owners.find(name);
        if (found == owners.end()) {
          if (actual) {
            owners.emplace(name, actual);
            owner_order.push_back(actual);
          }
        } else if (actual && actual->Resolve() != found->second->Resolve()) {
          // If three separate fields are all named x, the first becomes the owner and the other
          // two wait in its list.
          duplicates[found->second->Resolve()].push_back(leaf);
        }
      }
      HoistWidgetValue(leaf);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, kFile, "RefreshFieldAppearances", e.what());
    }
  }
  for (Obj* owner : owner_order) {
    auto found = duplicates.find(owner->Resolve());
    if (found == duplicates.end()) continue;
    for (Obj* dup : found->second) {
      if (!AttachAsWidget(Field(owner), dup)) continue;
      // The owner's entries win: the duplicate's are dropped without being copied, before the
      // refresh below reads the widget.
      for (const char* key : kMergeKeys) dup->Erase(key);
      HoistWidgetValue(dup);
    }
  }
}

void InstallFormServices(bool install) noexcept {
  SetAnnotServices(install ? &g_services : nullptr);
  SDF::SetXFADatasetsReader(install ? &g_xfa_reader : nullptr);
}

}  // namespace PDF
}  // namespace zel
