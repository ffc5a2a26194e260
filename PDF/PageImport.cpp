/*
 * Copies pages of one document into another and repairs what copying alone would break. The import
 * first walks the source pages, builds the list of objects to copy and records what must stay
 * behind, and then runs the copy through one cloner. Afterwards it puts inherited attributes,
 * annotations, form fields, optional content, scripts and bookmarks in order. These repairs must
 * follow the copy, since they find a new page by its source page. A bad page list or a failed copy
 * throws, while trouble with the structure or a single widget is reported and the import goes on.
 */
#include "PDF/PageImport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

#include "Common/Exception.h"
#include "PDF/Action.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/FieldServices.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/GStateVisitors.h"
#include "PDF/LinkDestinations.h"
#include "PDF/OCG/Config.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Struct/ContentItemServices.h"
#include "PDF/Struct/PageStructureProcessor.h"
#include "SDF/ObjPut.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/PageImport";
constexpr const char* kImportFunction = "IMPL_ZEL_PDFDocImportPages";
constexpr const char* kFixFunction = "IMPL_ZEL_PDFDocFixAnnots";

bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
// Null and a reference to a freed object both count as absent. The two helpers below add a type
// test, so an entry of the wrong type is handled like a missing one.
bool Usable(const Obj* obj) { return obj && !IsFreeRef(obj); }
Obj* DictOrNull(Obj* obj) { return Usable(obj) && obj->IsDict() ? obj : nullptr; }
Obj* ArrayOrNull(Obj* obj) { return Usable(obj) && obj->IsArray() ? obj : nullptr; }

void Report(const char* function, const std::string& message) {
  Common::OnSoftAssertion("false", __LINE__, kFile, function, message.c_str());
}

[[noreturn]] void Fail(const char* condition, const std::string& message) {
  // Unlike Report, this ends the import. The message is passed as an argument of "%s", so a
  // percent sign in it is not read as a format.
  throw Common::Exception(condition, __LINE__, kFile, kImportFunction, "%s", message.c_str());
}

// Page entries that may come along. The import skips the value of every other key, and that
// includes /Parent, which would lead from the page into the source's page tree.
const char* const kKnownPageKeys[] = {
    "Type",  "Contents", "Resources",    "MediaBox",     "CropBox",  "Rotate",  "Thumb",    "BleedBox",
    "TrimBox", "ArtBox", "Group",        "Annots",       "PZ",       "LastModified", "BoxColorInfo", "Dur",
    "Trans", "Metadata", "PieceInfo",    "Tabs",         "UserUnit", "VP",      "AA",       "TemplateInstantiated"};

bool IsKnownPageKey(const char* key) {
  for (const char* k : kKnownPageKeys)
    if (std::strcmp(k, key) == 0) return true;
  return false;
}

Int32 ActionType(Obj* action) {
  if (!DictOrNull(action)) return Action::e_Unknown;
  Obj* s = action->FindObj("S");
  return s && s->IsName() ? GetActionTypeFromName(s->GetName()) : Action::e_Unknown;
}

// Both kinds are kept out of the plain copy of an annotation; the annotation repair later gets the
// source annotation to work from.
bool IsGoToOrRendition(Obj* action) {
  const Int32 type = ActionType(action);
  return type == Action::e_GoTo || type == Action::e_Rendition;
}

using SkipMap = SDF::ImportObjClonerMap::SkipMap;

void SkipIn(SkipMap& map, Obj* container, Obj* value) {
  // Records one link, the value under the resolved container that holds it. The skip set of the
  // import, in contrast, lists objects whoever holds them.
  if (container && value) map[container->Resolve(true)].insert(value);
}

// Go-to and rendition entries of an AA dictionary are left out.
void SkipAdditionalActions(SkipMap& map, Obj* aa) {
  if (!DictOrNull(aa)) return;
  for (auto it = aa->DictBegin(); it != aa->DictEnd(); ++it)
    if (Usable(it->second) && IsGoToOrRendition(it->second)) SkipIn(map, aa, it->second);
}

bool AnySignedSignatureField(Obj* acro_form) {
  Obj* fields = DictOrNull(acro_form) ? ArrayOrNull(acro_form->FindObj("Fields")) : nullptr;
  if (!fields) return false;
  std::vector<std::pair<Obj*, UInt32>> work;
  for (UInt32 i = 0; i < fields->Size(); ++i) work.emplace_back(fields->GetAt(i), 0);
  // The work list stands in for recursion. A field met again through a /Kids loop is dropped by
  // this set, and a deep chain ends at kMaxFieldDepth.
  std::set<const Obj*> seen;
  while (!work.empty()) {
    auto [node, depth] = work.back();
    work.pop_back();
    if (!DictOrNull(node) || !seen.insert(node->Resolve(true)).second || depth >= kMaxFieldDepth) continue;
    if (IsSignedSignatureField(node)) return true;
    if (Obj* kids = ArrayOrNull(node->FindObj("Kids")))
      for (UInt32 i = 0; i < kids->Size(); ++i) work.emplace_back(kids->GetAt(i), depth + 1);
  }
  return false;
}

// A value carried into another document: scalars as direct copies,
// containers through the object importer.
Obj* ImportValue(SDF::SDFDoc& dest, Obj* value) {
  Obj* v = value->Resolve(true);
  if (!v->IsContainer()) return v->Clone();
  return dest.ImportObj(value, true);
}

bool ContainsObj(Obj* array, Obj* obj) {
  if (!ArrayOrNull(array)) return false;
  for (UInt32 i = 0; i < array->Size(); ++i)
    if (array->GetAt(i) == obj) return true;
  return false;
}

