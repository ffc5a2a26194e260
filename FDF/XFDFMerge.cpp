/*
 * Merges an XFDF document into a PDF document. The entry points wrap the input in a filter and run
 * one merger, which steps the XFDF parser through the element tree and applies a field value,
 * annotation or deletion as soon as the parser flags it ready. A single value whose field does not
 * exist yet waits until a widget of that name is imported, or for a final pass. Merged annotations
 * are remembered, so links and replies are resolved once the whole input has been read. Image data
 * carried as text is turned into an appearance along the way.
 */
#include "FDF/XFDFMerge.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "Image/ImageImport.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/FieldTree.h"
#include "PDF/Forms/FieldPass.h"
#include "PDF/Forms/FieldScriptHook.h"
#include "PDF/Forms/ImportContexts.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/ObjHelpers.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace FDF {

using SDF::Obj;

namespace {

constexpr const char* kSource = "PDF/PDFDoc";

// A missing entry and one that is neither string nor name both give an empty text, so callers
// treat a malformed identifier like an absent one.
std::string TextOf(Obj* obj) {
  obj = PDF::UsableResolved(obj);
  if (!obj) return std::string();
  if (obj->IsString()) return obj->GetAsPDFText();
  if (obj->IsName()) return obj->GetName();
  return std::string();
}

bool NameIs(Obj* obj, const char* text) { return obj && obj->IsName() && std::strcmp(obj->GetName(), text) == 0; }

// The reference under which a resolved object can be stored elsewhere.
Obj* RefOf(Obj* obj) {
  // A dictionary reached through a reference is turned back into that reference, so that it is
  // stored as a link to the one object. Null and a direct object without an indirect owner come
  // back unchanged.
  if (obj && !obj->IsIndirect() && obj->GetOwnerIndirect()) return obj->GetOwnerIndirect();
  return obj;
}

// Appends an annotation to the page's Annots (made when missing), keeping
// the rotation the XFDF gave it.
void AppendToPage(Obj* page, Obj* annot) {
  PDF::Annot handle(annot);
  PDF::InsertPageAnnot(PDF::Page(RefOf(page)), PDF::Page(RefOf(page)).GetNumAnnots(), handle, false);
}

// A rectangle is four numbers, and the annotation handle reads a "Rect" only
// when it holds exactly four. The reader keeps every number of the text (and
// a widget's rectangle element appends its four to a rectangle already
// given), so an imported rectangle with more keeps its first four, as a
// rectangle read from a text of numbers ignores the rest; otherwise the
// appearance would be built around no rectangle at the page's corner.
void KeepFirstFourOfRect(Obj* annot) {
  Obj* rect = PDF::UsableEntry(annot, "Rect");
  if (!rect || !rect->IsArray() || rect->Size() <= 4) return;
  double v[4];
  for (UInt32 i = 0; i < 4; ++i) {
    Obj* n = PDF::UsableResolved(rect->GetAt(i));
    // A value that is no number among the first four leaves the rectangle as it was; nothing is
    // written before the four have been read.
    if (!n || !n->IsNumber()) return;
    v[i] = n->GetNumber();
  }
  SDF::PutRect(annot, "Rect", v[0], v[1], v[2], v[3]);
}

class XFDFMerger {
 public:
  XFDFMerger(PDF::PDFDoc& doc, PDF::MergeXFDFOptions& opts, bool refresh)
      : m_doc(doc), m_opts(opts), m_refresh(refresh) {}

  void Run(Filters::Filter& input);

 private:
  void ApplyField();
  void SetFieldValueFromXFDF(const std::string& name, const std::string& value, bool defer);
  bool SetChoiceValues(const PDF::Field& field, const std::vector<std::string>& values);
  void ApplyAnnotation();
  void ApplyDelete();
  Obj* ImportAnnot(Obj* xfdf, Obj* annots, Int32 index, Obj* page);
  UInt32 DifferencesAfterRefresh(PDF::AnnotationContextBase& ctx, Obj* existing, Obj* xfdf_ref, UInt32 before);
  void ApplyWaitingValue(PDF::AnnotationContextBase& ctx, Obj* annot);
  std::string ExistingKey(Obj* annot, bool by_name);
  bool FindCounterpart(const std::string& key, bool by_name, Int32 target, Obj*& page, Int32& index);
  Obj* PageObj(Int32 n);
  static bool IsPlaceholderPage(Obj* page);
  Obj* ReplacePlaceholderPage(Int32 n);
  Obj* FindField(const std::string& name);

