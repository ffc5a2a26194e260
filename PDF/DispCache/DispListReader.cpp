/*
 * Replays display lists as page elements: a cursor per open level walks the records its view hands
 * out, and the element builder carries them out one by one. Begin opens a page or one of its
 * streams, Step reads until a record completes an element, and Apply decodes a single record.
 * Nested content goes through OpenNested, which leaves its view in mp_pending_view for
 * AttachNested to hang on the level pushed next. The page must be begun before its streams,
 * because the page's parse makes their lists. Failures of the cache itself are thrown through
 * ZEL_CACHE_THROW, while several kinds of operator failure are swallowed and reading goes on.
 */
#include "PDF/DispCache/DispListReader.h"

#include <cstring>
#include <set>
#include <typeinfo>

#include "Common/Exception.h"
#include "PDF/ColorHelpers.h"
#include "PDF/DispCache/DispListFormat.h"
#include "PDF/DispCache/TextArray.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/Indirect.h"
#include "PDF/Render/Images/CachedImage.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/ObjHelpers.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using namespace DispList;

namespace {

constexpr const char* kSource = "PDF/DispCache/DispListReader";

// A borrowed object in the places that take shared ownership.
std::shared_ptr<SDF::Obj> Borrow(SDF::Obj* o) { return std::shared_ptr<SDF::Obj>(o, [](SDF::Obj*) {}); }

// Operand reads from a record, without alignment.
float F(const Byte*& p) {
  // Operands follow a one-byte opcode without padding, so p is often misaligned for a float;
  // memcpy reads it where a cast pointer would be undefined behaviour.
  float f;
  std::memcpy(&f, p, 4);
  p += 4;
  return f;
}
Int32 I(const Byte*& p) {
  Int32 v;
  std::memcpy(&v, p, 4);
  p += 4;
  return v;
}
// The record always holds eight bytes for a reference, whatever the pointer size of the build, and
// a stored 0 comes back as null. Callers therefore test the result where an operand is optional.
SDF::Obj* R(const Byte*& p) {
  UInt64 v;
  std::memcpy(&v, p, 8);
  p += 8;
  return reinterpret_cast<SDF::Obj*>(static_cast<uintptr_t>(v));
}
// Matrices are stored as doubles, unlike the other real operands, so no precision is lost when
// they are concatenated.
void M(const Byte*& p, double m[6]) {
  std::memcpy(m, p, 48);
  p += 48;
}

// Codes outside 0 to 3 give null, including the 4 stored for an unlisted name; an inline image
// tests the code first and keeps the current intent instead.
const char* IntentName(Int32 code) {
  static const char* const kNames[] = {"AbsoluteColorimetric", "RelativeColorimetric", "Saturation", "Perceptual"};
  return code >= 0 && code < 4 ? kNames[code] : nullptr;
}

// Marked noreturn because callers read the operands straight after the check, with no path for a
// failed one.
[[noreturn]] void ThrowCorrupt() {
  ZEL_CACHE_THROW("record within window", "Next", "Display list record runs past its window");
}

bool IsNumberObj(SDF::Obj* o) { return o && o->IsNumber(); }

// One item of a TJ array as the content reader gives it to the element.
void AddTextItem(ElementBuilderImpl& e, SDF::Obj* o) {
  if (o && o->IsString()) {
    e.AddTextString(o->GetBuffer(), o->Size());
  } else if (o && o->IsNumber()) {
    e.AddTextNumber(o->GetNumber());
  } else if (o && o->IsArray() && (o->Size() == 2 || o->Size() == 3) && IsNumberObj(o->GetAt(0)) &&
             IsNumberObj(o->GetAt(1))) {
    // Reached for an array of two or three items that starts with two numbers. A third item is
    // accepted but not read, so [10 5] and [10 5 0] add the same placement.
    e.AddTextPlacement(o->GetAt(0)->GetNumber(), o->GetAt(1)->GetNumber());
  } else if (o && o->IsArray()) {
    e.AddTextOtherArray();
  } else {
    e.AddTextBadItem();
  }
}

// Loads the builder's text operand, which the show call after it consumes. `as_array` is set for
// TJ alone; the flag given to ClearTextOperand tells the builder whether a real array was found.
void TakeText(ElementBuilderImpl& e, SDF::Obj* o, bool as_array) {
  if (as_array) {
    // The exact type is compared, so the static_cast is valid without a dynamic_cast; a class
    // derived from TextArray would not match and would take the item-by-item path if it is an
    // array.
    if (o && typeid(*o) == typeid(TextArray)) {
      static_cast<const TextArray*>(o)->LoadInto(e);
    } else if (o && o->IsArray()) {
      e.ClearTextOperand(true);
      for (UInt32 i = 0; i < o->Size(); ++i) AddTextItem(e, o->GetAt(i));
    } else {
      e.ClearTextOperand(false);
    }
    return;
  }
  e.ClearTextOperand(false);
  // An operand that is null or no string still adds one empty string, so the show operator runs
  // with an operand rather than with none.
  if (o && o->IsString()) e.AddTextString(o->GetBuffer(), o->Size());
  else e.AddTextString(nullptr, 0);
}

}  // namespace