Obj* GetOrPutArray(Obj* dict, const char* key) {
  Obj* a = dict->FindObj(key);
  if (ArrayOrNull(a)) return a;
  // An entry that is no array is replaced by an empty one, so the caller can append without a
  // further test.
  return dict->PutNew<SDF::Array>(key);
}

Obj* GetOrPutDict(Obj* dict, const char* key) {
  Obj* d = dict->FindObj(key);
  if (DictOrNull(d)) return d;
  return dict->PutNew<SDF::Dict>(key);
}

// The configuration's ON (or OFF) list; an empty one is put in when it has
// none that is an array.
Obj* GroupList(OCG::Config& config, bool on) {
  if (Obj* list = on ? config.GetOnArray() : config.GetOffArray()) return list;
  // release() hands the new list to the configuration, so the list is read back from there instead
  // of being kept in a local pointer.
  if (on) config.SetOnArray(SDF::MakeObj<SDF::Array>().release());
  else config.SetOffArray(SDF::MakeObj<SDF::Array>().release());
  return on ? config.GetOnArray() : config.GetOffArray();
}

// Merges the copied optional-content configuration into the destination.
void MergeOptionalContent(SDF::SDFDoc& dest, Obj* new_config, Obj* new_ocgs) {
  Obj* catalog = dest.GetRoot();
  Obj* props = GetOrPutDict(catalog, "OCProperties");
  Obj* ocgs = GetOrPutArray(props, "OCGs");
  std::vector<Obj*> added;
  if (ArrayOrNull(new_ocgs)) {
    for (UInt32 i = 0; i < new_ocgs->Size(); ++i) {
      Obj* group = new_ocgs->GetAt(i);
      if (!Usable(group)) continue;
      // References are appended as they are, while a direct group is cloned because it already
      // belongs to the copied list. The copied list's own pointer goes into `added`, as the ON and
      // OFF lists are searched by pointer.
      ocgs->PushBack(group->IsIndirect() ? group : group->Clone());
      added.push_back(group);
    }
  }
  Obj* d = GetOrPutDict(props, "D");
  // Without a copied configuration the groups are still registered, but no order or state is
  // merged.
  if (!DictOrNull(new_config)) return;
  if (Obj* order = ArrayOrNull(new_config->FindObj("Order"))) {
    Obj* dest_order = GetOrPutArray(d, "Order");
    for (UInt32 i = 0; i < order->Size(); ++i) {
      Obj* e = order->GetAt(i);
      if (!Usable(e)) continue;
      // A one-element array is kept only when that element is a dictionary: a label alone, with no
      // group beside it, is dropped, and so is an empty array. A label followed by a group is
      // kept.
      const bool keep = e->IsDict() || (e->IsArray() && (e->Size() > 1 || (e->Size() == 1 && DictOrNull(e->GetAt(0)))));
      if (keep) dest_order->PushBack(e->IsIndirect() ? e : e->Clone());
    }
  }
  const OCG::Config source(new_config);
  OCG::Config dest_config(d);
  const bool new_off_based = source.GetBaseStateName() == "OFF";
  bool to_on = false;
  // The state lists hold the exceptions to the base state. Under an OFF base the visible groups
  // must be listed in ON; under any other base the hidden ones must be listed in OFF.
  if (dest_config.GetBaseStateName() == "OFF") {
    to_on = true;
  } else if (!dest_config.GetOnArray() && !dest_config.GetOffArray() && new_off_based) {
    d->PutNew<SDF::Name>("BaseState", "OFF");
    to_on = true;
  }
  Obj* new_on = source.GetOnArray();
  Obj* new_off = source.GetOffArray();
  for (Obj* group : added) {
    if (to_on) {
      // Translates each group's state from the source's base to the destination's. A group in
      // neither list of a source without an OFF base is visible, so an OFF-based destination gets
      // it in ON.
      if (ContainsObj(new_on, group) || (!new_off_based && !ContainsObj(new_off, group)))
        GroupList(dest_config, true)->PushBack(group);
    } else {
      // The opposite case: a group in neither list of an OFF-based source is hidden, so it is
      // entered in the destination's OFF list.
      if (ContainsObj(new_off, group) || (new_off_based && !ContainsObj(new_on, group)))
        GroupList(dest_config, false)->PushBack(group);
    }
  }
  if (Obj* rb = ArrayOrNull(new_config->FindObj("RBGroups"))) {
    Obj* dest_rb = GetOrPutArray(d, "RBGroups");
    for (UInt32 i = 0; i < rb->Size(); ++i) {
      Obj* e = rb->GetAt(i);
      // Each entry is a set of groups and is appended as a set of its own, not joined with those
      // the destination has; empty sets are dropped.
      if (ArrayOrNull(e) && e->Size() > 0) dest_rb->PushBack(e->IsIndirect() ? e : e->Clone());
    }
  }
  for (const char* key : {"Locked", "AS"}) {
    Obj* list = ArrayOrNull(new_config->FindObj(key));
    if (!list) continue;
    Obj* dest_list = GetOrPutArray(d, key);
    for (UInt32 i = 0; i < list->Size(); ++i) {
      Obj* e = list->GetAt(i);
      if (Usable(e)) dest_list->PushBack(e->IsIndirect() ? e : e->Clone());
    }
  }
}