  PDF::PDFDoc& m_doc;
  PDF::MergeXFDFOptions& m_opts;
  bool m_refresh;
  // Points at the parser that lives inside Run, so it is valid while Run is stepping through the
  // input and is reset at its end.
  XFDFParser* mp_reader = nullptr;
  // Name and value in input order, for fields that were not found when their value was read.
  std::vector<std::pair<std::string, std::string>> m_deferred_values;
  // The deferred values by full name (the last one of a name wins, as it
  // would in the final pass): a widget of that name takes its value when
  // it is imported.
  PDF::FieldValueMap m_waiting_values;
  // Names whose waiting value a widget took; the final pass skips them.
  std::set<std::string> m_applied_names;
  // Annotation names met so far, kept to detect duplicates; filled only when the Force option is
  // off.
  std::set<std::string> m_encountered_ids;
  // Resolved dictionaries of the annotations put into the document. The final pass works through
  // them, so a deleted annotation must leave this list too.
  std::vector<Obj*> m_touched;
  bool m_index_built = false;
  // Full name to field node. An entry can go out of date while annotations are merged, which is
  // why FindField compares the name again on a hit.
  std::map<std::string, Obj*> m_field_index;
};

Obj* XFDFMerger::PageObj(Int32 n) {
  PDF::Page page = m_doc.GetPage(n);
  return page.IsValid() ? page.GetSDFObj() : nullptr;
}

bool XFDFMerger::IsPlaceholderPage(Obj* page) {
  // The placeholder mark may sit on the page object itself or on the indirect object that owns it,
  // so both are asked.
  const Obj* owner = page->IsIndirect() ? page : page->GetOwnerIndirect();
  return page->IsDummyPage() || (owner && owner->IsDummyPage());
}

Obj* XFDFMerger::ReplacePlaceholderPage(Int32 n) {
  // A page-tree entry that is no page stands in for one the document does
  // not have (yet); the annotation gets a new Letter page in its place.
  Obj* fresh = PDF::PageCreate(m_doc.GetSDFDoc(), Common::Rect(0, 0, 612, 792));
  m_doc.PageRemove(m_doc.GetPageIterator(n));
  // Decided after the removal, with the new count: replacing page 3 of 3 leaves 2 pages, so the
  // new one goes to the end; replacing page 2 of 3 puts it before the page that has just moved up
  // to 2.
  PDF::PageIterator where = n <= m_doc.GetPageCount() ? m_doc.GetPageIterator(n) : m_doc.PageEnd();
  m_doc.PageInsert(where, PDF::Page(fresh));
  return PageObj(n);
}

Obj* XFDFMerger::FindField(const std::string& name) {
  // Terminal fields by full name, indexed once per merge; a hit is checked
  // against the field's current name, a miss asks the field tree.
  if (!m_index_built) {
    m_index_built = true;
    for (PDF::FieldIterator it = PDF::FieldIterator::Begin(m_doc); !it.AtEnd(); it.Next()) {
      PDF::Field f(it.Current());
      // The first field of a name stays in the index, as emplace does not overwrite.
      m_field_index.emplace(f.GetFullNameUtf8(), it.Current());
    }
  }
  auto hit = m_field_index.find(name);
  if (hit != m_field_index.end() && PDF::Field(hit->second).GetFullNameUtf8() == name) return hit->second;
  UString rest;
  Obj* f = PDF::FindFieldName(m_doc.GetSDFDoc(), UString(StringRef(name)), rest);
  // A remainder means that just a part of the name was matched, which counts as not found. A full
  // match is stored by assignment, so it replaces an outdated entry.
  if (!f || !rest.Empty()) return nullptr;
  m_field_index[name] = f;
  return f;
}

void XFDFMerger::SetFieldValueFromXFDF(const std::string& name, const std::string& value, bool defer) {
  Obj* node = FindField(name);
  // While the input is read, defer is true and the value is kept in two forms: the list for the
  // final pass and the map for widgets still to come. The final pass calls with false, so a value
  // whose field never appeared is dropped instead of being queued again.
  if (!node) {
    if (defer) {
      m_deferred_values.emplace_back(name, value);
      m_waiting_values[UString(StringRef(name))] = value;
    }
    return;
  }
  // A node that has children but no field type of its own is a grouping node; an empty value for
  // it sets nothing.
  if (PDF::UsableEntry(node, "Kids") && !PDF::UsableEntry(node, "FT") && value.empty()) return;
  PDF::Field field(node);
  const PDF::Field::Type type = field.GetType();
  if (type == PDF::Field::e_signature) return;
  SDF::ObjPtr v;
  // The state of a check box or radio button is a PDF name, while other fields take a string. An
  // empty value goes in as an empty string for these buttons as well.
  if ((type == PDF::Field::e_check || type == PDF::Field::e_radio) && !value.empty())
    v.reset(SDF::Name::FromString(value.data(), static_cast<UInt32>(value.size())));
  else
    v = SDF::MakeObj<SDF::Str>(UString(StringRef(value)));
  // With scripts on, the value passes the field's keystroke and validate
  // scripts, which may reject it or change other fields.
  std::vector<Obj*> changed_fields;
  // When the script runner returns true it has dealt with the value, and the plain SetValue below
  // must not run after it. With refresh on, the fields it reports as changed are redrawn, since a
  // script can alter more than the one named.
  if (PDF::iFieldScriptRunner* scripts = PDF::GetFieldScriptRunner();
      scripts && scripts->SetFieldValue(m_doc, node, v.get(), changed_fields)) {
    if (m_refresh)
      for (Obj* f : changed_fields) PDF::RegenerateFieldAppearances(PDF::Field(f));
    return;
  }
  if (field.SetValue(v.get(), true) && m_refresh) PDF::RegenerateFieldAppearances(field);
}

bool XFDFMerger::SetChoiceValues(const PDF::Field& field, const std::vector<std::string>& values) {
  PDF::ApplyXFAValues(m_doc.GetSDFDoc());
  Obj* holder = field.GetSDFObj();
  Obj* opt = PDF::UsableResolved(field.GetOpt());
  if (!opt || !opt->IsArray()) return false;  // nothing changes without options
  Obj* opt_holder = PDF::UsableResolved(holder);
  // The options may be inherited, so the walk goes up to the node whose Opt is the very object the
  // field uses, and the selection is written beside it. If no node matches, the field itself is
  // used.
  for (Obj* n = opt_holder; n; n = PDF::UsableEntry(n, "Parent")) {
    if (PDF::UsableEntry(n, "Opt") == opt) {
      opt_holder = n;
      break;
    }
  }
  opt_holder->Erase("I");
  opt_holder->Erase("V");
  Obj* indices = SDF::PutArray(opt_holder, "I");
  Obj* selected = SDF::PutArray(opt_holder, "V");
  std::set<Int32> found;
  for (const std::string& v : values) {
    SDF::Str text{UString(StringRef(v))};
    for (UInt32 i = 0; i < opt->Size(); ++i) {
      Obj* e = PDF::UsableResolved(opt->GetAt(i));
      // An option can be a pair; its second element is the one compared. The searched value was
      // made into a PDF string first, because the comparison is on stored bytes.
      if (e && e->IsArray() && e->Size() >= 2) e = PDF::UsableResolved(e->GetAt(1));
      if (e && e->IsString() && e->Size() == text.Size() &&
          std::memcmp(e->GetBuffer(), text.GetBuffer(), text.Size()) == 0) {
        found.insert(static_cast<Int32>(i));
        break;
      }
    }
    SDF::PushBackText(selected, UString(StringRef(v)));
  }
  for (Int32 i : found) SDF::PushBackNumber(indices, i);
  return true;
}

void XFDFMerger::ApplyField() {
  const std::string& name = mp_reader->m_ready_field_name;
  const std::vector<std::string>& values = mp_reader->m_field_values;
  // No value counts as one empty value, which clears the field. Several values have a meaning for
  // choice fields; any other field type that takes a value gets the first one.
  if (values.size() < 2) {
    SetFieldValueFromXFDF(name, values.empty() ? std::string() : values[0], true);
    return;
  }
  Obj* node = FindField(name);
  if (!node) return;
  PDF::Field field(node);
  const PDF::Field::Type type = field.GetType();
  if (type == PDF::Field::e_signature) return;
  if (type == PDF::Field::e_choice) {
    if (SetChoiceValues(field, values)) PDF::RegenerateFieldAppearances(field);
    return;
  }
  SetFieldValueFromXFDF(name, values[0], true);
}

// Gives the key under which an annotation in the document is looked up. By name it is NM, or a
// generated name when NM is missing. Otherwise it is the full field name of a widget, with its
// position added unless that is 0: position 1 of "addr" gives "addr....1". ApplyAnnotation builds
// the same form from the XFDF, so the two must change together. Objects that do not qualify give
// an empty key, which matches nothing because FindCounterpart is called with non-empty keys.
std::string XFDFMerger::ExistingKey(Obj* annot, bool by_name) {
  annot = PDF::UsableResolved(annot);
  if (!annot || !annot->IsDict()) return std::string();
  if (by_name) {
    Obj* nm = PDF::UsableEntry(annot, "NM");
    if (nm && nm->IsString()) return nm->GetAsPDFText();
    return PDF::GenerateName(annot, 0);
  }
  if (!NameIs(PDF::UsableEntry(annot, "Subtype"), "Widget")) return std::string();
  PDF::Field field(annot);
  std::string key = field.GetFullNameUtf8();
  Obj* node = PDF::GetActualField(field).GetSDFObj();
  const Int32 pos = PDF::IndexOfWidget(PDF::Field(node ? node : annot), PDF::Annot(annot));
  if (pos != 0) key += "...." + std::to_string(pos);
  return key;
}

// Searches one page when target is 1 or more, otherwise the whole document in page order, and
// takes the first match. Without a match page and index stay as the caller set them, null and -1,
// and ImportAnnot reads that index as "add, do not replace".
bool XFDFMerger::FindCounterpart(const std::string& key, bool by_name, Int32 target, Obj*& page, Int32& index) {
  const Int32 count = m_doc.GetPageCount();
  const Int32 first = target >= 1 ? target : 1;
  const Int32 last = target >= 1 ? target : count;
  for (Int32 n = first; n <= last; ++n) {
    Obj* p = PageObj(n);
    Obj* annots = PDF::UsableEntry(p, "Annots");
    if (!annots || !annots->IsArray() || annots->Size() == 0) continue;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
      if (ExistingKey(annots->GetAt(i), by_name) == key) {
        page = p;
        index = static_cast<Int32>(i);
        return true;
      }
    }
  }
  return false;
}

