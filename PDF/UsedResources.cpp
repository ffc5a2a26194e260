/*
 * Strikes the objects that page content uses off lists of resource entries and erases the entries
 * left over. For a selected page, CollectPage lists the entries of the page's own dictionaries,
 * then Walk steps through the elements, calling StrikeOff and descending into patterns, masks,
 * glyphs and forms, whose dictionaries RegisterNested adds. Page entries are erased once their
 * page is done, while nested ones wait until the last page, since a later page may still use them.
 * m_used lasts for the whole run; the visit sets start afresh with each collected page.
 */
#include "PDF/UsedResources.h"

#include <limits>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {

// Entries of other categories, such as ExtGState, never become candidates and so stay in place.
const char* const kCategories[] = {"ColorSpace", "Pattern", "Shading", "XObject", "Font"};

// One key per object: an indirect object stands for its value.
const SDF::Obj* KeyOf(SDF::Obj* obj) {
  if (!obj || obj->IsIndirect()) return obj;
  // Maps a resolved value back to its indirect object, so that both compare equal in the sets. A
  // direct object nested deeper inside its owner fails the test and is its own key.
  SDF::Obj* owner = obj->GetOwnerIndirect();
  return owner && owner->Resolve() == obj ? owner : obj;
}

SDF::Obj* DictOf(SDF::Obj* obj) {
  SDF::Obj* d = obj ? obj->Resolve() : nullptr;
  return d && d->IsDict() ? d : nullptr;
}

}  // namespace

UsedResourceCollector::UsedResourceCollector(PDFDoc& doc, const std::vector<bool>& page_flags) {
  Run(doc, page_flags);
}

void UsedResourceCollector::Run(PDFDoc& doc, const std::vector<bool>& page_flags) {
  // The pages the tree holds: its /Count may claim more.
  for (Int32 n = 1; n > 0; n = n < std::numeric_limits<Int32>::max() ? n + 1 : 0) {
    // Pages count from 1 and flags from 0: page 3 reads flag 2. Pages beyond the end of the flags
    // are not selected.
    const bool selected = static_cast<size_t>(n - 1) < page_flags.size() && page_flags[static_cast<size_t>(n - 1)];
    try {
      Page page = doc.FindPage(n);
      if (!page.GetSDFObj()) break;
      // Done for unselected pages too, and before any erasing, so that cleaning one page does not
      // take entries from a dictionary another page shares.
      page.MakeResourcesPrivate();
      if (selected) CollectPage(page);
      Erase(m_page);
    } catch (const Common::Exception&) {
      // Nothing registered for the failed page is erased, here or later.
      for (const SDF::Obj* obj : m_registered) StrikeOff(const_cast<SDF::Obj*>(obj));
    }
    m_page.clear();
  }
  Erase(m_nested);
}

void UsedResourceCollector::Erase(Candidates& candidates) {
  // Entries were noted by name while the dictionaries were being iterated; erasing waits until
  // here so that no dictionary changes under its iterator.
  for (auto& [obj, entries] : candidates)
    for (const Entry& e : entries) e.first->Erase(e.second.c_str());
}

void UsedResourceCollector::StrikeOff(SDF::Obj* obj) {
  const SDF::Obj* key = KeyOf(obj);
  if (!key) return;
  m_page.erase(key);
  // Only the first strike has to clear m_nested, because RegisterNested no longer lists a key once
  // it is in m_used.
  if (m_used.insert(key).second) m_nested.erase(key);
}

void UsedResourceCollector::StrikeOffDefaultSpaces(SDF::Obj* resources) {
  SDF::Obj* cs = DictOf(resources->FindObj("ColorSpace"));
  if (!cs) return;
  // Content that paints in device colours uses these spaces without naming them, so the walk would
  // not notice the use.
  for (const char* key : {"DefaultRGB", "DefaultGray", "DefaultCMYK"})
    if (SDF::Obj* v = cs->FindObj(key)) StrikeOff(v);
}