void MergeFormResources(SDF::SDFDoc& dest, Obj* src_form) {
  Obj* dest_form = DictOrNull(dest.GetRoot()->FindObj("AcroForm"));
  Obj* src_dr = DictOrNull(src_form) ? DictOrNull(src_form->FindObj("DR")) : nullptr;
  // Resources are merged only into a form the destination already has, which is why the import
  // calls this after the annotation repair.
  if (!dest_form || !src_dr) return;
  Obj* dest_dr = GetOrPutDict(dest_form, "DR");
  for (auto it = src_dr->DictBegin(); it != src_dr->DictEnd(); ++it) {
    Obj* category = DictOrNull(it->second);
    if (!category) continue;
    // The merge works on two levels, the category and then the name inside it, so categories the
    // source lacks stay as they are.
    Obj* dest_category = GetOrPutDict(dest_dr, it->first->GetName());
    for (auto e = category->DictBegin(); e != category->DictEnd(); ++e) {
      if (!Usable(e->second)) continue;
      dest_category->Put(e->first->GetName(), ImportValue(dest, e->second));
    }
  }
}

void MergeCalculationOrderAndScripts(SDF::SDFDoc& dest, SDF::SDFDoc& src) {
  Obj* dest_form = DictOrNull(dest.GetRoot()->FindObj("AcroForm"));
  Obj* src_form = DictOrNull(src.GetRoot()->FindObj("AcroForm"));
  Obj* src_co = src_form ? ArrayOrNull(src_form->FindObj("CO")) : nullptr;
  if (dest_form && src_co) {
    Obj* dest_co = GetOrPutArray(dest_form, "CO");
    for (UInt32 i = 0; i < src_co->Size(); ++i) {
      Obj* field = DictOrNull(src_co->GetAt(i));
      if (!field) continue;
      // The copied fields were created anew, so the source field is matched by its full name. A
      // field that was not imported, and whose name the destination lacks, is passed over.
      Obj* found = FindFieldByFullName(dest_form, GetFieldFullName(field));
      if (!found) continue;
      // A match without /T is a mere widget of a field, so its parent takes its place in the
      // calculation order.
      if (!found->FindObj("T")) found = DictOrNull(found->FindObj("Parent"));
      if (!found || !found->IsIndirect()) continue;
      Obj* aa = DictOrNull(found->FindObj("AA"));
      // Only a field with a calculate action enters /CO. Entries follow the source's order and
      // come after those of the destination.
      if (aa && aa->FindObj("C")) dest_co->PushBack(found);
    }
  }
  Obj* src_names = DictOrNull(src.GetRoot()->FindObj("Names"));
  Obj* src_js = src_names ? DictOrNull(src_names->FindObj("JavaScript")) : nullptr;
  if (!src_js) return;
  Obj* tree = GetOrCreateNameTreeRoot(dest, "JavaScript");
  for (SDF::NNTreeIterator it(src_js, true); !it.IsEnd(); it.Next()) {
    Obj* key = it.Key();
    Obj* value = it.Value();
    if (!key || !key->IsString() || !Usable(value)) continue;
    SDF::NameTreePut(tree, key->GetBuffer(), key->Size(), ImportValue(dest, value));
  }
}

// ---- The annotation repair

// The first key of an appearance's N dictionary other than Off, in key order.
std::string OnStateName(Obj* ap) {
  Obj* n = DictOrNull(ap) ? DictOrNull(ap->FindObj("N")) : nullptr;
  if (!n) return std::string();
  std::string best;
  for (auto it = n->DictBegin(); it != n->DictEnd(); ++it) {
    const char* key = it->first->GetName();
    if (std::strcmp(key, "Off") == 0) continue;
    // Taking the smallest name makes the result independent of the order of the entries: Yes, Off
    // and On give On.
    if (best.empty() || std::strcmp(key, best.c_str()) < 0) best = key;
  }
  return best;
}

void RenameState(Obj* ap, const char* sub, const std::string& from, const std::string& to) {
  Obj* dict = DictOrNull(ap->FindObj(sub));
  if (dict && dict->FindObj(from.c_str())) dict->Rename(from.c_str(), to.c_str());
}

// Stores a field attribute on the nearest node with T, climbing from the
// new field and erasing the attribute on the way.
void PutFieldAttribute(Obj* field, const char* key, Obj* value) {
  // Holds a direct value until a Put takes it over, so it is freed if the climb throws. An
  // indirect value belongs to its document and is not owned here.
  SDF::ObjPtr owned(value->IsIndirect() ? nullptr : value);
  std::set<const Obj*> seen;
  Obj* node = field;
  while (DictOrNull(node) && seen.insert(node->Resolve(true)).second && seen.size() <= kMaxFieldDepth) {
    if (node->FindObj("T")) {
      node->Put(key, owned ? owned.release() : value);
      return;
    }
    // A nearer value would hide the one stored higher up, so it is removed from each node without
    // /T that is passed.
    node->Erase(key);
    node = node->FindObj("Parent");
  }
  // No node with T: the field itself takes it.
  field->Put(key, owned ? owned.release() : value);
}