void XFDFMerger::ApplyDelete() {
  const Int32 count = m_doc.GetPageCount();
  for (Int32 n = 1; n <= count; ++n) {
    Obj* p = PageObj(n);
    Obj* annots = PDF::UsableEntry(p, "Annots");
    if (!annots || !annots->IsArray()) continue;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
      Obj* a = PDF::UsableResolved(annots->GetAt(i));
      if (ExistingKey(a, true) != mp_reader->m_id) continue;
      // Taken off the list before the removal, so that the final pass of Run does not work on an
      // annotation that is no longer in the document.
      for (auto it = m_touched.begin(); it != m_touched.end(); ++it)
        if (*it == a) {
          m_touched.erase(it);
          break;
        }
      PDF::Page(p).AnnotRemove(annots->GetAt(i));
      return;
    }
  }
}

void XFDFMerger::ApplyAnnotation() {
  Obj* xfdf_ref = mp_reader->m_annot;
  Obj* xfdf = xfdf_ref->Resolve();
  // Every annotation leaves the reader with a fresh dictionary behind it,
  // so that a dropped one cannot fill the next widget.
  mp_reader->m_annot = mp_reader->m_scratch_doc.CreateIndirectDict();
  const Int32 count = m_doc.GetPageCount();
  Int32 target = 0;
  if (Obj* p = PDF::UsableEntry(xfdf, "Page")) {
    // XFDF counts pages from 0 and the document from 1, so 2 becomes 3. A negative number or an
    // entry that is no number gives a value below 1, hence target 0, which means that the page is
    // unknown and the whole document is searched.
    const double v = p->IsNumber() ? std::nearbyint(p->GetNumber()) + 1 : 0;
    if (!std::isfinite(v) || v > count) {
      Common::OnSoftAssertion("Page <= page count", __LINE__, kSource, "ModifyAnnot",
                              "XFDF annotation for a page the document does not have is skipped");
      return;
    }
    target = v < 1 ? 0 : static_cast<Int32>(v);
  }
  const std::string id = TextOf(PDF::UsableEntry(xfdf, "NM"));
  // Without Force, matching relies on every annotation having a name of its own, so a missing or
  // repeated one ends the merge with an exception.
  if (!m_opts.GetForce()) {
    if (id.empty())
      throw Common::Exception("!id.empty() || m_opts.GetForce()", __LINE__, kSource, "ModifyAnnot",
                              "XFDF contains unnamed annotation or widget - MergeXFDF algorithm is not designed to "
                              "handle this situation. If you still want to proceed and add all the "
                              "annotations/widgets to the document, set Force option to true");
    if (m_encountered_ids.count(id))
      throw Common::Exception("m_encounteredIDs.find(id) == m_encounteredIDs.end()", __LINE__, kSource,
                              "ModifyAnnot",
                              "XFDF contains duplicate annotation or widget name (%s) - MergeXFDF algorithm is not "
                              "designed to handle this situation. If you still want to proceed and add only the "
                              "last annotation/widget with duplicate name to the document, set Force option to true",
                              id.c_str());
    m_encountered_ids.insert(id);
  }
  Obj* page = nullptr;
  Int32 index = -1;
  // A name decides alone when there is one. An unnamed widget, which gets this far under Force, is
  // matched by its field name and its position among the widgets of that field.
  if (!id.empty()) {
    FindCounterpart(id, true, target, page, index);
  } else if (NameIs(PDF::UsableEntry(xfdf, "Subtype"), "Widget") && !TextOf(PDF::UsableEntry(xfdf, "T")).empty()) {
    std::string key = TextOf(PDF::UsableEntry(xfdf, "T"));
    if (mp_reader->m_widget_index != 0) key += "...." + std::to_string(mp_reader->m_widget_index);
    FindCounterpart(key, false, target, page, index);
  }
  // Without a counterpart the annotation goes to the page it names; with neither there is nowhere
  // to put it and it is skipped below.
  if (!page && target >= 1) page = PageObj(target);
  if (page && target >= 1 && IsPlaceholderPage(page)) page = ReplacePlaceholderPage(target);
  if (!page) {
    Common::OnSoftAssertion("page", __LINE__, kSource, "ModifyAnnot",
                            "XFDF annotation without a page and without a counterpart is skipped");
    return;
  }
  // Read after the placeholder step, because page may now be a new page with annotations of its
  // own or none.
  Obj* annots = PDF::UsableEntry(page, "Annots");
  if (Obj* added = ImportAnnot(xfdf_ref, annots, index, page)) m_touched.push_back(added->Resolve());
}

