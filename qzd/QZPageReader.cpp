// Reads a page's content through the library's element reader into the
// engine's visual objects: paths with their paint codes, text runs with
// their characters, images, and form XObjects as form groups (each form
// entered at most once along a nesting chain, and never deeper than
// kQZMaxFormDepth).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/GState.h"
#include "SDF/Dict.h"
#include "global/VokError.h"
#include "qzd/QZBridge.h"
#include "qzd/QZFont.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPage.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZPath.h"
#include "qzd/QZText.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

// Turns the page's element stream into linked visual objects. qzPageAnalyse resets the page, then
// qzPageReadElements takes elements one by one and hands each to a handler, calling itself for the
// content of a form. Handlers first copy the library's graphics state into the page's gstate, then
// link what they make after the page's insertion point, so drawing order is list order. The
// element index must be set before a handler runs, because objects and text ranges record it. Path
// errors found here are thrown and end the read in qzPageAnalyse, which keeps the objects made so
// far.
struct ParseContext {
  QZPage* page;
  PDF::ElementReader* reader;
  // The chain of forms now being read, outermost first; a form is on it only while its own content
  // is read.
  std::vector<SDF::Obj*> forms_in_progress;
  // Nesting level, 0 in the page's own content; raised and lowered together with the chain above.
  Int32 depth;
};

// The opacities and blend mode the library has in force, as an ExtGState
// dictionary of the page's own on the engine's stack (the only entry the
// reader puts there), made anew when they change.
void CaptureTransparency(QZPage* page, PDF::GState* gs) {
  QZGState& s = page->gstate;
  const float fill = static_cast<float>(gs->GetFillAlpha()), stroke = static_cast<float>(gs->GetStrokeAlpha());
  Int32 blend = gs->GetBlendMode();
  // Compatible counts as Normal, so a switch between the two makes no new dictionary.
  if (blend == PDF::e_bl_compatible) blend = PDF::e_bl_normal;
  // Without a dictionary yet, the comparison is with opacity 1 and Normal, so content that never
  // touches transparency adds nothing to the stack.
  const bool had = s.read_transparency != nullptr;
  const float had_fill = had ? s.read_fill_alpha : 1.0f, had_stroke = had ? s.read_stroke_alpha : 1.0f;
  const Int32 had_blend = had ? s.read_blend_mode : PDF::e_bl_normal;
  if (fill == had_fill && stroke == had_stroke && blend == had_blend) return;
  // Indexed by the library's blend-mode number, so the order must follow that enumeration: index 2
  // gives "Multiply". Numbers outside the table fall back to "Normal" below.
  static const char* const kBlendNames[] = {"Normal",    "Normal",     "Multiply",  "Screen",    "Difference", "Darken",
                                            "Lighten",   "ColorDodge", "ColorBurn", "Exclusion", "HardLight",  "Overlay",
                                            "SoftLight", "Luminosity", "Hue",       "Saturation", "Color"};
  // This list owns the dictionaries, while the state stack holds bare pointers to them, so an
  // entry must stay here as long as a state or snapshot may point to it.
  if (!page->parse->mc_copies) page->parse->mc_copies = new (std::nothrow) std::vector<SDF::ObjPtr>();
  if (!page->parse->mc_copies) return;
  SDF::ObjPtr dict = SDF::MakeObj<SDF::Dict>();
  qzObjPutReal(dict.get(), "ca", fill);
  qzObjPutReal(dict.get(), "CA", stroke);
  const bool named = blend >= 0 && blend < static_cast<Int32>(sizeof kBlendNames / sizeof kBlendNames[0]);
  qzObjPutName(dict.get(), "BM", named ? kBlendNames[blend] : "Normal");
  page->parse->mc_copies->push_back(std::move(dict));
  // Taken after the move into the list. Later growth of the list moves the owning pointers, not
  // the dictionary, so this address stays valid.
  SDF::Obj* made = page->parse->mc_copies->back().get();
  // The entry of this state is replaced; a state saved before keeps its own.
  if (had && s.ext_gstate_top >= 0 && s.ext_gstates[s.ext_gstate_top] == s.read_transparency) {
    // Replacing keeps the stack from growing with each change: fill alpha going from 1 to 0.5
    // appends an entry, and going on to 0.3 swaps that entry while the top stays put.
    s.ext_gstates[s.ext_gstate_top] = made;
  } else if (qzGStateAppendExtGState(page, made) != 0) {
    return;
  }
  // Recorded only once the dictionary is on the stack; after a failed append the old values stand,
  // and the next element tries again.
  s.read_transparency = made;
  s.read_fill_alpha = fill, s.read_stroke_alpha = stroke, s.read_blend_mode = blend;
}