// Puts a new field widget in the place of the copied one, under the source field's full name. The
// look comes from the copy; the values come from the source field, because the copy was made
// without its parent. A failure is reported with the field's name, and if it comes before the
// replacement, the plain copy stays in /Annots.
void FixWidget(SDF::SDFDoc& dest, Obj* new_page, Obj* annots, UInt32 index, Obj* widget_copy, Obj* src_widget,
               const std::map<Obj*, Obj*>* page_map, UInt32 flags, const std::map<Obj*, Obj*>& struct_map,
               bool& skip, std::map<std::string, Int32>& on_states) {
  Obj* src_field = GetWidgetField(src_widget);
  if (!src_field) src_field = src_widget;
  const std::string full_name = GetFieldFullName(src_field);
  try {
    const FieldType type = GetFieldType(src_field);
    Obj* form = DictOrNull(dest.GetRoot()->FindObj("AcroForm"));
    // The lookup must come before CreateFieldWidget, or it could find the new field under the same
    // name. Only an existing field of another type counts as conflicting.
    Obj* existing = form ? FindFieldByFullName(form, full_name) : nullptr;
    Obj* conflicting = existing && GetFieldType(existing) != type ? existing : nullptr;
    Obj* new_field = CreateFieldWidget(dest, full_name, type);
    std::pair<std::string, std::string> state_rename;

    for (auto it = widget_copy->DictBegin(); it != widget_copy->DictEnd(); ++it) {
      // The name and the tree links belong to the source's field tree, and /FT follows from the
      // type given above. /V and /DV are fetched from the source further down, where signed fields
      // are treated apart.
      const char* key = it->first->GetName();
      if (!std::strcmp(key, "T") || !std::strcmp(key, "Parent") || !std::strcmp(key, "Kids") ||
          !std::strcmp(key, "V") || !std::strcmp(key, "DV") || !std::strcmp(key, "FT"))
        continue;
      if (!std::strcmp(key, "P")) {
        // The copied /P may be missing or name another page, so the new page is written directly.
        new_field->Put("P", new_page);
        continue;
      }
      Obj* value = it->second;
      new_field->Put(key, value->IsIndirect() ? value : value->Clone());
      if (std::strcmp(key, "AP") != 0 || !conflicting || GetFieldType(new_field) != e_field_radio) continue;
      Obj* ff = FindInheritedFieldEntry(new_field, "Ff");
      const Int32 field_flags = ff && ff->IsNumber() ? static_cast<Int32>(ff->GetNumber()) : 0;
      if (!(field_flags & kFieldFlagNoToggleToOff)) continue;
      Obj* ap = DictOrNull(new_field->FindObj("AP"));
      const std::string on = OnStateName(ap);
      if (on.empty()) continue;
      // The first time a state name turns up, its counter starts with the uses among the other
      // widgets of the conflicting field. The caller keeps the counters for the whole import, so
      // later widgets count on from there.
      if (!on_states.count(on)) {
        Int32& count = on_states[on];
        if (Obj* kids = ArrayOrNull(conflicting->FindObj("Kids")))
          for (UInt32 k = 0; k < kids->Size(); ++k) {
            Obj* kid = DictOrNull(kids->GetAt(k));
            if (kid && kid != new_field && OnStateName(kid->FindObj("AP")) == on) ++count;
          }
      }
      // The first use keeps its name. If one existing widget already uses Yes, the counter goes
      // from 1 to 2 and the new state is named Yes2.
      const Int32 uses = ++on_states[on];
      if (uses <= 1) continue;
      const std::string renamed = on + std::to_string(uses);
      // An AP dictionary shared with the source copy is made private first.
      if (ap->IsIndirect()) {
        ap = new_field->PutNew<SDF::Dict>("AP");
        for (auto a = DictOrNull(it->second)->DictBegin(); a != DictOrNull(it->second)->DictEnd(); ++a)
          ap->Put(a->first->GetName(), a->second->IsIndirect() ? a->second : a->second->Clone());
      }
      RenameState(ap, "N", on, renamed);
      RenameState(ap, "D", on, renamed);
      state_rename = {on, renamed};
    }
    // The state follows the renamed appearance.
    if (!state_rename.first.empty()) {
      Obj* as = new_field->FindObj("AS");
      if (as && as->IsName() && state_rename.first == as->GetName())
        new_field->PutNew<SDF::Name>("AS", state_rename.second.c_str());
    }

    // The widget names its page even when the source left P out: a later
    // widget of the same field finds the page through it.
    if (!new_field->FindObj("P")) new_field->Put("P", new_page);

    // A signed signature's value stays behind: the copy is unsigned.
    const bool signed_field = IsSignedSignatureField(src_field);
    // Looks a value up along the source field's ancestors and stores a copy on the nearest new
    // node with /T.
    auto carry = [&](Obj* from, const char* key) {
      if (signed_field && (!std::strcmp(key, "V") || !std::strcmp(key, "DV"))) return;
      Obj* value = FindInheritedFieldEntry(from, key);
      if (value) PutFieldAttribute(new_field, key, ImportValue(dest, value));
    };
    const bool button = type == e_field_check || type == e_field_radio;
    // PutFieldAttribute may write to a field the destination already had, so the source's flags
    // are not carried over to a conflicting check box or radio button.
    if (!(conflicting && button)) carry(src_field, "Ff");
    for (const char* key : {"V", "DV", "Opt", "MaxLen"}) carry(src_widget, key);
    Obj* src_parent = DictOrNull(src_widget->FindObj("Parent"));
    // For a widget without a name of its own the parent is the field. This runs after the loop
    // above, so the parent's value replaces one taken from the widget.
    if (!src_widget->FindObj("T") && src_parent) {
      carry(src_parent, "V");
      carry(src_parent, "DV");
    }
    // The source form's defaults stand behind the field's own values: the
    // destination form does not have them.
    Obj* src_form = src_widget->GetDoc() ? DictOrNull(src_widget->GetDoc()->GetRoot()->FindObj("AcroForm")) : nullptr;
    for (const char* key : {"DA", "Q"}) {
      Obj* value = FindInheritedFieldEntry(src_widget, key);
      if (!value && src_form) value = src_form->FindObj(key);
      // Stored on the new field itself and not on the nearest named node, so other widgets of the
      // same field keep their own defaults.
      if (value) new_field->Put(key, ImportValue(dest, value));
    }
    // The array keeps its length, so the index and the count held by the calling loop stay valid.
    annots->Replace(index, new_field);
    TryIfNotSkipAndSetSkipOnCatch(skip, [&] { Struct::RepointObjectReference(struct_map, widget_copy, new_field); });
    if (page_map) {
      FixLinkDestination(src_widget, new_field, dest, *page_map, flags);
      FixAdditionalActions(src_widget, new_field, dest, *page_map, flags);
    }
  } catch (const Common::Exception& e) {
    Report(kFixFunction, "ImportPage(): The following field could not be created: " + full_name + "\n\n" +
                             e.GetMessage());
  } catch (...) {
    Report(kFixFunction, "ImportPage(): The following field could not be created: " + full_name + "\n\n");
  }
}