// Puts one annotation into the document and returns its reference, or null when it is skipped. The
// order matters: the object is copied first, then fonts, fields and appearance are settled on the
// copy, then it takes its place in the page's list, and a missing appearance is drawn last, when
// the annotation already has its page.
Obj* XFDFMerger::ImportAnnot(Obj* xfdf_ref, Obj* annots, Int32 index, Obj* page) {
  Obj* xfdf = xfdf_ref->Resolve();
  page = RefOf(page);
  const bool widget = NameIs(PDF::UsableEntry(xfdf, "Subtype"), "Widget");
  PDF::AnnotationContext annot_ctx(3);
  PDF::WidgetContext widget_ctx;
  PDF::AnnotationContextBase& ctx = widget ? static_cast<PDF::AnnotationContextBase&>(widget_ctx) : annot_ctx;
  if (!ctx.ImportSupportsAnnot(xfdf)) {
    Common::OnSoftAssertion("ImportSupportsAnnot", __LINE__, kSource, "ImportAnnot",
                            "XFDF annotation of a kind the import does not take (type, rectangle or field name) is "
                            "skipped");
    return nullptr;
  }
  Obj* existing = nullptr;
  if (annots && annots->IsArray() && index >= 0 && static_cast<UInt32>(index) < annots->Size())
    existing = PDF::UsableResolved(annots->GetAt(static_cast<UInt32>(index)));
  // Outside an add, modify or delete element the XFDF states how the annotation should look, not
  // that it changed. One equal to its counterpart is therefore left alone and does not enter the
  // list of touched annotations.
  if (!mp_reader->m_in_add && !mp_reader->m_in_modify && !mp_reader->m_in_delete && existing) {
    UInt32 differences = ctx.GetNumAnnotationDifferences(existing, xfdf);
    if (differences != 0 && m_refresh) differences = DifferencesAfterRefresh(ctx, existing, xfdf_ref, differences);
    if (differences == 0) return nullptr;
  }
  SDF::SDFDoc& sdf = m_doc.GetSDFDoc();
  // From here on changes go to the copy in the document, while xfdf still refers to the original
  // in the scratch document.
  Obj* imported = sdf.ImportObj(xfdf_ref, true);
  ZEL_VERIFY(imported && imported->IsIndirect(), "imported annotation is no indirect object");
  Obj* annot = imported->Resolve();
  KeepFirstFourOfRect(annot);
  // Custom data "StructNodeID" ties the annotation to the structure element
  // of that identifier; linked on the copy, whose structure is the document's.
  PDF::Annot::LinkToStructElement(sdf, annot);
  ctx.FindOrAddFontInDR(annot, m_doc);
  PDF::ApplyAppearanceReferences(sdf, annot, xfdf);
  PDF::FieldValueMap values;
  PDF::UpdateFieldsAndRefreshWidgetAPEntry(m_doc, annot, values, true);
  // The old widget loses its slot in the page's list further down, so it has to leave the field
  // tree too; otherwise the field would keep a widget that no page shows.
  if (widget && existing) PDF::RemoveWidgetFromFieldTree(sdf, existing);
  if (m_refresh) ApplyWaitingValue(ctx, annot);
  if (PDF::UsableEntry(annot, "imagedata")) {
    PutImageAppearance(m_doc, annot);
    // The mark left by the image builder is internal and must not stay in the document.
    if (Obj* ap = PDF::UsableEntry(annot, "AP")) ap->Erase("__zelFromImage");
  }
  // Fetched again, as the steps above work on the document and the pointer passed in may no longer
  // be the page's current list.
  annots = PDF::UsableEntry(page, "Annots");
  if (Obj* popup = PDF::UsableEntry(annot, "Popup"); popup && popup->IsDict()) {
    Obj* popup_ref = annot->FindObj("Popup");
    if (existing) {
      Obj* old = PDF::UsableEntry(existing, "Popup");
      Int32 at = -1;
      for (UInt32 i = 0; old && annots && i < annots->Size(); ++i)
        if (PDF::UsableResolved(annots->GetAt(i)) == old) at = static_cast<Int32>(i);
      // A popup takes the slot of the one it replaces. If the old annotation had none on this
      // page, the new one goes directly after its parent: for a parent at index 4 it is inserted
      // at 5.
      if (at >= 0) {
        annots->Replace(static_cast<UInt32>(at), popup_ref);
      } else if (annots) {
        annots->Insert(static_cast<UInt32>(index + 1), popup_ref);
        if (page->IsIndirect()) popup->Put("P", page);
      }
    } else {
      AppendToPage(page, popup_ref);
    }
    SDF::PutName(popup, "Type", "Annot");
    popup->Erase("Page");
    PDF::Annots::Popup(popup).SetParent(PDF::Annot(annot));
    // AppendToPage may just have created the list, so the earlier pointer could be null.
    annots = PDF::UsableEntry(page, "Annots");
  }
  if (!existing) {
    AppendToPage(page, imported);
  } else {
    Int32 at = index;
    // A popup inserted before it moves the annotation's slot.
    for (UInt32 i = 0; i < annots->Size(); ++i)
      if (PDF::UsableResolved(annots->GetAt(i)) == existing) at = static_cast<Int32>(i);
    // Replacing in the same slot keeps the annotation's place in the drawing order, which follows
    // the order of the list.
    annots->Replace(static_cast<UInt32>(at), imported);
    annot->Put("P", page);
  }
  // Page is the number from the XFDF that ApplyAnnotation has used; in the document the tie to the
  // page is P.
  annot->Erase("Page");
  // Drawn when neither the XFDF, its appearance references nor an image gave an appearance. A
  // failure is reported and the annotation stays in the document without one, so a single bad
  // annotation does not end the merge.
  if (m_refresh && !PDF::UsableEntry(annot, "AP")) {
    try {
      PDF::RefreshContext rc;
      if (m_opts.GetUseNonStandardRotation()) rc.SetBool("UseNonStandardRotation", true);
      PDF::Annot handle(annot);
      PDF::RefreshAppearance(handle, rc);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, kSource, "ImportAnnot", e.GetMessage());
    }
  }
  return imported;
}