DispListReader::DispListReader() : NestedContentReader(kSource) {}

// A destructor that lets an exception out ends the process, so whatever releasing the page throws
// is dropped here.
DispListReader::~DispListReader() {
  try {
    ClearStack();
  } catch (...) {
  }
}

bool DispListReader::IsCacheEnabled(SDF::Obj* page) {
  SDF::SDFDoc* doc = page ? page->GetDoc() : nullptr;
  return doc && DispCache::IsCacheEnabled(*doc);
}

// Gives back the view registered for this reader and drops the shared entry before asking the
// cache to cancel, so this reader's own hold is gone by then. mp_page is kept: a later Begin on a
// stream uses it to take the entry again.
void DispListReader::ReleasePage() {
  if (m_disp && mp_cache) {
    mp_cache->ReleaseDispView(this, m_disp);
    m_disp.reset();
    // A page left while its parse still runs beside others is not worth
    // the parse's time: the cache stops it and drops the page.
    if (mp_page) mp_cache->CancelDisp(mp_page);
  }
  m_disp.reset();
}

// Both image getters call this first, since they dereference mp_element and need an image in it.
bool DispListReader::IsImageCurrent() const {
  if (!mp_element || !mp_element->ElementReady()) return false;
  const Int32 t = mp_element->GetType();
  return t == Element::e_image || t == Element::e_inline_image;
}

CachedImageHold DispListReader::GetCachedImage(const CachedImageRequest& request) {
  if (!IsImageCurrent())
    throw Common::Exception("mp_element && image", __LINE__, kSource, "GetCachedImage", "No image element");
  // While the page's entry is held the request goes to it, with this reader as the asker;
  // otherwise the base class looks the image up. The boolean selects the image itself (true) or
  // its child mask (false).
  if (m_disp) return m_disp->GetCachedImage(*mp_element, true, request, this);
  return LookupCachedImage(*mp_element, true, request);
}

CachedImageHold DispListReader::GetCachedChildMask(const CachedImageRequest& request) {
  if (!IsImageCurrent())
    throw Common::Exception("mp_element && image", __LINE__, kSource, "GetCachedChildMask", "No image element");
  if (m_disp) return m_disp->GetCachedImage(*mp_element, false, request, this);
  return LookupCachedImage(*mp_element, false, request);
}

// The levels go first, because their cursors point into views of the entry that ReleasePage gives
// back.
void DispListReader::ClearStack() {
  ResetLevels();
  mp_pending_view = nullptr;
  ReleasePage();
}

// Opens a page as the outermost level. ClearStack has to run before mp_cache and mp_page change,
// as it releases and cancels the former page through them.
void DispListReader::Begin(SDF::Obj* page, IOCContext* oc) {
  SDF::UnreadableAsNullScope unreadable_as_null;
  ClearStack();
  SDF::SDFDoc* doc = page && !page->IsFree() && page->IsDict() ? page->GetDoc() : nullptr;
  if (!doc) throw Common::Exception("doc", __LINE__, kSource, "Begin", "The page is not valid");
  SetReaderDoc(doc);
  mp_oc = oc;
  OCReset();
  SDF::Obj* contents = page->FindObj("Contents");
  if (contents && !contents->IsStream() && !contents->IsArray())
    throw Common::Exception("mp_contents->IsArray() == true", __LINE__, kSource, "Begin", "Bad page");
  mp_cache = DispCache::GetDispListCache(*doc);
  if (!mp_cache) ZEL_CACHE_THROW("cache", "Begin", "Display-list caching is off for this document");
  mp_page = page;
  // This reader reads the page now: a page not parsed yet is parsed on
  // this thread as its bytes are asked for.
  mp_pending_view = mp_cache->GetDispView(page, this, m_disp, true);
  // One resource entry is pushed for the one level, so the count to take back when the level ends
  // is the default, with no extra_resources.
  m_resources.Push(FindPageResources(page));
  m_resources.ContentStack().push_back(page);
  PushLevel(nullptr, FindStructParentTreeOf(doc, page), page);
  AttachNested();
  m_content_end = false;
  m_operator_count = 0;
}