// Font and text matrices are not taken here; ProcessText sets them after this call.
void qzParseCaptureGState(QZPage* page, PDF::Element& e) {
  QZGState& s = page->gstate;
  PDF::GState* gs = e.GetGState();
  CaptureTransparency(page, gs);
  qzColorFromLibrary(&s.stroke, gs->GetStrokeColorSpace(), gs->GetStrokeColor());
  qzColorFromLibrary(&s.fill, gs->GetFillColorSpace(), gs->GetFillColor());
  s.render_mode = gs->GetTextRenderMode();
  qzMatrixFromLibrary(&s.ctm, e.GetCTM());
  float sx, sy;
  qzMatrixGetScale(&s.ctm, &sx, &sy);
  // Path points are stored in page space, so the width is scaled too, by the larger axis scale:
  // width 2 with scales 3 and -0.5 becomes 6.
  s.line_width = static_cast<float>(gs->GetLineWidth()) * std::max(std::fabs(sx), std::fabs(sy));
  s.line_style[1] = static_cast<Byte>(gs->GetLineJoin());
  s.line_style[2] = static_cast<Byte>(gs->GetLineCap());
  s.char_spacing = static_cast<float>(gs->GetCharSpacing());
  s.word_spacing = static_cast<float>(gs->GetWordSpacing());
  s.horizontal_scaling = static_cast<float>(gs->GetHorizontalScale());
  s.text_rise = static_cast<float>(gs->GetTextRise());
  s.font_size = static_cast<float>(gs->GetFontSize());
}

// The caller passes its own line, so the exception names the check that failed and not this
// helper. The throw leaves the whole page read, not just the path.
void Corrupted(const char* condition, Int32 line) {
  throw Common::Exception(condition, line, __FILE__, "ProcessPath", "Corrupted path data.");
}

// Paint code of a path element.
UInt16 PaintCode(PDF::Element& e) {
  // Clipping is asked first, so a clipping path gets a clip code whatever paint flags it has: 18
  // for the winding rule, 19 for the other.
  if (e.IsClippingPath()) return e.IsClipWindingFill() ? 18 : 19;
  if (e.IsFilled() && e.IsStroked()) return 1;
  if (e.IsFilled()) return e.IsWindingFill() ? 5 : 6;
  if (e.IsStroked()) return 15;
  return 0;
}

// Hands the element's segments to the path module, in page space, and
// finishes the path with the element's paint code.
void ProcessPath(ParseContext& ctx, PDF::Element& e) {
  QZPage* page = ctx.page;
  // A path given up half-way leaves its segments behind; they must not run into this one.
  qzPathClearCurrent(page);
  // Must come before any point is transformed, since the matrix used below is the one captured
  // here.
  qzParseCaptureGState(page, e);
  const double* v = e.GetPathPoints();
  const Int32 nv = e.GetPathPointCount();
  const Byte* types = e.GetPathTypes();
  const Int32 nt = e.GetPathTypesCount();
  if (!v || nv <= 0) return;
  const QZMatrix& m = page->gstate.ctm;
  auto point = [&](float* out, double x, double y) {
    qzPointTransform(&m, static_cast<float>(x), static_cast<float>(y), &out[0], &out[1]);
  };
  // Position in the coordinate array, counted in doubles and not in points: a move or line takes
  // 2, a curve 6, a rectangle 4, a close none.
  Int32 at = 0;
  for (Int32 i = 0; i < nt; ++i) {
    float p[6];
    UInt32 r = 0;
    switch (types[i]) {
      case 1:
      case 2:
        // Checked before reading, so a type list that asks for more coordinates than exist stops
        // here and never reads past the array.
        if (at + 2 > nv) Corrupted("data_itr + 2 <= data_end", __LINE__);
        point(p, v[at], v[at + 1]);
        r = qzPathAddSegment(page, types[i] == 1 ? kQZSegMove : kQZSegLine, p, 2);
        at += 2;
        break;
      case 3:
        if (at + 6 > nv) Corrupted("data_itr + 6 <= data_end", __LINE__);
        point(p, v[at], v[at + 1]), point(p + 2, v[at + 2], v[at + 3]), point(p + 4, v[at + 4], v[at + 5]);
        r = qzPathAddSegment(page, kQZSegCurve, p, 6);
        at += 6;
        break;
      case 5: {
        if (at + 4 > nv) Corrupted("data_itr + 4 <= data_end", __LINE__);
        const double x = v[at], y = v[at + 1], w = v[at + 2], h = v[at + 3];
        // Each corner is transformed by itself, because a rotated or skewed matrix no longer gives
        // an upright rectangle. With x 10, y 20, w 30, h 40 the corners are (10,20), (40,20),
        // (40,60), (10,60), and with the close the 4 numbers become 5 segments.
        const double corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        for (Int32 k = 0; k < 4 && r == 0; ++k) {
          point(p, corners[k][0], corners[k][1]);
          r = qzPathAddSegment(page, k == 0 ? kQZSegMove : kQZSegLine, p, 2);
        }
        if (r == 0) r = qzPathAddSegment(page, kQZSegClose, nullptr, 0);
        at += 4;
        break;
      }
      case 6:
        r = qzPathAddSegment(page, kQZSegClose, nullptr, 0);
        break;
      default:
        break;
    }
    if (r != 0) return;  // the error stays recorded
  }
  // A clip opens a group that its state's restore ends.
  if (e.IsClippingPath() && qzGroupBegin(page, true, kQZGroupClip) != 0) return;
  QZVis* p = qzPathFinish(page, PaintCode(e));
  if (p) p->first_index = p->last_index = page->element_index;
}

