/*
 * Looks up pages, link targets, document info, bookmarks and form fields in an SDF document, and
 * writes out its page geometry. Page numbers count from 1 and are resolved through
 * FindPageInCache, while numeric destinations count from 0 and are shifted on the way. Asking for
 * the first bookmark also scans the whole outline for loops and leaves the result in the
 * document's DocState. The outline and field walks keep explicit stacks and a set of visited
 * object identities, so cyclic or deeply nested files neither hang them nor exhaust the call
 * stack.
 */
#include "PDF/PDFDoc.h"

#include <array>
#include <cmath>
#include <set>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Conformance.h"
#include "SDF/DocHooks.h"
#include "SDF/NumberConvert.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// Null, free and non-dictionary objects all count as absent, so callers can pass a lookup result
// straight in and call FindObj on it afterwards.
bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// Deepest outline level the loop check follows.
constexpr size_t kMaxOutlineDepth = 64;

}  // namespace

PDFDoc::PDFDoc(SDF::SDFDoc* doc) : mp_sdf_doc(doc) {
  if (!mp_sdf_doc)
    throw Common::Exception("mp_sdf_doc", __LINE__, __FILE__, "PDFDoc", "cannot create an empty PDFDoc");
}

// Delegates so that an empty handle meets the same null check and throws.
PDFDoc::PDFDoc(const RefCountedPtr<SDF::SDFDoc>& doc) : PDFDoc(doc.Get()) {}

SDF::Obj* PDFDoc::GetRoot() const { return mp_sdf_doc->GetRoot(); }

SDF::Obj* PDFDoc::GetTrailer() const { return mp_sdf_doc->GetTrailer(); }

Page PDFDoc::GetPage(Int32 n) const {
  SDF::Obj* page_obj = nullptr;
  Int32 number = n;
  // The returned flag is not used here: page_obj starts as null and is tested below instead.
  FindPageInCache(*mp_sdf_doc, page_obj, number);
  if (!(page_obj != 0))
    throw Common::Exception("page_obj != 0", __LINE__, __FILE__, "GetPage", "The page does not exist");
  return Page(page_obj);
}

// The quiet counterpart of GetPage: a number below 1 or past the end gives an empty Page instead
// of an exception.
Page PDFDoc::FindPage(Int32 n) const {
  if (n < 1) return Page();
  SDF::Obj* page_obj = nullptr;
  Int32 number = n;
  return FindPageInCache(*mp_sdf_doc, page_obj, number) ? Page(page_obj) : Page();
}

Int32 PDFDoc::GetPageCount() const { return PDF::GetPageCount(*mp_sdf_doc); }

Int32 PDFDoc::GetPageNumber(SDF::Obj* page) const { return Page(page).GetIndex(); }

PageIterator PDFDoc::GetPageIterator(Int32 n) const { return CreatePageIterator(GetPagesRoot(*mp_sdf_doc), n); }

PageIterator PDFDoc::PageBegin() const { return CreatePageBeginIterator(*mp_sdf_doc); }

PageIterator PDFDoc::PageEnd() const { return CreatePageEndIterator(*mp_sdf_doc); }

// remembered[n - 1] holds page n. Zero is read as page 1; a negative number, one past count, or a
// remembered object that is no longer a valid page falls back to the document lookup, which throws
// if there is no such page.
Page GetRememberedPage(SDF::Obj* const* remembered, size_t count, const PDFDoc& doc, Int32 n) {
  if (n == 0) n = 1;
  if (n > 0 && static_cast<size_t>(n) <= count) {
    Page page(remembered[static_cast<size_t>(n - 1)]);
    if (page.IsValid()) return page;
  }
  return doc.GetPage(n);
}