// ---- Bookmarks

constexpr UInt32 kMaxOutlineDepth = 64;

// A copy of an outline item and its descendants that lead to copied pages,
// or null when nothing of it is kept.
Obj* CopyBookmarkForImport(Obj* item, const PageMap& pages, SDF::SDFDoc& dest, UInt32 flags,
                           std::set<const Obj*>& seen, UInt32 depth) {
  // The set is shared by the whole import, so an outline item reached by two links is copied only
  // the first time.
  if (!DictOrNull(item) || depth >= kMaxOutlineDepth || !seen.insert(item->Resolve(true)).second) return nullptr;
  std::vector<Obj*> children;
  for (Obj* child = DictOrNull(item->FindObj("First")); child; child = DictOrNull(child->FindObj("Next"))) {
    // A sibling already met ends the chain; the copies made so far are kept.
    if (seen.count(child->Resolve(true))) break;
    if (Obj* copy = CopyBookmarkForImport(child, pages, dest, flags, seen, depth + 1)) children.push_back(copy);
  }
  // /Dest is looked at only when the item has no /A.
  Obj* action = item->FindObj("A");
  if (!action) action = item->FindObj("Dest");
  Obj* new_dest = nullptr;
  Obj* new_action = nullptr;
  if (action && Action(action).GetType() == Action::e_GoTo) {
    Destination d = Action(action).GetDest();
    if (d.mp_obj && IMPL_ZEL_DestinationIsValid(d.mp_obj)) {
      Obj* explicit_dest = d.GetExplicitDestObj();
      Obj* page = explicit_dest && explicit_dest->IsArray() && explicit_dest->Size() ? explicit_dest->GetAt(0) : nullptr;
      auto mapped = page ? pages.find(page) : pages.end();
      // The map is keyed by source page. A destination on a page that was not imported leaves the
      // item without a target.
      if (mapped != pages.end())
        new_dest = RebuildDestination(d.mp_obj, GetActionDestination(action), mapped->second, dest,
                                      (flags & e_insert_named_dests) != 0);
    }
  } else if (action && !(flags & e_insert_goto_bookmarks)) {
    new_action = ImportValue(dest, action);
  }
  // An item without a target of its own is kept when a descendant is: a chapter that leads to an
  // uncopied page stays as the heading of a section that leads to a copied one.
  if (children.empty() && !new_dest && !new_action) return nullptr;
  Bookmark copy = Bookmark::Create(dest, UString());
  Obj* c = copy.GetSDFObj();
  // The children are already complete copies, so they are hung in as whole subtrees in their old
  // order.
  for (Obj* child : children) copy.AddChild(Bookmark(child));
  if (new_dest) c->Put("Dest", new_dest);
  if (new_action) c->Put("A", new_action);
  for (const char* key : {"Title", "C", "F"})
    if (Obj* v = item->FindObj(key)) c->Put(key, ImportValue(dest, v));
  return c;
}

void ImportBookmarks(SDF::SDFDoc& dest, const PDFDoc& src, const PageMap& pages, UInt32 flags, Int32 insert_pos) {
  std::set<const Obj*> seen, top;
  Obj* previous = nullptr;
  for (Obj* item = src.GetFirstBookmarkObj(); DictOrNull(item); item = item->FindObj("Next")) {
    // The top-level chain has a set of its own, since the other set also holds items that were
    // reached as descendants.
    if (!top.insert(item->Resolve(true)).second) break;
    Obj* copy = CopyBookmarkForImport(item, pages, dest, flags, seen, 0);
    if (!copy) continue;
    if (previous) {
      // Only the first copy needs a place in the destination's outline; each later one follows its
      // predecessor, which keeps the source's order.
      Bookmark(previous).AddNext(Bookmark(copy));
    } else {
      Obj* catalog = dest.GetRoot();
      Obj* root = DictOrNull(catalog->FindObj("Outlines"));
      if (!root) {
        root = dest.CreateIndirectDict();
        catalog->Put("Outlines", root);
      }
      Obj* first = DictOrNull(root->FindObj("First"));
      Obj* last = DictOrNull(root->FindObj("Last"));
      // Pages inserted before page 1 put their bookmarks in front of the existing ones; with any
      // other position the bookmarks go to the end.
      if (first && insert_pos < 2) {
        Bookmark(first).AddPrev(Bookmark(copy));
      } else if (last) {
        Bookmark(last).AddNext(Bookmark(copy));
      } else {
        // An empty outline has no sibling to attach to, so the links between the root and its
        // first item are set by hand.
        root->Put("First", copy);
        root->Put("Last", copy);
        copy->Put("Parent", root);
        const Int32 open = Bookmark(copy).GetOpenCount();
        // A closed item has a negative count and adds nothing beyond itself: a copy with 3 open
        // descendants gives 4, a closed one gives 1.
        root->PutNew<SDF::Number>("Count", (open < 0 ? 0 : open) + 1);
      }
    }
    previous = copy;
  }
}

}  // namespace