void ProcessText(ParseContext& ctx, PDF::Element& e) {
  QZPage* page = ctx.page;
  UInt32 count = 0;
  // Counted in a pass of its own because the record block is allocated at its full size; an empty
  // run makes no object.
  for (auto it = e.GetCharIterator(), end = e.GetCharIteratorEnd(); it != end; ++it) ++count;
  if (!count) return;
  QZChars* chars = qzCharsCreate(page->object_pool, count);
  if (!chars) return;
  qzParseCaptureGState(page, e);
  QZMatrix tm;
  qzMatrixFromLibrary(&tm, e.GetTextMatrix());
  UInt32 i = 0;
  for (auto it = e.GetCharIterator(), end = e.GetCharIteratorEnd(); it != end && i < count; ++it, ++i) {
    QZCharRecord& c = chars->chars[i];
    std::memset(&c, 0, sizeof c);
    c.value = c.raw = static_cast<UInt16>(it.char_code);
    float x, y;
    // Positions go through the text matrix first, then the page matrix. With a text matrix that
    // moves by (100, 700) and a page matrix that doubles, a character at (5, 0) goes to (105, 700)
    // and ends at (210, 1400).
    qzPointTransform(&tm, static_cast<float>(it.x), static_cast<float>(it.y), &x, &y);
    qzPointTransform(&page->gstate.ctm, x, y, &c.x0, &c.y0);
    // Only the origin is known here, so the end point starts out equal to it.
    c.x1 = c.x0, c.y1 = c.y0;
  }
  page->gstate.font = qzDocGetVokFont(page->doc, e.GetGState()->GetFont());
  page->gstate.text_matrix = tm;
  qzTextRenderingMatrix(&page->gstate);
  // Overwrites the translation, so it has to follow the matrix computation above.
  page->gstate.text_position_matrix.e = chars->chars[0].x0;
  page->gstate.text_position_matrix.f = chars->chars[0].y0;
  // The rendering matrix carries the rise; the first position already has it.
  QZVis* before = page->insertion_point;
  // The last argument is true when the byte length differs from the character count, as with
  // two-byte codes: 3 characters in 6 bytes.
  qzTextCreateFromState(page, chars, true, e.GetTextDataSize() != static_cast<Int32>(count));
  // The first text after private marks takes them.
  QZVis* made = page->insertion_point;
  // A moved insertion point shows that a text was really made; otherwise the marks stay pending
  // for the next one.
  if (made != before && made && made->kind == kQZVisText) {
    made->flags |= page->pending_text_flags;
    made->rtl = (made->flags & kQZTextRTL) ? 1 : 0;
    if (made->rtl) qzTextFillGlyphNumbers(made);
    page->pending_text_flags = 0;
    page->break_count = page->tab_count = 0;
  }
}

// Marked content: the engine's private tags are read back as marks.
void ProcessMarkedContent(QZPage* page, PDF::Element& e) {
  SDF::Obj* tag = e.GetMCTag();
  SDF::Obj* props = e.GetMCPropertyDict();
  // Properties are tried first; the bare tag is looked at only when there are none or they were
  // not taken as markup.
  if (props && qzParseMarkupProperties(page, tag, props)) return;
  qzParseMarkupTag(page, tag);
}