// Opens a stream as the outermost level or on top of open ones. The view is found before any
// reader state is touched, so a failed lookup leaves the open levels as they were; only an
// outermost call lets go of the page again.
void DispListReader::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  SDF::SDFDoc* doc = SDF::IsUsableStream(stream) ? stream->GetDoc() : nullptr;
  if (!doc) throw Common::Exception("doc", __LINE__, kSource, "Begin", "The object is not valid");
  // Lists are made by a page's parse: the stream is one the page begun last
  // met (a form, a pattern, a soft-mask group of that page).
  if (!mp_page || mp_sdfdoc != doc)
    ZEL_CACHE_THROW("mp_page", "Begin", "No page of this document was read from the display-list cache");
  mp_cache = DispCache::GetDispListCache(*doc);
  if (!mp_cache) ZEL_CACHE_THROW("cache", "Begin", "Display-list caching is off for this document");
  const bool outermost = m_depth == 0;
  DispView* page_view = nullptr;
  if (!m_disp) {
    // The page was closed: hold its entry again while the stream is read.
    try {
      page_view = mp_cache->GetDispView(mp_page, this, m_disp);
    } catch (const Common::Exception& e) {
      ZEL_CACHE_THROW("page view", "Begin", e.GetMessage());
    }
  }
  DispView* view = nullptr;
  try {
    view = StreamView(stream, page_view);
  } catch (...) {
    if (outermost) ReleasePage();
    throw;
  }
  // The open levels read on in their own optional-content state once the
  // stream ends.
  std::unique_ptr<OCState> outer_oc = outermost ? nullptr : std::make_unique<OCState>(OCSave());
  mp_oc = oc;
  OCReset();
  const size_t resources_before = m_resources.Size();
  if (resources) m_resources.Push(resources);
  SDF::Obj* own = stream->FindObj("Resources");
  // The stream's own resources are pushed after the caller's, unless they are the same object or
  // equal to it, which would only add a duplicate entry.
  if (own && own != resources && !(resources && own->IsEqual(resources))) m_resources.Push(own);
  // Each level must own at least one resource entry, because one is taken when it ends; a null
  // entry stands in when there are no resources at all.
  if (m_resources.Size() == resources_before) m_resources.Push(nullptr);
  if (outermost) m_resources.ContentStack().push_back(stream);
  mp_pending_view = view;
  PushLevel(nullptr, FindStructParentTreeOf(doc, stream), stream);
  AttachNested();
  // End takes one resource entry per level; the level takes the others.
  m_cursors[static_cast<size_t>(m_depth - 1)].extra_resources = m_resources.Size() - resources_before - 1;
  m_cursors[static_cast<size_t>(m_depth - 1)].outer_oc = std::move(outer_oc);
  if (!ignore_matrix) {
    Matrix2D mtx;
    if (SDF::ReadMatrix(stream->FindObj("Matrix"), mtx)) mp_element->m_base_matrix = mp_element->m_base_matrix * mtx;
  }
  if (mp_oc) mp_element->m_visible = OCVisible();
  m_content_end = false;
  if (outermost) m_operator_count = 0;
}

// Tries the held entry first, then makes sure the page's parse is over before the final lookup, so
// a stream listed late is still found.
DispView* DispListReader::StreamView(SDF::Obj* stream, DispView* page_view) {
  if (DispView* view = m_disp->FindView(stream)) return view;
  // The page's parse may not have reached the stream yet: wait for the
  // parse to end (reading the page's list through drives a parse that
  // runs on this thread), then look again.
  if (!page_view) page_view = m_disp->FindView(mp_page);
  if (page_view && !page_view->IsDone()) {
    // A position of its own lets the page's list be read through without moving the cursor of a
    // page level that may be open.
    DispView::Position pos;
    const Byte* begin = nullptr;
    const Byte* end = nullptr;
    try {
      do {
        page_view->Next(pos, begin, end);
      } while (begin);
    } catch (const CacheException&) {
      throw;
    } catch (const Common::Exception& e) {
      // The page's parse failed: its lists cannot be trusted.
      ZEL_CACHE_THROW("page view", "Begin", e.GetMessage());
    }
  }
  return NestedView(stream);
}