// A value that arrived before its field existed is applied when the widget
// that makes the field is imported, by the widget context (through the
// field scripts when they are on), and leaves the final pass. Without
// refresh the final pass sets it, since the context draws what changed.
void XFDFMerger::ApplyWaitingValue(PDF::AnnotationContextBase& ctx, Obj* annot) {
  if (m_waiting_values.empty() || !NameIs(PDF::UsableEntry(annot, "Subtype"), "Widget")) return;
  const UString name = PDF::Field(annot).GetFullName();
  if (name.Empty() || !m_waiting_values.count(name)) return;
  // The script engine learns of the new widget before its scripts run.
  if (PDF::iFieldScriptRunner* scripts = PDF::GetFieldScriptRunner()) scripts->DocumentChanged(m_doc);
  ctx.UpdateWidget(m_doc, annot, m_waiting_values);
  // Dropped from the map once used, so a second widget of the same field does not apply it again,
  // and noted by name so that the final pass skips it.
  m_waiting_values.erase(name);
  m_applied_names.insert(name.ConvertToUtf8());
}

UInt32 XFDFMerger::DifferencesAfterRefresh(PDF::AnnotationContextBase& ctx, Obj* existing, Obj* xfdf_ref,
                                           UInt32 before) {
  // A generated appearance can widen the rectangle (line ends, border
  // widths, quad bounds) and add entries such as RD or DS, which the XFDF
  // written before it does not carry. So the incoming annotation is also
  // compared as the import would leave it: a copy in the scratch document
  // gets its appearance the same way, and no difference there means the
  // document already holds what the merge would make.
  SDF::SDFDoc& scratch = mp_reader->m_scratch_doc;
  try {
    // The probe is a second copy, so that drawing on it leaves the XFDF annotation untouched for
    // the real import.
    Obj* probe = scratch.ImportObj(xfdf_ref, true)->Resolve();
    if (PDF::UsableEntry(probe, "imagedata")) {
      PDF::PDFDoc scratch_doc(&scratch);
      PutImageAppearance(scratch_doc, probe);
    }
    // An annotation with appearance references gets its appearance from these during the import,
    // so none is drawn for the probe.
    if (!PDF::UsableEntry(probe, "AP") && !PDF::UsableEntry(probe, "Aprefs")) {
      PDF::RefreshContext rc;
      if (m_opts.GetUseNonStandardRotation()) rc.SetBool("UseNonStandardRotation", true);
      PDF::Annot handle(probe);
      PDF::RefreshAppearance(handle, rc);
    }
    return ctx.GetNumAnnotationDifferences(existing, probe);
  } catch (const Common::Exception&) {
    return before;  // no better answer than the plain comparison
  }
}