// Pairs annotation i of the new page with annotation i of the source page, so it must run while
// both /Annots arrays still have the same order. Links and screens are repaired in place, whereas
// widgets are replaced. Without a page map no targets are rebuilt.
void IMPL_ZEL_PDFDocFixAnnots(SDF::SDFDoc& dest, Obj* new_page, Obj* src_page, const std::map<Obj*, Obj*>* page_map,
                              UInt32 flags, const std::map<Obj*, Obj*>& struct_map, bool skip,
                              std::map<std::string, Int32>& on_state_counter) {
  const Page page(new_page);
  const Page source(src_page);
  const UInt32 n = page.GetNumAnnots();
  Obj* annots = page.GetAnnots();
  for (UInt32 i = 0; i < n; ++i) {
    Obj* annot = page.GetAnnot(i);
    if (!DictOrNull(annot)) continue;
    const Int32 type = GetAnnotType(annot);
    Obj* src_annot = source.GetAnnot(i);
    if (type == e_annot_link || type == e_annot_screen) {
      if (page_map && DictOrNull(src_annot)) {
        FixLinkDestination(src_annot, annot, dest, *page_map, flags);
        FixAdditionalActions(src_annot, annot, dest, *page_map, flags);
      }
    } else if (type == e_annot_widget && DictOrNull(src_annot)) {
      FixWidget(dest, new_page, annots, i, annot, src_annot, page_map, flags, struct_map, skip, on_state_counter);
    }
  }
}

SDF::Obj* GetOCDefaultConfig(SDF::SDFDoc& doc) {
  Obj* catalog = DictOrNull(doc.GetRoot());
  Obj* props = catalog ? DictOrNull(catalog->FindObj("OCProperties")) : nullptr;
  return props ? DictOrNull(props->FindObj("D")) : nullptr;
}

bool HasOptionalContent(SDF::SDFDoc& doc) {
  Obj* catalog = DictOrNull(doc.GetRoot());
  Obj* props = catalog ? DictOrNull(catalog->FindObj("OCProperties")) : nullptr;
  Obj* ocgs = props ? ArrayOrNull(props->FindObj("OCGs")) : nullptr;
  // Groups alone are not enough: a default configuration must exist as well.
  return ocgs && ocgs->Size() > 0 && GetOCDefaultConfig(doc);
}