void DispListReader::LevelPushed(size_t at) {
  if (m_cursors.size() <= at) m_cursors.resize(at + 1);
  m_cursors[at] = Cursor();
}

// Undoes what Begin added for a stream: the resource entries beyond the first, then the
// optional-content state of the levels below. The cursor is blanked last, so nothing of it leaks
// into the next level at this depth.
void DispListReader::LevelPopped(size_t at) {
  for (size_t i = 0; i < m_cursors[at].extra_resources; ++i) m_resources.Pop();
  if (m_cursors[at].outer_oc) OCRestore(std::move(*m_cursors[at].outer_oc));
  m_cursors[at] = Cursor();
}

// Must run right after PushLevel, which makes m_depth - 1 the index of the new level. Clearing the
// pending view keeps it from being attached twice.
void DispListReader::AttachNested() {
  m_cursors[static_cast<size_t>(m_depth - 1)].view = mp_pending_view;
  mp_pending_view = nullptr;
}

// Finds the list for nested content and leaves it pending. False is returned when a glyph has no
// list; the other kinds either return true or throw.
bool DispListReader::OpenNested(SDF::Obj* content, NestedKind kind) {
  switch (kind) {
    case NestedKind::e_shading_pattern:
      // Shading patterns have no content list: the other reader decides.
      ZEL_CACHE_THROW("pattern stream", "PatternBegin", "Shading patterns are read without the cache");
    case NestedKind::e_pattern:
      if (!content->IsStream())
        ZEL_CACHE_THROW("pattern stream", "PatternBegin", "Shading patterns are read without the cache");
      mp_pending_view = NestedView(content);
      return true;
    case NestedKind::e_soft_mask:
      // A soft mask without a stream still opens, with a null view; Step treats such a level as
      // ended at once.
      mp_pending_view = content && content->IsStream() ? NestedView(content) : nullptr;
      return true;
    case NestedKind::e_type3:
      mp_pending_view = content->IsStream() ? GlyphView(content) : nullptr;
      return mp_pending_view != nullptr;
    case NestedKind::e_form:
      mp_pending_view = NestedView(content);
      return true;
  }
  return false;
}

// Looks up a list made by the page's parse and never builds one. Other exceptions are turned into
// cache exceptions, so callers see one kind of failure.
DispView* DispListReader::NestedView(SDF::Obj* content) {
  if (!mp_cache || !mp_page) ZEL_CACHE_THROW("mp_cache", "PushSubList", "No page is open");
  try {
    return mp_cache->FindDispView(mp_page, content);
  } catch (const Common::Exception& e) {
    // A list the parse did not make: read this page the other way.
    ZEL_CACHE_THROW("view", "PushSubList", e.GetMessage());
  }
}

DispView* DispListReader::GlyphView(SDF::Obj* glyph) {
  if (!m_disp) ZEL_CACHE_THROW("m_disp", "Type3FontBegin", "No page is open");
  if (DispView* view = m_disp->FindView(glyph)) return view;
  // Not entered before: its list is built now, in the context the page's
  // parse would have given it (the showing level's resources, then the
  // font's own, and the open levels as the recursion chain).
  ContentResources resources = m_resources;
  if (mp_element) {
    const Font font = mp_element->CurrentGState()->GetFont();
    if (SDF::Obj* own = font.IsValid() ? font.GetResourceDict() : nullptr) resources.Push(own);
  }
  std::set<SDF::Obj*> recursion;
  for (Int32 i = 0; i < m_depth; ++i)
    if (SDF::Obj* c = m_levels[static_cast<size_t>(i)].content) recursion.insert(c);
  return m_disp->ParseGlyph(glyph, resources, recursion, m_depth);
}