void UsedResourceCollector::RegisterNested(SDF::Obj* resources) {
  SDF::Obj* res = DictOf(resources);
  if (!res) return;
  for (const char* category : kCategories) {
    SDF::Obj* dict = DictOf(res->FindObj(category));
    if (!dict) continue;
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
      const SDF::Obj* key = KeyOf(it->second);
      if (!key) continue;
      // The same object may be listed under several dictionaries and names; one use anywhere keeps
      // all of these entries.
      if (!m_used.count(key)) m_nested[key].emplace_back(dict, it->first->GetName());
      m_registered.insert(key);
    }
  }
  StrikeOffDefaultSpaces(res);
}

bool UsedResourceCollector::BeginVisit(SDF::Obj* obj) {
  const SDF::Obj* key = KeyOf(obj);
  // Tested before the visited set, which also holds content entered through here; the other order
  // would hide the case of content drawing itself.
  if (m_in_progress.count(key)) {
    ZEL_SOFT_ASSERT(false, "Content that draws itself is not entered again");
    return false;
  }
  if (!m_visited_content.insert(key).second) return false;
  m_in_progress.insert(key);
  return true;
}

void UsedResourceCollector::EnterPattern(GState& gs, bool fill) {
  ColorSpace cs = fill ? gs.GetFillColorSpace() : gs.GetStrokeColorSpace();
  if (!cs.IsValid()) return;
  if (cs.GetType() == ColorSpace::e_pattern) {
    PatternColor& pat = fill ? gs.GetFillPattern() : gs.GetStrokePattern();
    SDF::Obj* po = pat.GetSDFObj();
    StrikeOff(po);
    // A shading pattern has no content stream to walk; striking it off is enough.
    if (po && pat.GetType() != IPatternColor::e_shading && BeginVisit(po)) {
      PatternBegin(&gs, fill, true);
      RegisterNested(po->Resolve()->FindObj("Resources"));
      Walk();
      End();
      EndVisit(po);
    }
  }
  StrikeOff(cs.GetSDFObj());
}

void UsedResourceCollector::Walk() {
  // Calls itself for nested content: each begin call opens a new level of the reader, the inner
  // loop runs until Next gives null, and End returns to the outer level.
  while (Element* e = Next()) {
    GState& gs = *e->GetGState();
    bool stroke = false, fill = false, font = false, mask = false;
    for (Int32 k = ChangesBegin(); k != ChangesEnd() && k >= 0 && k < kGStateAttrEnd; k = ChangesNext(k)) {
      stroke |= k == kStrokeColorSpace || k == kStrokeColor;
      fill |= k == kFillColorSpace || k == kFillColor;
      font |= k == kFont;
      mask |= k == kSoftMask;
    }
    // The changes are held in the local flags by now. Clearing comes before the nested walks,
    // which read the same list.
    ClearChangeList();
    if (mask) {
      ISoftMask* sm = gs.GetSoftMask();
      SDF::Obj* group = sm && sm->GetSDFObj() ? sm->GetSDFObj()->Resolve()->FindObj("G") : nullptr;
      if (group && group->Resolve()->IsStream() && BeginVisit(group)) {
        SoftMaskBegin(false);
        RegisterNested(group->Resolve()->FindObj("Resources"));
        Walk();
        End();
        EndVisit(group);
      }
    }
    if (stroke) EnterPattern(gs, false);
    if (fill) EnterPattern(gs, true);
    if (font && gs.GetFont().IsValid()) StrikeOff(gs.GetFont().GetSDFObj());
    switch (e->GetType()) {
      case Element::e_text: {
        Font f = gs.GetFont();
        SDF::Obj* fo = f.IsValid() ? f.GetSDFObj() : nullptr;
        if (!fo || f.GetType() != Font::e_Type3 || m_visited_type3.count(KeyOf(fo))) break;
        m_visited_type3.insert(KeyOf(fo));
        SDF::Obj* fd = fo->Resolve();
        RegisterNested(fd->FindObj("Resources"));
        SDF::Obj* first = fd->FindObj("FirstChar");
        SDF::Obj* last = fd->FindObj("LastChar");
        if (!SDF::Obj::IsNumber(first) || !SDF::Obj::IsNumber(last)) break;
        const UInt32 lo = static_cast<UInt32>(static_cast<Int32>(first->GetNumber()));
        const UInt32 hi = static_cast<UInt32>(static_cast<Int32>(last->GetNumber()));
        // Every code in the font's range is walked, not just those shown, so a resource needed by
        // any of these glyphs is kept.
        for (UInt32 code = lo; code <= hi && code >= lo; ++code) {
          SDF::Obj* glyph = f.GetType3GlyphStream(code);
          if (glyph && BeginVisit(glyph)) {
            Type3FontBegin(code, 0, 0, nullptr);
            Walk();
            End();
            EndVisit(glyph);
          }
          // At the largest code the increment would wrap to 0, and with lo at 0 the loop would
          // never end.
          if (code == 0xFFFFFFFFu) break;
        }
        break;
      }
      case Element::e_inline_image: {
        ColorSpace cs = e->GetImageColorSpace();
        if (cs.IsValid()) StrikeOff(cs.GetSDFObj());
        break;
      }
      case Element::e_shading:
        StrikeOff(e->GetShading().GetSDFObj());
        break;
      case Element::e_form: {
        SDF::Obj* form = e->GetXObject();
        if (form && BeginVisit(form)) {
          FormBegin();
          RegisterNested(form->Resolve()->FindObj("Resources"));
          Walk();
          End();
          EndVisit(form);
        }
        // Outside the test above, so that a form drawn again is still struck off though its
        // content is not walked twice.
        StrikeOff(form);
        break;
      }
      case Element::e_image:
        StrikeOff(e->GetXObject());
        break;
      default:
        break;
    }
  }
}