void XFDFMerger::Run(Filters::Filter& input) {
  // Declared before the parser and so destroyed after it: the parser puts its annotations into
  // this document and holds a reference to it.
  RefCountedPtr<SDF::SDFDoc> scratch = PDF::CreateEmptyFDF();
  Filters::FilterReader reader(input);
  XFDFParser parser(reader, *scratch);
  mp_reader = &parser;
  parser.m_target_depth = 0;
  // The target depth follows the tree, one deeper after a start and one back after an end. For a
  // root with one child, written with start and end tags, it goes 0, 1, 2, 1, 0 and then -1, which
  // ends the loop.
  while (true) {
    const bool started = parser.Advance();
    if (started) ++parser.m_target_depth;
    // The flags are looked at after starts and ends alike, and before the next Advance, which
    // would let the parser overwrite the data behind them. They are cleared first, so one item is
    // applied once.
    if (parser.m_field_ready) {
      parser.m_field_ready = false;
      ApplyField();
    }
    if (parser.m_annot_ready) {
      parser.m_annot_ready = false;
      ApplyAnnotation();
    } else if (parser.m_in_delete && parser.m_id_ready) {
      parser.m_id_ready = false;
      ApplyDelete();
    }
    if (!started && --parser.m_target_depth < 0) break;
  }
  // Fields and widgets the walk added are new to a script engine made
  // before them: it rereads the document before the deferred values.
  if (PDF::iFieldScriptRunner* scripts = PDF::GetFieldScriptRunner(); scripts && !m_touched.empty())
    scripts->DocumentChanged(m_doc);
  // In input order, so when a name occurs more than once the last value stays. Names already
  // served by an imported widget are left out.
  for (const auto& [name, value] : m_deferred_values)
    if (!m_applied_names.count(name)) SetFieldValueFromXFDF(name, value, false);
  // Done after the whole input, because a reply may come before the annotation it answers.
  for (Obj* annot : m_touched) {
    PDF::FixLinkDestinationPage(m_doc.GetSDFDoc(), annot);
    Obj* p = PDF::UsableEntry(annot, "P");
    Obj* irt = PDF::UsableEntry(annot, "IRT");
    // A reply that still names its target by text has a string in IRT; one that already holds a
    // reference needs nothing more.
    if (!p || !irt || !irt->IsString() || !PDF::Page(p).IsValid()) continue;
    std::vector<Obj*> on_page;
    if (Obj* annots = PDF::UsableEntry(p, "Annots"); annots && annots->IsArray())
      for (UInt32 i = 0; i < annots->Size(); ++i)
        if (Obj* a = PDF::UsableResolved(annots->GetAt(i)))
          on_page.push_back(annots->GetAt(i)->IsIndirect() ? annots->GetAt(i) : a);
    std::vector<Obj*> touched;
    for (Obj* t : m_touched) touched.push_back(t->GetOwnerIndirect() ? t->GetOwnerIndirect() : t);
    PDF::ResolveInReplyTo(annot, touched, on_page);
  }
  mp_reader = nullptr;
}

}  // namespace