SDF::Obj* PDFDoc::GetDestinationPage(const Destination& dest) const {
  SDF::Obj* target = IMPL_ZEL_DestinationGetExplicitDestObj(dest)->GetAt(0);
  if (!target->IsFree() && target->IsNumber()) {
    const Int32 index = SDF::SaturateToInt32(target->GetNumber());
    // The upper bound keeps index + 1 from overflowing. Index 0 asks for page 1.
    if (index >= 0 && index < 0x7FFFFFFF) {
      SDF::Obj* page = nullptr;
      Int32 number = index + 1;
      if (FindPageInCache(*mp_sdf_doc, page, number)) return page;
    }
  }
  // Reached for explicit page objects, but also for a number that matches no page, so the result
  // may be a number or a free object; callers have to check its type.
  return target;
}

Int32 PDFDoc::GetDestinationPageNumber(const Destination& dest) const {
  SDF::Obj* target = IMPL_ZEL_DestinationGetExplicitDestObj(dest)->GetAt(0);
  if (target->IsFree()) return -1;
  if (target->IsNumber()) {
    const Int32 index = SDF::SaturateToInt32(target->GetNumber());
    // Converted without asking whether such a page exists: 4 gives 5 even in a three-page
    // document. The largest Int32 stays as it is, since adding one would overflow.
    return index == 0x7FFFFFFF ? index : index + 1;
  }
  if (target->IsIndirect() && target->IsDict()) return Page(target).GetIndex();
  return -1;
}

// A missing Info, a missing key and a value that is not a string all give an empty string, so
// callers can't tell them apart from a stored empty one.
UString PDFDoc::GetInfoString(const char* key) const {
  SDF::Obj* info = GetTrailer()->FindObj("Info");
  if (!IsUsableDict(info)) return UString();
  SDF::Obj* value = info->FindObj(key);
  UString text;
  if (value && value->IsString()) value->GetAsPDFText(text);
  return text;
}

void PDFDoc::SetInfoString(const char* key, const UString& text) {
  SDF::Obj* trailer = GetTrailer();
  SDF::Obj* info = trailer->FindObj("Info");
  if (IsUsableDict(info)) {
    SDF::Obj* value = info->FindObj(key);
    if (value && value->IsString()) {
      value->SetString(text);
      return;
    }
  } else {
    // A missing Info, or one that is no dictionary, is replaced.
    info = mp_sdf_doc->CreateIndirectDict();
    trailer->Put("Info", info);
  }
  // Reached with a new Info, or with an old one whose entry is missing or not a string; in both
  // cases a fresh string object takes the key before the text is set.
  SDF::Obj* value = info->FindObj(key);
  if (!value || !value->IsString()) value = SDF::PutEmptyString(info, key);
  value->SetString(text);
}

SDF::Obj* PDFDoc::GetFirstBookmarkObj() const {
  SDF::Obj* outlines = nullptr;
  try {
    outlines = GetRoot()->FindObj("Outlines");
  } catch (const Common::Exception&) {
    return nullptr;
  }
  if (!IsUsableDict(outlines)) return nullptr;
  SDF::Obj* first = outlines->FindObj("First");
  if (!IsUsableDict(first)) return nullptr;
  // Every call repeats the scan, so this const getter can record a finding on the document.
  WasSeenBefore(first);
  return first;
}

Bookmark PDFDoc::GetFirstBookmark() const { return Bookmark(GetFirstBookmarkObj()); }