// Returns the copies in the order of `pages`, so result[i] belongs to pages[i]; an empty list
// gives an empty result. The pages must be indirect dictionaries of one source document other than
// the destination. All of them are checked before the first object is copied, and a breach throws.
std::vector<Obj*> IMPL_ZEL_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<Obj*>& pages,
                                             SDF::ImportObjClonerMap& cloner, UInt32 flags, Int32 insert_pos) {
  std::vector<Obj*> result;
  if (pages.empty()) return result;
  if (!pages.front()) Fail("page_dict && page_dict->IsIndirect()", "Page dictionary must be indirect object");
  SDF::SDFDoc* src = pages.front()->GetDoc();
  if (src == &dest) Fail("mp_sdf_doc != src_doc", "Same doc");
  if (!src) Fail("page_dict && page_dict->IsIndirect()", "Page dictionary must be indirect object");

  Fnt::FinalizeCreatedFonts(*src);

  // Optional content: count the references to each group from what is copied.
  Obj* src_catalog = src->GetRoot();
  Obj* oc_config = GetOCDefaultConfig(*src);
  Obj* oc_props = src_catalog ? DictOrNull(src_catalog->FindObj("OCProperties")) : nullptr;
  Obj* oc_groups = oc_props ? ArrayOrNull(oc_props->FindObj("OCGs")) : nullptr;
  std::unique_ptr<RefCountingVisitor> oc_counter;
  if (oc_config && oc_groups) {
    oc_counter = std::make_unique<RefCountingVisitor>();
    for (UInt32 i = 0; i < oc_groups->Size(); ++i)
      if (Obj* g = oc_groups->GetAt(i)) oc_counter->m_counts.emplace(g, 0);
    // The group list refers to all groups, so entering it would make each of them look used.
    oc_counter->NotToEnter(oc_groups);
  }
  auto visit = [&](Obj* obj) {
    if (oc_counter && obj) obj->Accept(*oc_counter);
  };

  // One flag governs all structure steps: once a step fails or the caller declines the structure,
  // the later ones do nothing and the pages are imported without it.
  bool skip = (flags & e_insert_without_structure) != 0;
  std::unique_ptr<Struct::PageStructureProcessor> structure;
  if (!skip) {
    try {
      structure = std::make_unique<Struct::PageStructureProcessor>(*src);
    } catch (const Common::Exception& e) {
      Report(kImportFunction, std::string("An error occurred during creation of struct_processor\n") + e.GetMessage());
      skip = true;
    } catch (...) {
      Report(kImportFunction, "An unknown error occurred during creation of struct_processor\n");
      skip = true;
    }
  }

  SkipMap skip_map;
  std::set<const Obj*> skip_set;
  std::vector<Obj*> import_list;
  std::vector<std::vector<const char*>> inherited_keys;
  // Must be known before the copy, since afterwards the destination's form also holds the imported
  // fields.
  const bool dest_had_signed = AnySignedSignatureField(dest.GetRoot() ? dest.GetRoot()->FindObj("AcroForm") : nullptr);
  bool copied_signature = false;

  for (Obj* page : pages) {
    inherited_keys.emplace_back();
    if (!page || !page->IsIndirect() || page->IsFree() || !page->IsDict())
      Fail("page_dict && page_dict->IsIndirect()", "Page dictionary must be indirect object");
    if (page->GetDoc() != src)
      Fail("src_doc == page_dict->GetDoc()", "An error occurred during page import: All import objects must belong "
                                             "to the same source document");
    SkipAdditionalActions(skip_map, page->FindObj("AA"));
    if (oc_counter) oc_counter->NotToEnter(page);

    const Page p(page);
    const UInt32 annot_count = p.GetNumAnnots();
    for (UInt32 i = 0; i < annot_count; ++i) {
      Obj* annot = DictOrNull(p.GetAnnot(i));
      if (!annot) continue;
      Obj* owner = annot->FindObj("P");
      // An annotation that names another page as its own would bring that page along, so this link
      // is cut.
      if (owner && owner->IsIndirect() && owner != page) SkipIn(skip_map, annot, owner);
      if (oc_counter) {
        try {
          // The annotation's own /OC takes precedence; its appearances are searched for groups
          // only when it has none.
          if (Obj* oc = annot->FindObj("OC")) {
            visit(oc);
          } else if (Obj* ap = DictOrNull(annot->FindObj("AP"))) {
            for (const char* key : {"N", "R", "D"}) visit(ap->FindObj(key));
          }
        } catch (const Common::Exception& e) {
          Report("FindOCGsFromAnnotAppearance", e.GetFullText());
        }
      }
      const Int32 type = GetAnnotType(annot);
      if (type == e_annot_widget) {
        try {
          Obj* field = GetWidgetField(annot);
          if (!field) field = annot;
          if (IsSignedSignatureField(field)) {
            // The copy is unsigned; the source keeps its signature.
            if (Obj* v = field->FindObj("V")) SkipIn(skip_map, field, v);
            copied_signature = true;
          } else if (GetFieldType(field) == e_field_signature) {
            // An unsigned signature field sets the mark too: it comes with a form whose signature
            // flags are looked at again below.
            copied_signature = true;
          }
        } catch (const Common::Exception& e) {
          Report(kImportFunction, e.GetMessage());
        }
      }
      if (type == e_annot_widget || type == e_annot_screen) {
        if (type == e_annot_widget) {
          Obj* parent = annot->FindObj("Parent");
          // /Parent and /Kids lead to the rest of the field tree and so to widgets on other pages.
          // FixWidget creates the field anew instead of following them.
          if (parent && parent->IsIndirect()) SkipIn(skip_map, annot, parent);
          if (Obj* kids = annot->FindObj("Kids")) SkipIn(skip_map, annot, kids);
        }
        Obj* a = annot->FindObj("A");
        if (a && IsGoToOrRendition(a)) SkipIn(skip_map, annot, a);
        SkipAdditionalActions(skip_map, annot->FindObj("AA"));
      } else if (type == e_annot_link) {
        // A destination can refer to a source page and drag it into the copy. It is cut here and
        // rebuilt from the page map in the annotation repair.
        if (Obj* d = annot->FindObj("Dest")) SkipIn(skip_map, annot, d);
        Obj* a = annot->FindObj("A");
        if (a && IsGoToOrRendition(a)) SkipIn(skip_map, annot, a);
      }
    }

    import_list.push_back(page);
    for (const char* key : {"MediaBox", "Resources", "Rotate", "CropBox"}) {
      // With /Parent cut, an inherited value would be lost, so it is imported as an extra item
      // right after its page. A page that inherits /MediaBox and /Rotate takes three places in the
      // list, and the result is read back in this same order.
      if (page->FindObj(key)) continue;
      if (Obj* value = p.FindInheritedEntry(key)) {
        inherited_keys.back().push_back(key);
        import_list.push_back(value);
      }
    }
    if (oc_counter) visit(p.FindInheritedResources());
    Obj* dict = page->Resolve(true);
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
      if (!IsKnownPageKey(it->first->GetName())) skip_map[dict].insert(it->second);
    if (structure) TryIfNotSkipAndSetSkipOnCatch(skip, [&] { structure->RegisterPage(page); });
  }

  if (structure) TryIfNotSkipAndSetSkipOnCatch(skip, [&] { structure->SelectRootKids(); });

  // No page of the source that is not imported may come along.
  Struct::ObjSet imported;
  // The structure processor has its own account of the pages that belong to the import, so it
  // decides when it is in use.
  if (structure && !skip)
    imported = structure->GetProcessedPages();
  else
    imported.insert(pages.begin(), pages.end());
  {
    std::set<const Obj*> seen;
    for (PageIterator it = CreatePageBeginIterator(*src); it.GetPageNumber() != 0; ++it) {
      Obj* page = it->GetSDFObj();
      // A missing or repeated page ends the walk, so a damaged page tree cannot keep it going.
      if (!page || !seen.insert(page).second) break;
      if (!imported.count(page)) skip_set.insert(page);
    }
  }

  if (oc_counter) {
    // These two go in last, the configuration before the groups, because their copies are taken
    // off the end of the result in reverse.
    import_list.push_back(oc_config);
    import_list.push_back(oc_groups);
    for (const auto& [group, count] : oc_counter->m_counts)
      if (count == 0) skip_set.insert(group);
  }

  std::vector<Obj*> kids_list, class_list;
  if (structure) {
    TryIfNotSkipAndSetSkipOnCatch(skip, [&] {
      structure->AddSkips(skip_set);
      kids_list = structure->GetRootKidList();
      class_list = structure->GetClassValueList();
    });
  }

  std::vector<Obj*> copies, kid_copies, class_copies;
  try {
    // The cloner gets pointers to two local containers. It may outlive this call, so it is
    // detached on success and on both failure paths; otherwise it would keep pointers to destroyed
    // objects.
    cloner.AttachSkip(&skip_map, &skip_set);
    SDF::ImportObjHelper(copies, dest, import_list, cloner, src);
    // The same cloner serves all three lists, so an object shared by pages and structure is not
    // copied once for each list.
    if (!kids_list.empty()) SDF::ImportObjHelper(kid_copies, dest, kids_list, cloner, src);
    if (!class_list.empty()) SDF::ImportObjHelper(class_copies, dest, class_list, cloner, src);
    cloner.DetachSkip();
  } catch (const Common::Exception& e) {
    cloner.DetachSkip();
    Fail("false", std::string("An error occurred during page import: ") + e.GetMessage());
  } catch (...) {
    cloner.DetachSkip();
    Fail("false", "An unknown error occurred during page import");
  }

  if (structure)
    TryIfNotSkipAndSetSkipOnCatch(skip, [&] { structure->AttachToDestination(dest, cloner, insert_pos, class_copies); });

  if (oc_counter) {
    if (copies.size() < 2) Fail("result_itr!=in_list.end()", "Bad import list");
    // The groups were added last and come off first, then the configuration. Only page items
    // remain after that, which the loop below relies on.
    Obj* new_groups = copies.back();
    copies.pop_back();
    Obj* new_config = copies.back();
    copies.pop_back();
    MergeOptionalContent(dest, new_config, new_groups);
  }

  // The result list, with the inherited attributes put into each copy. A
  // copy that already stands in a page tree (a cloner kept from an earlier
  // import) is not handed out again: a shallow copy of it is.
  size_t at = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Pages and their inherited values are consumed one by one, so a result shorter than the list
    // is caught here before a wrong object is taken.
    if (at >= copies.size()) Fail("result_itr!=in_list.end()", "Bad import list");
    Obj* new_page = copies[at++];
    for (const char* key : inherited_keys[i]) {
      if (at >= copies.size()) Fail("result_itr!=in_list.end()", "Bad import list");
      new_page->Put(key, copies[at++]);
    }
    if (new_page->FindObj("Parent")) {
      SDF::Indirect* twin = dest.AddObj(new_page->Resolve(true)->Clone());
      twin->Erase("Parent");
      new_page = twin;
    }
    result.push_back(new_page);
  }

  std::map<Obj*, Obj*> struct_map;
  // Built before the annotation repair, which needs it to move structure references from a copied
  // widget to its replacement.
  if (structure) TryIfNotSkipAndSetSkipOnCatch(skip, [&] { struct_map = structure->GetWidgetStructMap(cloner); });

  PageMap page_map;
  // emplace keeps the first entry, so for a page listed twice the links lead to its first result.
  for (size_t i = 0; i < pages.size(); ++i) page_map.emplace(pages[i], result[i]);

  std::map<std::string, Int32> on_states;
  for (size_t i = 0; i < result.size(); ++i) {
    SDF::PutTrue(result[i], kPageImportMark);
    try {
      // The named-destination flag is added whatever the caller passed, here and for the
      // bookmarks.
      IMPL_ZEL_PDFDocFixAnnots(dest, result[i], pages[i], &page_map, flags | e_insert_named_dests, struct_map, skip,
                               on_states);
    } catch (...) {
      Report(kImportFunction, "An exception occurred in FixAnnots");
    }
  }

  // A signed source field arrives unsigned: the destination does not claim
  // signatures it does not hold.
  if (copied_signature && !dest_had_signed) {
    Obj* form = DictOrNull(dest.GetRoot()->FindObj("AcroForm"));
    Obj* flags_obj = form ? form->FindObj("SigFlags") : nullptr;
    if (flags_obj && flags_obj->IsNumber() && !AnySignedSignatureField(form)) {
      const Int32 value = static_cast<Int32>(flags_obj->GetNumber());
      // Clears the two lowest bits and keeps the others: 3 becomes 0 and 7 becomes 4.
      if (value != 0) form->PutNew<SDF::Number>("SigFlags", value & ~3);
    }
  }

  Obj* src_form = src_catalog ? DictOrNull(src_catalog->FindObj("AcroForm")) : nullptr;
  MergeFormResources(dest, src_form);
  // Fields whose source asked for new appearances still need them.
  Obj* dest_form = DictOrNull(dest.GetRoot()->FindObj("AcroForm"));
  Obj* need = src_form ? src_form->FindObj("NeedAppearances") : nullptr;
  // The flag is only ever switched on; a source without it leaves the destination's setting alone.
  if (dest_form && need && need->IsBool() && need->GetBool()) SDF::PutTrue(dest_form, "NeedAppearances");
  try {
    // Matches fields by name in the destination, so it has to wait until the annotation repair has
    // created them. A failure here is reported and costs no pages.
    MergeCalculationOrderAndScripts(dest, *src);
  } catch (const Common::Exception& e) {
    Report(kImportFunction, e.GetMessage());
  }

  if (flags & (e_insert_bookmarks | e_insert_goto_bookmarks))
    ImportBookmarks(dest, PDFDoc(src), page_map, flags | e_insert_named_dests, insert_pos);
  return result;
}

std::vector<Obj*> IMPL_ZEL_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<Obj*>& pages, UInt32 flags,
                                             Int32 insert_pos) {
  // This cloner lasts for one call, so objects shared by pages of separate calls are copied again
  // each time. Callers that import in several steps can pass a cloner of their own to the other
  // overload.
  SDF::ImportObjClonerMap cloner(dest);
  return IMPL_ZEL_PDFDocImportPages(dest, pages, cloner, flags, insert_pos);
}

}  // namespace PDF
}  // namespace zel