// The image is linked as the last step, so a failure on the way leaves the page's list untouched.
void qzPageAddImage(ParseContext& ctx, PDF::Element& e) {
  QZPage* page = ctx.page;
  QZVis* im = qzVisCreate(page->object_pool, kQZVisImage, nullptr);
  if (!im) return;
  im->width = e.GetImageWidth();
  im->height = e.GetImageHeight();
  im->object_id = qzdNextObjectId();
  im->xobject = e.GetXObject();
  im->first_index = im->last_index = page->element_index;
  // The picture record starts black and in use; an image without one is
  // left out.
  if (qzImageAttachPicInfo(im, page) != 0) return;
  qzColourInitAll(&im->pic_info->colour);
  im->pic_info->colour.kind = kQZColourRGB;
  im->pic_info->colour.count = 3;
  im->pic_info->in_use = 1;
  // Must precede the snapshot, which copies the stack this call may change. The rest of the
  // graphics state is not captured for images.
  CaptureTransparency(page, e.GetGState());
  if (qzGStateSnapshotExtGStates(page, im) != 0) return;
  qzMatrixFromLibrary(&im->matrix, e.GetCTM());
  // Derived from the matrix set just above: an image fills the unit square, so the matrix (200, 0,
  // 0, 100, 50, 60) spans (50,60) to (250,160).
  qzQuadFromUnitSquare(im);
  qzPageInsertVisAfter(page, page->insertion_point, im);
  page->insertion_point = im;
}

// Stands for a save or restore in the object list; qzPageReadElements adds these only inside
// forms.
void AddMarker(QZPage* page, Int32 kind) {
  QZVis* m = qzVisCreate(page->doc->object_pool, kind, nullptr);
  if (!m) return;
  m->object_id = qzdNextObjectId();
  m->first_index = m->last_index = page->element_index;
  qzPageInsertVisAfter(page, page->insertion_point, m);
  page->insertion_point = m;
}

// Runs until the reader has no more elements in the content it is in, be it the page or the form
// just entered.
void qzPageReadElements(ParseContext& ctx, bool markers) {
  QZPage* page = ctx.page;
  PDF::ElementReader& reader = *ctx.reader;
  while (PDF::Element* e = reader.Next()) {
    qzPageSetElementIndex(page, static_cast<Int32>(e->GetOperatorIndex()));
    QZVis* const before = page->insertion_point;
    // Objects of a form's content carry the form's element indices.
    struct MarkFromForm {
      QZPage* page;
      QZVis* before;
      bool in_form;
      ~MarkFromForm() {
        // Runs as the loop body is left, whichever case was taken, and marks the object at the
        // insertion point only if this element moved it.
        if (in_form && page->insertion_point && page->insertion_point != before) page->insertion_point->from_form = 1;
      }
    } mark_from_form{page, before, ctx.depth > 0};
    switch (e->GetType()) {
      case PDF::Element::e_path:
        ProcessPath(ctx, *e);
        break;
      case PDF::Element::e_text_begin:
        // An end of 0 means the range is still open. Text begun at element 12 and ended at 20 is
        // first (12, 0), then (12, 20).
        page->text_ranges->emplace_back(qzPageGetElementIndex(page), 0);
        break;
      case PDF::Element::e_text:
        ProcessText(ctx, *e);
        break;
      case PDF::Element::e_text_end: {
        QZVis* at = qzPageGetInsertionPoint(page);
        const Int32 index = qzPageGetElementIndex(page);
        // A last index of -1 marks a text whose end has not been met; one that already has its end
        // keeps it.
        if (at && at->kind == kQZVisText && at->last_index == -1) at->last_index = index;
        if (!page->text_ranges->empty() && page->text_ranges->back().second == 0) page->text_ranges->back().second = index;
        break;
      }
      case PDF::Element::e_image:
        qzPageAddImage(ctx, *e);
        break;
      case PDF::Element::e_form: {
        SDF::Obj* form = e->GetXObject();
        // Only the current chain is searched, so the same form drawn twice in a row is read both
        // times.
        const bool repeated =
            std::find(ctx.forms_in_progress.begin(), ctx.forms_in_progress.end(), form) != ctx.forms_in_progress.end();
        if (repeated || ctx.depth >= kQZMaxFormDepth) break;  // a form drawing itself, or nested too deep
        // The last object before the form. Its next link is read only after the form's content,
        // when it leads to the first object drawn, or to null for a form that drew nothing, which
        // still gets a group.
        QZVis* mark = qzPageGetInsertionPoint(page);
        const Int32 index = qzPageGetElementIndex(page);
        ctx.forms_in_progress.push_back(form);
        ++ctx.depth;
        reader.FormBegin();
        qzPageReadElements(ctx, true);
        reader.End();
        --ctx.depth;
        ctx.forms_in_progress.pop_back();
        // Reading the form moved the index on; the group must carry the index of the operator that
        // drew the form.
        qzPageSetElementIndex(page, index);
        // The objects the form drew become a form group in their place.
        // It stands at the form's operator in the page's content.
        if (QZVis* g = qzGroupCreateFormGroup(page, mark->next, nullptr, true)) {
          g->form = form;
          g->first_index = g->last_index = index;
        }
        break;
      }
      case PDF::Element::e_marked_content_point:
        ProcessMarkedContent(page, *e);
        break;
      // Open marked content is kept for the objects made inside it (their
      // marked-content object and lock); it is not the engine's markup.
      case PDF::Element::e_marked_content_begin: {
        SDF::Obj* props = e->GetMCPropertyDict();
        qzParsePushMarkedContent(page->parse, props ? props : e->GetMCTag());
        break;
      }
      case PDF::Element::e_marked_content_end:
        qzParsePopMarkedContent(page->parse);
        break;
      case PDF::Element::e_group_begin:
        qzGStatePush(page);  // past 256 saves the error stays recorded and reading goes on
        if (markers) AddMarker(page, kQZVisGSave);
        break;
      case PDF::Element::e_group_end:
        // Also ends the clip groups that ProcessPath opened since the matching save.
        qzGStatePop(page);
        if (markers) AddMarker(page, kQZVisGRestore);
        break;
      default:
        break;
    }
  }
}

}  // namespace