// Walks depth first, a child level before the next sibling, and notes each link that leads to an
// item already met. For A → B → A through Next, B goes into broken_next; if A's First is C and C's
// First is A, C goes into broken_first.
void PDFDoc::WasSeenBefore(SDF::Obj* first) const {
  DocState& state = GetDocState(*mp_sdf_doc);
  std::set<const SDF::Obj*> broken_first, broken_next;
  std::set<const SDF::Obj*> visited;
  // One frame per outline level on the way down: the level's parent, the
  // item before the current one and the current one.
  struct Frame {
    SDF::Obj* parent;
    SDF::Obj* prev;
    SDF::Obj* cur;
  };
  std::vector<Frame> levels;
  levels.push_back({nullptr, nullptr, first});
  bool depth_reported = false;
  while (!levels.empty()) {
    Frame& f = levels.back();
    SDF::Obj* item = f.cur;
    if (!IsUsableDict(item)) {
      levels.pop_back();
      continue;
    }
    if (!visited.insert(ObjIdentity(item)).second) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "WasSeenBefore", "Bad bookmarks");
      if (SDF::kCheckedLevels.Contains(mp_sdf_doc->GetConformanceLevel())) {
        mp_sdf_doc->RecordFinding(SDF::Finding::e_repaired, SDF::kCheckedLevels);
        if (state.drop_damaged_outlines) GetRoot()->Erase("Outlines");
      }
      if (f.prev == nullptr)
        broken_first.insert(ObjIdentity(f.parent ? f.parent : first));
      else
        broken_next.insert(ObjIdentity(f.prev));
      levels.pop_back();
      continue;
    }
    // The frame is advanced before the push below, because push_back may move the vector's storage
    // and leave f dangling.
    f.prev = item;
    f.cur = item->FindObj("Next");
    if (SDF::Obj* child = item->FindObj("First")) {
      if (levels.size() < kMaxOutlineDepth) {
        levels.push_back({item, nullptr, child});
      } else if (!depth_reported) {
        depth_reported = true;
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "WasSeenBefore",
                                "Outline nesting too deep: deeper levels are not checked");
      }
    }
  }
  // Both sets are built locally and swapped in together, so a reader holding the mutex never sees
  // halves of two scans. The old sets are freed after the lock is released.
  std::lock_guard<std::mutex> lock(state.outline_mutex);
  state.broken_first.swap(broken_first);
  state.broken_next.swap(broken_next);
}

SDF::Obj* PDFDoc::GetAcroForm() const {
  SDF::Obj* form = GetRoot()->FindObj("AcroForm");
  return IsUsableDict(form) ? form : nullptr;
}

bool IMPL_ZEL_PDFDocHasCryptographicSignatures(const PDFDoc& doc) {
  return HasCryptographicSignatureFields(doc.GetAcroForm());
}

bool HasCryptographicSignatureFields(SDF::Obj* form) {
  if (!IsUsableDict(form)) return false;
  SDF::Obj* fields = form->FindObj("Fields");
  if (!fields || !fields->IsArray()) return false;
  // Walk the field tree with an explicit list; a node met twice is skipped.
  std::vector<std::pair<SDF::Obj*, bool>> work;  // node, inherited "Sig" type
  std::set<const SDF::Obj*> seen;
  // Pushed in reverse so that fields are popped in array order.
  for (UInt32 i = fields->Size(); i-- > 0;) work.emplace_back(fields->GetAt(i), false);
  while (!work.empty()) {
    auto [node, parent_is_sig] = work.back();
    work.pop_back();
    if (!IsUsableDict(node) || !seen.insert(ObjIdentity(node)).second) continue;
    // A node that throws is reported and dropped, and the search goes on with the others.
    try {
      bool is_sig = parent_is_sig;
      if (SDF::Obj* ft = node->FindObj("FT"); ft && ft->IsName())
        is_sig = std::string_view(ft->GetName()) == "Sig";
      // A kid without its own FT takes the parent's type, so a "Sig" field whose V sits on a kid
      // is found too. Any usable dictionary as V counts; its contents are not examined.
      if (is_sig) {
        SDF::Obj* value = node->FindObj("V");
        if (IsUsableDict(value)) return true;
      }
      SDF::Obj* kids = node->FindObj("Kids");
      if (kids && kids->IsArray() && work.size() < (1u << 20))
        for (UInt32 i = kids->Size(); i-- > 0;) work.emplace_back(kids->GetAt(i), is_sig);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "IMPL_ZEL_PDFDocHasCryptographicSignatures",
                              e.GetMessage());
    }
  }
  return false;
}