// Finds the box that, turned by the given angle, is bounded by rect. For a box w by h the bounds
// are W = w c + h s and H = w s + h c; solved for w this gives (c W - s H) / (c c - s s). Example:
// 30 degrees, aspect 0.5, bounds 111.6 by 93.3 give w = 50 / 0.5 = 100 and h = 50. The height
// comes from the aspect, height over width, and the result keeps the centre of rect.
void ComputeUnrotatedRect(const double rect[4], double degrees, double aspect, double out[4]) {
  const double t = degrees * 3.141592653589793 / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double W = std::fabs(rect[2] - rect[0]), H = std::fabs(rect[3] - rect[1]);
  const double x1 = std::min(rect[0], rect[2]), y1 = std::min(rect[1], rect[3]);
  const double det = c * c - s * s;
  // Near 45 degrees no box of the ratio fills the rectangle: keep it.
  if (std::fabs(det) < 1e-6) {
    out[0] = x1, out[1] = y1, out[2] = x1 + W, out[3] = y1 + H;
    return;
  }
  const double w = (c * W - s * H) / det;
  const double h = aspect * w;
  const double ox = x1 + (W - w) / 2, oy = y1 + (H - h) / 2;
  // The computed width can be negative, so the corners are put in order again.
  out[0] = std::min(ox, ox + w), out[2] = std::max(ox, ox + w);
  out[1] = std::min(oy, oy + h), out[3] = std::max(oy, oy + h);
}

namespace {

std::string DecodeDataUri(std::string text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::string();
  text.erase(0, comma + 1);
  size_t pads = 0;
  std::string clean;
  clean.reserve(text.size());
  for (char ch : text) {
    // Padding is decoded as zero bits and cut off at the end. "TQ==" is read as "TQAA", which
    // gives the bytes 4D 00 00; two pads remove two bytes and leave "M".
    if (ch == '=') {
      ++pads;
      ch = 'A';
    }
    if (!std::isspace(static_cast<unsigned char>(ch))) clean.push_back(ch);
  }
  std::string out;
  out.reserve(clean.size() / 4 * 3 + 3);
  UInt32 acc = 0;
  int bits = 0;
  for (char ch : clean) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else throw Common::Exception("IsBase64(c)", __LINE__, "FDF/FDFDoc", "IMPL_ZEL_FDFDocPutAP",
                                 "Invalid base64 image data");
    // Old bits fall off the top of the unsigned word, which does no harm, as at most the lowest 12
    // are still needed.
    acc = (acc << 6) | static_cast<UInt32>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
      ZEL_VERIFY(out.size() <= kMaxImageDataBytes, "image data over %u bytes", unsigned(kMaxImageDataBytes));
    }
  }
  // Text with more padding than data would make the subtraction wrap, so it gives an empty result.
  out.resize(out.size() > pads ? out.size() - pads : 0);
  return out;
}