UInt32 qzPageAnalyse(QZPage* page) {
  if (!page) return 0;
  // A loaded page is never read again, which keeps objects changed since then; the old error is
  // cleared so the 0 returned matches it.
  if (page->content_loaded) {
    vokClearError();
    return 0;
  }
  UInt32 result = qzPageResetContent(page, true);
  if (result) return result;
  if (page->deleted_indices) vokBufferReset(page->deleted_indices);
  try {
    PDF::ElementReader reader;
    ParseContext ctx{page, &reader, {}, 0};
    reader.Begin(page->pdf_page, nullptr);
    qzPageReadElements(ctx, false);
    reader.End();
    result = 0;
  } catch (const Common::Exception& ex) {
    qzMessage((std::string(ex.what()) + "\n").c_str());
    result = 1;
  } catch (...) {
    qzMessage("Unknown Exception\n");
    result = 1;
  }
  // Objects read before a failure stay on the page, split like the rest.
  UInt32 split = qzPagePostRead(page);
  // Texts are split only when the step before succeeded, and a library failure keeps its 1 over an
  // error from either step.
  if (split == 0) split = qzPageSplitTexts(page);
  if (result == 0) result = split;
  // Set after a failed read as well, so a second call returns 0 and leaves the partial content as
  // it is.
  page->content_loaded = 1;
  qzPageSetInsertionAtEnd(page);
  // Whatever building the objects counted is dropped, so a page just read has no pending edits to
  // hold up its release.
  qzPageClearEditCount(page);
  qzPageAfterRead(page);
  return result;
}

// Narrows doubles to floats; the library's h and v, the translation, become e and f.
void qzMatrixFromLibrary(QZMatrix* m, const Common::Matrix2D& l) {
  if (!m) return;
  *m = {static_cast<float>(l.m_a), static_cast<float>(l.m_b), static_cast<float>(l.m_c),
        static_cast<float>(l.m_d), static_cast<float>(l.m_h), static_cast<float>(l.m_v)};
}

void qzMatrixToLibrary(Common::Matrix2D* l, const QZMatrix* m) {
  if (l && m) *l = Common::Matrix2D(m->a, m->b, m->c, m->d, m->e, m->f);
}

void qzRectFromLibrary(QZRect* r, const Common::Rect& l) {
  if (!r) return;
  // The rectangle (10, 20, 110, 220) gives top 220, left 10, bottom 20, right 110.
  r->top = static_cast<float>(l.y2), r->left = static_cast<float>(l.x1);
  r->bottom = static_cast<float>(l.y1), r->right = static_cast<float>(l.x2);
}

Int32 qzDocLastPageIndex(PDF::PDFDoc* pdf) {
  if (!pdf) return 0;
  try {
    const Int32 n = pdf->GetPageCount();
    // Five pages give 4. One page, an empty document and a failed count all give 0, so 0 does not
    // prove that a page exists.
    return n > 1 ? n - 1 : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

SDF::Obj* qzPageFindResource(SDF::Obj* page, const char* category, const char* name) {
  if (!page || !category || !name) return nullptr;
  // Goes down one dictionary at a time: category "XObject" and name "Im1" lead to the entry
  // Resources, XObject, Im1.
  return qzObjFind(qzObjFind(qzObjFind(page, "Resources"), category), name);
}

}  // namespace zel