void UsedResourceCollector::CollectPage(const Page& page) {
  m_registered.clear();
  // Content walked for an earlier page must be walked again, since its uses also have to be struck
  // off this page's own candidates.
  m_visited_content.clear();
  m_visited_type3.clear();
  m_in_progress.clear();
  Begin(page.GetSDFObj(), nullptr);
  if (SDF::Obj* res = DictOf(page.FindInheritedResources())) {
    for (const char* category : kCategories) {
      SDF::Obj* dict = DictOf(res->FindObj(category));
      if (!dict) continue;
      for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        const SDF::Obj* key = KeyOf(it->second);
        if (!key) continue;
        // Unlike nested entries, these are listed even if the object is already in m_used: an
        // object used on page 1 only still leaves the dictionary of page 2. Listing must therefore
        // come before Walk, as a strike made earlier would be lost.
        m_page[key].emplace_back(dict, it->first->GetName());
        m_registered.insert(key);
      }
    }
    StrikeOffDefaultSpaces(res);
  }
  Walk();
  End();
  // Appearances are read before Run erases anything, so an object used only by an annotation keeps
  // its entry in the page's dictionaries as well.
  SDF::Obj* annots = page.GetAnnots();
  annots = annots ? annots->Resolve() : nullptr;
  if (annots && annots->IsArray())
    for (UInt32 i = 0; i < annots->Size(); ++i)
      if (SDF::Obj* annot = DictOf(annots->GetAt(i))) CollectAppearances(annot);
}

void UsedResourceCollector::CollectAppearances(SDF::Obj* annot) {
  SDF::Obj* ap = DictOf(annot->FindObj("AP"));
  if (!ap) return;
  for (const char* kind : {"N", "R", "D"}) {
    SDF::Obj* v = ap->FindObj(kind);
    SDF::Obj* r = v ? v->Resolve() : nullptr;
    if (!r) continue;
    if (r->IsStream()) {
      CollectStream(v);
    } else if (r->IsDict()) {
      // A dictionary here holds one stream per appearance state; all are read, whichever state is
      // current.
      for (auto it = r->DictBegin(); it != r->DictEnd(); ++it)
        if (it->second && it->second->Resolve() && it->second->Resolve()->IsStream()) CollectStream(it->second);
    }
  }
}

void UsedResourceCollector::CollectStream(SDF::Obj* stream) {
  // There is no visited test, so a stream shared by several annotations is read each time. The
  // mark keeps an appearance that draws itself from being entered again.
  m_in_progress.insert(KeyOf(stream));
  Begin(stream, nullptr, nullptr, true);
  RegisterNested(stream->Resolve()->FindObj("Resources"));
  Walk();
  End();
  EndVisit(stream);
}

}  // namespace PDF
}  // namespace zel