std::string Fmt(double v) {
  // Rounding noise such as cos(pi/2), about 6e-17, would be printed with an exponent, a notation
  // PDF numbers do not have. Negative zero becomes plain 0 here too.
  if (std::fabs(v) < 1e-9) v = 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Turns image data into a form that draws the image in its box, and stores that form as the normal
// appearance. Bad data raises an exception, which PutImageAppearance catches and reports.
void BuildImageAppearance(PDF::PDFDoc& doc, Obj* annot) {
  Obj* data = PDF::UsableEntry(annot, "imagedata");
  const std::string text = data && data->IsName() ? data->GetName() : std::string();
  // Removed before anything can fail or return early, so the raw text does not stay in the
  // annotation; the local copy is used from here on. An appearance that already exists takes
  // precedence over the image.
  annot->Erase("imagedata");
  if (PDF::UsableEntry(annot, "AP")) return;
  if (text.find(',') == std::string::npos) return;
  const std::string bytes = DecodeDataUri(text);
  // A header with nothing after it is bad image data like any other: it is
  // reported, not passed over in silence.
  ZEL_VERIFY(!bytes.empty(), "image data is empty");
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  Obj* image = PDF::CreateImageStream(sdf, std::make_unique<Filters::ExtBufInputFilter>(StringRef(bytes)), nullptr);
  Obj* im = PDF::UsableResolved(image);
  ZEL_VERIFY(im && im->IsStream(), "image data is no image");
  auto size_of = [im](const char* key) {
    Obj* v = PDF::UsableResolved(im->FindObj(key));
    return v && v->IsNumber() ? v->GetNumber() : 0.0;
  };
  const double W = size_of("Width"), H = size_of("Height");
  ZEL_VERIFY(W > 0 && H > 0, "image without size");
  PDF::Annot handle(annot);
  // The box starts at the image's pixel size. Quarter turns are built into the matrix through
  // theta, while another angle is applied at the end to the finished appearance, using extra.
  double theta = 0, w2 = W, h2 = H, extra = 0;
  bool rotate_after = false;
  Common::Rect saved;
  if (Obj* rot = PDF::UsableEntry(annot, "Rotate"); rot && rot->IsNumber()) {
    const double r = rot->GetNumber();
    const double whole = std::trunc(r);
    if (std::isfinite(r) && std::fmod(whole, 90.0) == 0) {
      // Brings the angle into 0 to 270: -90 becomes 270, and 450 becomes 90. Quarter turns swap
      // the sides of the box, a half turn does not.
      int reduced = static_cast<int>(std::fmod(whole, 360.0));
      if (reduced < 0) reduced += 360;
      const double pi = 3.141592653589793;
      if (reduced == 90) theta = -pi / 2, w2 = H, h2 = W;
      else if (reduced == 180) theta = -pi;
      else if (reduced == 270) theta = pi / 2, w2 = H, h2 = W;
    } else if (std::isfinite(r)) {
      const std::string custom = PDF::Annot::GetCustomData(handle, UString(StringRef("zel-unrotated-rect"))).ConvertToUtf8();
      if (!custom.empty() || handle.GetType() == PDF::Annot::e_Stamp) {
        // The rectangle around the turned image is the one the annotation must end up with, so it
        // is kept here and set again after the rotation.
        saved = handle.GetRect();
        extra = r;
        rotate_after = true;
        double u[4];
        bool stored = false;
        if (!custom.empty()) {
          try {
            const Common::Rect given = SDF::RectFromText(StringRef(custom));
            given.Get(u[0], u[1], u[2], u[3]);
            stored = true;
          } catch (const Common::Exception&) {
            // Fewer than four numbers: computed below, as without one.
          }
        }
        // Without a usable stored rectangle, the unturned box is worked out from the current one
        // and the image's height to width ratio.
        if (!stored) {
          const double rect[4] = {saved.x1, saved.y1, saved.x2, saved.y2};
          ComputeUnrotatedRect(rect, r, H / W, u);
        }
        w2 = std::fabs(u[2] - u[0]);
        h2 = std::fabs(u[3] - u[1]);
        // Written as a negated test so that a result that is not a number also falls back to the
        // pixel size.
        if (!(w2 > 0 && h2 > 0)) w2 = W, h2 = H;
      }
    }
  }
  // T(w2/2, h2/2) . S(w2, h2) . R(theta) . T(-1/2, -1/2)
  const double c = std::cos(theta), s = std::sin(theta);
  // A 200 by 100 image turned by 90 has w2 = 100, h2 = 200 and theta = -pi/2, so the matrix is 0
  // 200 -100 0 100 0. It maps the unit square exactly onto the 100 by 200 box, its lower edge
  // running up the right side. Without rotation it is w2 0 0 h2 0 0.
  const double a = w2 * c, b = -h2 * s, cc = w2 * s, d = h2 * c;
  const double e = w2 / 2 + (a * -0.5 + cc * -0.5), f = h2 / 2 + (b * -0.5 + d * -0.5);
  const std::string content = "q " + Fmt(a) + " " + Fmt(b) + " " + Fmt(cc) + " " + Fmt(d) + " " + Fmt(e) + " " +
                              Fmt(f) + " cm /Im0 Do Q";
  Obj* stream = sdf.CreateIndirectStream(StringRef(content));
  Obj* sd = stream->Resolve();
  // The form's box starts at the origin, where the matrix places the image, and has the same size.
  SDF::PutRect(sd, "BBox", 0, 0, w2, h2);
  SDF::PutName(sd, "Subtype", "Form");
  SDF::PutName(sd, "Type", "XObject");
  SDF::PutDict(SDF::PutDict(sd, "Resources"), "XObject")->Put("Im0", image);
  Obj* ap = SDF::PutDict(annot, "AP");
  ap->Put("N", stream);
  // A translucent stamp draws its image through an opacity group; the first
  // pass wraps the image, the second sets the wrapper to the opacity.
  if (handle.GetType() == PDF::Annot::e_Stamp) {
    const double opacity = handle.GetStrokeOpacity();
    if (opacity < 0.999) {
      PDF::Annots::RubberStamp stamp(annot);
      stamp.FixNewAppstream(opacity / 2);
      stamp.FixNewAppstream(opacity);
    }
  }
  SDF::PutBool(ap, "__zelFromImage", true);
  if (rotate_after) {
    PDF::Annot::RotateAppearance(handle, nullptr, extra);
    // Set back so that the annotation keeps the rectangle from the XFDF, whatever the rotation
    // made of it.
    handle.SetRect(saved);
  }
}

}  // namespace

// Reports failures of any type and does not pass them on, so one unreadable image costs its own
// appearance and the merge or comparison goes on.
void PutImageAppearance(PDF::PDFDoc& doc, Obj* annot) {
  try {
    BuildImageAppearance(doc, annot);
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "FDF/FDFDoc", "IMPL_ZEL_FDFDocPutAP", e.GetMessage());
  } catch (const std::exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "FDF/FDFDoc", "IMPL_ZEL_FDFDocPutAP", e.what());
  } catch (...) {
    Common::OnSoftAssertion("false", __LINE__, "FDF/FDFDoc", "IMPL_ZEL_FDFDocPutAP",
                            "Unknown error parsing base64 image data from XFDF");
  }
}

void MergeXFDF(PDF::PDFDoc& doc, StringRef xfdf, PDF::MergeXFDFOptions& options, bool refresh) {
  // An empty text changes nothing; handed to the parser, it would be an error, since XML needs a
  // root element.
  if (xfdf.empty()) return;
  Filters::ExtBufInputFilter input(xfdf);
  XFDFMerger(doc, options, refresh).Run(input);
}

void MergeXFDFFile(PDF::PDFDoc& doc, const std::string& path, PDF::MergeXFDFOptions& options, bool refresh) {
  // Read through a buffer of 65536 bytes as the parser asks for data, so the file is not loaded as
  // a whole.
  Filters::StdFile file(path, Filters::StdFile::e_read_mode, 65536);
  XFDFMerger(doc, options, refresh).Run(file);
}

}  // namespace FDF
}  // namespace zel