// Advances to the next element. Returns true once a record has completed one and false when the
// level's list has ended; records that only change state are run inside the loop.
bool DispListReader::Step() {
  if (m_content_end || m_depth == 0) return false;
  Cursor& level = m_cursors[static_cast<size_t>(m_depth - 1)];
  for (;;) {
    if (level.p == level.end) {
      // A list arrives in windows. Next moves `pos` on and sets p and end to the following window,
      // or p to null at the end of the list; a record must lie wholly within one window.
      if (level.view) level.view->Next(level.pos, level.p, level.end);
      if (!level.view || !level.p) {
        level.p = level.end = nullptr;
        // Ending the outermost level sets m_content_end, which makes later calls return false at
        // the first test. A nested level gives up its resource entry and its element instead, and
        // its parent stays unfinished.
        if (m_depth >= 2) {
          // A nested level's list has ended: nothing more until End.
          m_resources.Pop();
          mp_element = nullptr;
        } else {
          m_content_end = true;
        }
        return false;
      }
    }
    // Only records of the outermost level are counted, so nested content does not change the
    // number.
    if (m_depth == 1) ++m_operator_count;
    if (!Apply(level)) return true;
  }
}

// Runs the record at level.p and moves past it. Returns true when the caller should go on to the
// next record and false when an element is ready. A new case must read its whole operand part
// before any break, or the next opcode is taken from the middle of this record.
bool DispListReader::Apply(Cursor& level) {
  ElementBuilderImpl& e = *mp_element;
  GStateImpl& gs = *e.CurrentGState();
  const Byte* p = level.p;
  const Byte op = *p++;
  const size_t left = static_cast<size_t>(level.end - p);
  // Fixed-size operands: checked once against the window.
  static const Byte kFixed[75] = {
      0, 0, 0, 0, 24, 8, 0, 8, 24, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 0, 8, 16, 47, 24, 48, 8, 8, 4,
      8, 24, 4, 8, 4, 0, 4, 4, 4, 16, 16, 8, 8, 4, 16, 12, 4, 12, 4, 12, 16, 20, 4, 4, 12, 16, 4, 20, 4, 12, 4,
      48, 4, 4, 4, 4, 16, 4, 0, 0, 16, 8};
  // Unknown codes are skipped as single bytes, a filler together with the byte after it. If the
  // filler is the last byte of the window, only that byte is skipped.
  if (op > kLastOp) {
    level.p = op == kFiller2 && left >= 1 ? p + 1 : p;
    return true;
  }
  // kFixed is indexed by opcode and leaves out the opcode byte. For an inline image it is 47: five
  // integers (20), three references (24) and three single bytes. Records with a variable tail are
  // checked again once their count is known.
  if (left < kFixed[op]) ThrowCorrupt();
  auto done = [&](const Byte* q) { level.p = q; };
  // Checks that `count` four-byte values still fit after q. Dividing the bytes left avoids an
  // overflow in count * 4: with 10 bytes left, 2 values pass and 3 throw.
  auto ids = [&](const Byte*& q, UInt32 count) {
    // Counts read from a record never reach past its window.
    if (static_cast<size_t>(level.end - q) / 4 < count) ThrowCorrupt();
  };
  // Stays true for operators that only change the graphics state, so Step carries on without
  // returning an element.
  bool go_on = true;
  switch (op) {
    // Paint's arguments follow the operator: close the path, stroke, fill, then the fill rule (1
    // nonzero, 0 even-odd, -1 when nothing is filled). The last one is true for n alone, which
    // ends the path without painting.
    case k_b: go_on = e.Paint(true, true, true, 1, false); break;
    case k_b_star: go_on = e.Paint(true, true, true, 0, false); break;
    case k_B: go_on = e.Paint(false, true, true, 1, false); break;
    case k_B_star: go_on = e.Paint(false, true, true, 0, false); break;
    case k_f: go_on = e.Paint(false, false, true, 1, false); break;
    case k_f_star: go_on = e.Paint(false, false, true, 0, false); break;
    case k_s: go_on = e.Paint(true, true, false, -1, false); break;
    case k_S: go_on = e.Paint(false, true, false, -1, false); break;
    case k_n: go_on = e.Paint(false, false, false, -1, true); break;
    case k_W: e.SetClip(true); break;
    case k_W_star: e.SetClip(false); break;
    case k_q: go_on = e.q(); break;
    case k_Q: go_on = e.Q(); break;
    case k_BT: go_on = e.BT(); break;
    case k_ET: go_on = e.ET(); break;
    case k_h: go_on = e.h(); break;
    case k_T_star: go_on = e.TStar(); break;
    case k_BDC:
    case k_DP: {
      SDF::Obj* tag = R(p);
      SDF::Obj* props = R(p);
      SDF::Obj* looked_up = R(p);
      const bool bdc = op == k_BDC;
      if (bdc && mp_oc) {
        const bool oc = tag && tag->IsName() && !std::strcmp(tag->GetName(), "OC") && looked_up && looked_up->IsDict();
        // An entry is pushed even when the tag is not OC, as null, so that each EMC takes off the
        // entry of its own BDC or BMC.
        OCPush(oc ? looked_up : nullptr);
        if (oc) e.m_visible = OCVisible();
      }
      const Element::Type kind = bdc ? Element::e_marked_content_begin : Element::e_marked_content_point;
      // The tag and an inline properties operand live as long as the list,
      // and the element lives no longer than this reader holds the page:
      // both are lent, not copied.
      e.SetMarkedContent(kind, tag, looked_up ? looked_up : props, false, false);
      go_on = false;
      break;
    }
    case k_BMC:
    case k_MP: {
      SDF::Obj* tag = R(p);
      if (op == k_BMC && mp_oc) OCPush(nullptr);
      e.SetMarkedContent(op == k_BMC ? Element::e_marked_content_begin : Element::e_marked_content_point, tag,
                         nullptr, false, false);
      go_on = false;
      break;
    }
    case k_EMC:
      OCPop();
      e.EndMarkedContent();
      go_on = false;
      break;
    case k_DoForm:
    case k_DoImage: {
      SDF::Obj* xobj = R(p);
      // A form that is already being read is skipped, which stops a form that draws itself from
      // nesting without end.
      if (IsOpenLevel(xobj)) break;
      try {
        // A bad XObject yields no element and reading goes on with the next record.
        go_on = e.CreateFromXObject(xobj);
      } catch (const Common::Exception&) {
        go_on = true;
        break;
      }
      if (mp_oc && e.m_ready) {
        SDF::Obj* oc = xobj->FindObj("OC");
        OCPush(oc && oc->IsDict() ? oc : nullptr);
        e.m_visible = OCVisible();
      }
      break;
    }
    case k_sh: {
      SDF::Obj* sh = R(p);
      try {
        e.SetShading(sh);
        go_on = false;
      } catch (const Common::Exception&) {
        go_on = true;
      }
      break;
    }
    case k_Td: {
      const double x = F(p), y = F(p);
      go_on = e.Td(x, y);
      break;
    }
    case k_TD: {
      const double x = F(p), y = F(p);
      go_on = e.TD(x, y);
      break;
    }
    case k_Tj:
    case k_TJ: {
      SDF::Obj* o = R(p);
      TakeText(e, o, op == k_TJ);
      go_on = op == k_TJ ? e.ShowArray() : e.ShowString();
      break;
    }
    case k_Quote: {
      SDF::Obj* o = R(p);
      TakeText(e, o, false);
      go_on = e.ShowOnNextLine();
      break;
    }
    case k_DoubleQuote: {
      // The string comes first in the record, though it is the last operand in the content. Both
      // spacings must be set before the text is shown, and they stay in force for later text.
      SDF::Obj* o = R(p);
      const double aw = F(p), ac = F(p);
      TakeText(e, o, false);
      gs.SetWordSpacing(aw);
      gs.SetCharSpacing(ac);
      go_on = e.ShowOnNextLine();
      break;
    }
    case k_InlineImage: {
      const Int32 width = I(p), height = I(p), bpc = I(p), comps = I(p);
      const UInt32 size = static_cast<UInt32>(I(p));
      SDF::Obj* cs_res = R(p);
      SDF::Obj* cs_operand = R(p);
      SDF::Obj* decode = R(p);
      const bool mask = *p++ != 0, interpolate = *p++ != 0;
      const Int32 code = *p++;
      // The image bytes follow the fixed part directly, and their size comes from the record, so
      // it is checked before the buffer is asked for.
      if (static_cast<size_t>(level.end - p) < size) ThrowCorrupt();
      const Int32 intent = code < 4 ? RenderingIntentFromName(IntentName(code)) : gs.GetRenderingIntent();
      // An inline colour-space operand belongs to the list, so the element gets a clone of its
      // own; it is used only when no resource was recorded. Decode is cloned in the same way if it
      // is an array.
      SDF::ObjPtr owned_cs(!cs_res && cs_operand ? cs_operand->Clone() : nullptr);
      SDF::ObjPtr owned_decode(decode && decode->IsArray() ? decode->Clone() : nullptr);
      Byte* buf = e.SetInlineImage(width, height, bpc, comps, cs_res, std::move(owned_cs), std::move(owned_decode),
                                   mask, interpolate, intent, size);
      // With size 0 there is nothing to copy, and the buffer pointer is not touched.
      if (size) std::memcpy(buf, p, size);
      p += size;
      go_on = false;
      break;
    }
    case k_c: {
      const double a = F(p), b = F(p), c = F(p), d = F(p), x = F(p), y = F(p);
      go_on = e.c(a, b, c, d, x, y);
      break;
    }
    case k_cm: {
      double m[6];
      M(p, m);
      e.m_last_pos_adjust = e.m_pending_adjust = 0;
      gs.Concat(m[0], m[1], m[2], m[3], m[4], m[5]);
      break;
    }
    case k_Tm: {
      double m[6];
      M(p, m);
      go_on = e.Tm(m[0], m[1], m[2], m[3], m[4], m[5]);
      break;
    }
    case k_cs:
    case k_CS: {
      SDF::Obj* o = R(p);
      if (!o) break;
      const bool stroke = op == k_CS;
      try {
        // An object the page's entry keeps can be lent through Borrow, whose deleter does nothing;
        // other objects go through a ColorSpace built from them. If either way throws, the
        // operator is passed over.
        if (m_disp && m_disp->IsKept(o)) {
          if (stroke) PDF::SetStrokeColorSpace(e, Borrow(o));
          else PDF::SetFillColorSpace(e, Borrow(o));
        } else {
          e.SetColorSpace(stroke, ColorSpace(o));
        }
      } catch (const Common::Exception&) {
      }
      break;
    }
    case k_d: {
      const UInt32 n = static_cast<UInt32>(F(p));
      // The count covers the dashes but not the phase, hence n + 1. A pattern [3 2] with phase 0
      // is stored as 2, 3, 2, 0: n is 2 and three more floats must fit.
      ids(p, n + 1);
      std::vector<double> dashes(n);
      for (UInt32 i = 0; i < n; ++i) dashes[i] = F(p);
      const double phase = F(p);
      gs.SetDashPattern(dashes, phase);
      break;
    }
    case k_d0: {
      const double a = F(p), b = F(p);
      go_on = e.d0(a, b);
      break;
    }
    case k_d1: {
      const double a = F(p), b = F(p), c = F(p), d = F(p), x = F(p), y = F(p);
      go_on = e.d1(a, b, c, d, x, y);
      break;
    }
    case k_g:
    case k_G: {
      const double v = F(p);
      go_on = e.SetDeviceColor(op == k_G, ColorSpace::e_device_gray, &v, 1);
      break;
    }
    case k_rg:
    case k_RG: {
      // A braced list is evaluated from left to right, so the components are read in record order;
      // as function arguments the F(p) calls would have no fixed order.
      const double v[3] = {F(p), F(p), F(p)};
      go_on = e.SetDeviceColor(op == k_RG, ColorSpace::e_device_rgb, v, 3);
      break;
    }
    case k_k:
    case k_K: {
      const double v[4] = {F(p), F(p), F(p), F(p)};
      go_on = e.SetDeviceColor(op == k_K, ColorSpace::e_device_cmyk, v, 4);
      break;
    }
    case k_gs: {
      SDF::Obj* dict = R(p);
      if (!dict || !dict->IsDict()) break;
      try {
        SDF::Obj* smask = dict->FindObj("SMask");
        // A soft mask whose group is already being read would nest in itself. The whole dictionary
        // is passed over then, not just its mask.
        if (smask && IsOpenLevel(smask)) break;
        go_on = e.ApplyExtGState(dict, mp_sdfdoc, [this](SDF::Obj* fd) { return MakeFont(fd); });
      } catch (const Common::Exception&) {
        go_on = true;
      }
      break;
    }
    case k_i: gs.SetFlatness(F(p)); break;
    // Integer operands are stored as floats; saturating keeps a huge value from an undefined
    // float-to-int conversion.
    case k_j: gs.SetLineJoin(SDF::SaturateToInt32(F(p))); break;
    case k_J: gs.SetLineCap(SDF::SaturateToInt32(F(p))); break;
    case k_M: gs.SetMiterLimit(F(p)); break;
    case k_w: gs.SetLineWidth(F(p)); break;
    case k_ri: gs.SetRenderingIntent(RenderingIntentFromName(IntentName(static_cast<Int32>(F(p))))); break;
    case k_Tc: gs.SetCharSpacing(F(p)); break;
    case k_TL: gs.SetLeading(F(p)); break;
    case k_Tr: gs.SetTextRenderMode(SDF::SaturateToInt32(F(p))); break;
    case k_Ts: gs.SetTextRise(F(p)); break;
    case k_Tw: gs.SetWordSpacing(F(p)); break;
    case k_Tz: gs.SetHorizontalScale(F(p)); break;
    case k_l: {
      const double x = F(p), y = F(p);
      go_on = e.l(x, y);
      break;
    }
    case k_m: {
      const double x = F(p), y = F(p);
      go_on = e.m(x, y);
      break;
    }
    case k_re: {
      const double x = F(p), y = F(p), w = F(p), h = F(p);
      go_on = e.re(x, y, w, h);
      break;
    }
    case k_v: {
      const double a = F(p), b = F(p), c = F(p), d = F(p);
      go_on = e.v(a, b, c, d);
      break;
    }
    case k_y: {
      const double a = F(p), b = F(p), c = F(p), d = F(p);
      go_on = e.y(a, b, c, d);
      break;
    }
    case k_sc1:
    case k_sc3:
    case k_sc4:
    case k_SC1:
    case k_SC3:
    case k_SC4: {
      // Relies on the opcode order: the three stroke codes (56 to 58) lie above the three fill
      // codes (51 to 53), each group running 1, 3, 4 components. For k_SC3, 57 is base 56 + 1, so
      // three components are read.
      const bool stroke = op >= k_SC1;
      const Byte base = stroke ? k_SC1 : k_sc1;
      const Int32 n = op == base ? 1 : op == base + 1 ? 3 : 4;
      ColorPt color;
      for (Int32 i = 0; i < n; ++i) color.Set(i, F(p));
      if (stroke) gs.SetStrokeColor(color);
      else gs.SetFillColor(color);
      break;
    }
    case k_scn:
    case k_SCN: {
      const UInt32 n = static_cast<UInt32>(F(p));
      ids(p, n);
      ColorPt color;
      // More than four components need the colour point enlarged before they are set.
      if (n > 4) color.SetColorantNum(static_cast<Int32>(n));
      for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<Int32>(i), F(p));
      if (op == k_SCN) gs.SetStrokeColor(color);
      else gs.SetFillColor(color);
      break;
    }
    case k_scn_pattern:
    case k_SCN_pattern: {
      SDF::Obj* pattern = R(p);
      SDF::Obj* name = R(p);
      const UInt32 n = static_cast<UInt32>(F(p));
      ids(p, n);
      ColorPt color;
      if (n + 1 > 4) color.SetColorantNum(static_cast<Int32>(n + 1));
      for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<Int32>(i), F(p));
      const bool stroke = op == k_SCN_pattern;
      try {
        Int32 found = -1;
        // The name is looked up again in the resources open now, and a hit replaces the pointer
        // stored in the record; without one the stored pattern is used.
        SDF::Obj* again = m_resources.GetResource("Pattern", name && name->IsName() ? name->GetName() : "", &found);
        if (again) pattern = again;
        if (IsOpenLevel(pattern)) {
          // A pattern painted with itself would recurse, so the colour becomes plain white in
          // device RGB.
          const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
          if (stroke) gs.SetStrokeColorSpace(rgb), gs.SetStrokeColor(ColorPt(1, 1, 1));
          else gs.SetFillColorSpace(rgb), gs.SetFillColor(ColorPt(1, 1, 1));
          break;
        }
        PatternColor pc(pattern, ConvertResourceId2DisplistId(found));
        if (stroke) gs.SetStrokeColor(pc, color);
        else gs.SetFillColor(pc, color);
      } catch (const Common::Exception&) {
      }
      break;
    }
    case k_Tf: {
      SDF::Obj* fd = R(p);
      const double size = F(p);
      try {
        // If the font cannot be made or set, the exception is swallowed and the next record is
        // read.
        go_on = e.SetTextFont(MakeFont(fd), size);
      } catch (const Common::Exception&) {
        go_on = true;
      }
      break;
    }
    default:
      break;
  }
  // The cursor moves only here, after the operator has run; an exception that leaves Apply keeps
  // level.p on this record's opcode.
  done(p);
  return go_on;
}

}  // namespace PDF
}  // namespace zel