// Consecutive pages with the same geometry share one entry: if pages 1 to 3 match and page 4
// differs, the output is i=1, n=3, then i=4, n=1.
void WritePageGeometry(SDF::SDFDoc* sdf_doc, Common::KeyValueSerializerBase& serializer) {
  PDFDoc doc(sdf_doc);
  serializer.StartArray("pages");
  struct Run {
    UInt32 first = 1;
    UInt32 count = 0;
    std::array<Int64, 8> key{};
    Common::Matrix2D mtx{432, 0, 0, 432, 0, 0};
    double width = 0;
    double height = 0;
  } run;
  auto write_run = [&serializer](const Run& r) {
    serializer.StartObject(StringRef());
    serializer.PutUInt32("i", r.first);
    serializer.PutUInt32("n", r.count);
    serializer.PutDouble("w", r.width);
    serializer.PutDouble("h", r.height);
    serializer.StartArray("mtx");
    for (double v : {r.mtx.m_a, r.mtx.m_b, r.mtx.m_c, r.mtx.m_d, r.mtx.m_h, r.mtx.m_v})
      serializer.PutDouble(StringRef(), v);
    serializer.EndArray();
    serializer.EndObject();
  };
  // Geometry is compared in steps of 1/432 unit, so tiny differences don't split a run: 0.001
  // becomes 0.432 and rounds to 0. Width and height are not in the key; a run reports those of its
  // first page.
  auto round432 = [](double x) { return static_cast<Int64>(std::nearbyint(x * 432)); };
  const PageIterator end = doc.PageEnd();
  for (PageIterator it = doc.PageBegin(); it != end; ++it) {
    Page& page = *it;
    const Int32 n = page.GetIndex();
    Rect crop = page.GetCropBox();
    crop.Normalize();
    const Common::Matrix2D mtx = page.GetDefaultMatrix(true, Page::e_crop, 0);
    const double width = page.GetPageWidth();
    const double height = page.GetPageHeight();
    Common::Rect unit(0, 0, 1, 1);
    unit.TransformCorners(mtx);
    unit.Normalize();
    const std::array<Int64, 8> key{round432(unit.x1),
                                   round432(unit.y1),
                                   round432(unit.x2) - round432(unit.x1),
                                   round432(unit.y2) - round432(unit.y1),
                                   round432(crop.x1),
                                   round432(crop.y1),
                                   round432(crop.x2) - round432(crop.x1),
                                   round432(crop.y2) - round432(crop.y1)};
    if (key != run.key) {
      if (run.count != 0) {
        write_run(run);
        run.first = static_cast<UInt32>(n);
      }
      run.mtx = mtx;
      run.key = key;
      run.width = width;
      run.height = height;
    }
    run.count = static_cast<UInt32>(n + 1) - run.first;
  }
  // The loop writes a run only when the next one starts, so the last is still pending here; a
  // document without pages writes an empty array.
  if (run.count != 0) write_run(run);
  serializer.EndArray();
}

// Callers pass the same skip flag to successive steps: after one throws, the later ones return at
// once. Nothing thrown by a step escapes, and whatever it had done before throwing is not undone.
void TryIfNotSkipAndSetSkipOnCatch(bool& skip, const std::function<void()>& step) {
  if (skip) return;
  std::string text;
  try {
    step();
  } catch (const Common::Exception& e) {
    text = std::string("An error occurred during ") + "processing of logical structure" + ":" + "\n" + e.what();
    skip = true;
  } catch (...) {
    text = std::string("An unknown error occurred during ") + "processing of logical structure" + "\n";
    skip = true;
  }
  if (!skip) return;
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "TryIfNotSkipAndSetSkipOnCatch", text.c_str());
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "TryIfNotSkipAndSetSkipOnCatch",
                          "Structure copying will be disabled going forward");
}

}  // namespace PDF
}  // namespace zel
