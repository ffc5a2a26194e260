// The engine's element injector and the write-back of a page.
#include "qzd/ElementInjector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "PDF/ElementWriterImpl.h"
#include "PDF/GState.h"
#include "PDF/GStateImpl.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "global/VokGeometry.h"
#include "qzd/QZBridge.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZPath.h"
#include "qzd/QZText.h"
#include "qzd/QZTextLine.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

// A colour is written in the space it was read in (a device space, or the
// space's own object) with its own components while it still shows the
// RGB value it was read with; one an edit has changed (its RGB value no
// longer that of its components) is written in RGB.
bool SourceSpace(const QZColour& c, PDF::ColorSpace* cs, ColorPt* pt) {
  if (c.source_count == 0 || c.source_count > kQZColourSourceMax) return false;
  try {
    if (c.device) {
      switch (c.device_family) {
        case 0: *cs = PDF::ColorSpace::CreateDeviceGray(); break;
        case 1: *cs = PDF::ColorSpace::CreateDeviceRGB(); break;
        case 2: *cs = PDF::ColorSpace::CreateDeviceCMYK(); break;
        default: return false;
      }
    } else {
      if (!c.space) return false;
      *cs = PDF::ColorSpace(static_cast<SDF::Obj*>(c.space));
    }
    if (cs->GetComponentNum() != c.source_count) return false;
    ColorPt source;
    if (c.source_count > 4) source.SetColorantNum(c.source_count);
    for (Int32 i = 0; i < c.source_count; ++i) source.Set(i, c.source[i]);
    ColorPt rgb;
    cs->Convert2RGB(source, rgb);
    for (Int32 i = 0; i < 3; ++i)
      if (!(std::fabs(rgb.Get(i) - c.components[i]) < 5e-4)) return false;
    *pt = source;
    return true;
  } catch (const std::exception&) {
    return false;  // a space the library cannot use is written in RGB
  }
}

void SetColour(PDF::GState* gs, const QZColour& c, bool fill) {
  if (c.kind == 14 || c.count < 3) return;  // patterns keep what the writer has
  PDF::ColorSpace source_space;
  ColorPt source;
  if (SourceSpace(c, &source_space, &source)) {
    if (fill) {
      gs->SetFillColorSpace(source_space);
      gs->SetFillColor(source);
    } else {
      gs->SetStrokeColorSpace(source_space);
      gs->SetStrokeColor(source);
    }
    return;
  }
  const ColorPt rgb(c.components[0], c.components[1], c.components[2]);
  if (fill) {
    gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetFillColor(rgb);
  } else {
    gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetStrokeColor(rgb);
  }
}

// How the engine's page-space objects are written where the output has a
// matrix in force: 0 it is the identity, 1 the objects go between q and Q
// after the inverse of the matrix, -1 the matrix cannot be undone.
Int32 ToPageSpace(PDF::ElementWriter& writer, Common::Matrix2D* undo) {
  PDF::ElementWriterImpl* impl = writer.GetImpl();
  PDF::GStateImpl* cur = impl ? impl->CurrentState() : nullptr;
  if (!cur) return 0;
  const Common::Matrix2D ctm = cur->GetCTM();
  if (ctm.IsIdentity()) return 0;
  const double det = ctm.Determinant();
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return -1;
  *undo = ctm.Inverse();
  return 1;
}

// A path in page space from the engine's operations.
bool WritePath(const QZVis* p, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) {
  std::vector<double> values;
  std::vector<Byte> types;
  for (const QZPathSegment* s = p->segments; s; s = s->next) {
    const UInt32 n = qzSegCount(s);
    switch (qzSegOp(s)) {
      case kQZSegMove:
      case kQZSegLine:
        if (n < 2) return false;
        values.insert(values.end(), s->values, s->values + 2);
        types.push_back(qzSegOp(s) == kQZSegMove ? 1 : 2);
        break;
      case kQZSegCurve:
        if (n < 6) return false;
        values.insert(values.end(), s->values, s->values + 6);
        types.push_back(3);
        break;
      case kQZSegClose:
        types.push_back(6);
        break;
      default:
        return false;  // the reader makes no other segments
    }
  }
  if (types.empty()) return false;
  Common::Matrix2D undo;
  const Int32 space = ToPageSpace(writer, &undo);
  // Under a matrix that maps everything onto a line or a point the path
  // showed nothing: it is left out rather than drawn elsewhere.
  if (space < 0) return false;
  // The builder hands out one element at a time: the group is begun before
  // the path is built.
  if (space > 0) writer.WriteElement(builder.CreateGroupBegin());
  PDF::Element* e = builder.CreatePath(values.data(), static_cast<Int32>(values.size()), types.data(),
                                       static_cast<Int32>(types.size()));
  e->SetPathClip(false);
  e->SetPathStroke(false);
  e->SetPathFill(false);
  switch (p->paint) {
    case 1: e->SetPathFill(true), e->SetPathStroke(true), e->SetWindingFill(true); break;
    case 3: e->SetPathFill(true), e->SetPathStroke(true), e->SetWindingFill(false); break;
    case 5: e->SetPathFill(true), e->SetWindingFill(true); break;
    case 6: e->SetPathFill(true), e->SetWindingFill(false); break;
    case 15: e->SetPathStroke(true); break;
    case 18: e->SetPathClip(true), e->SetClipWindingFill(true); break;
    case 19: e->SetPathClip(true), e->SetClipWindingFill(false); break;
    default: break;
  }
  PDF::GState* gs = e->GetGState();
  if (!qzVisIsClipPath(p)) {
    QZColour fill, stroke;
    qzPathColours(p, &fill, &stroke, false);
    SetColour(gs, fill, true);
    SetColour(gs, stroke, false);
    const float alpha = qzVisResolveTransparency(const_cast<QZVis*>(p));
    gs->SetFillAlpha(alpha);
    gs->SetStrokeAlpha(alpha);
    if (qzPathStrokes(p)) {
      gs->SetLineWidth(p->line_width);
      gs->SetLineJoin(p->line_join);
      gs->SetLineCap(p->line_cap);
    }
  }
  if (space > 0) gs->SetTransform(undo);
  writer.WriteElement(e);
  if (space > 0) writer.WriteElement(builder.CreateGroupEnd());
  return true;
}

// An image in page space: its matrix after the inverse of the matrix in
// force.
bool WriteImage(QZVis* im, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) {
  if (!im || !im->xobject) return false;
  Common::Matrix2D undo;
  const Int32 space = ToPageSpace(writer, &undo);
  if (space < 0) return false;
  Common::Matrix2D m;
  qzMatrixToLibrary(&m, qzVisGetMatrixRef(im));
  writer.WriteElement(builder.CreateFormWithMatrix(im->xobject, space > 0 ? undo * m : m));
  return true;
}

const char* TagText(const QZVis* v) {
  SDF::Obj* tag = v->marked_content ? static_cast<SDF::Obj*>(v->marked_content)->Resolve() : nullptr;
  try {
    return tag && tag->IsName() ? tag->GetName() : nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Marked content, states and "Para" points: a paragraph's dictionary goes
// into the page's "Para" resources under a fresh name, and the point
// names it.
bool WriteMarker(QZPage* page, const QZVis* v, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) {
  const char* tag = TagText(v);
  SDF::Obj* props = v->props ? static_cast<SDF::Obj*>(v->props)->Resolve() : nullptr;
  if (props && !props->IsDict()) props = nullptr;
  switch (v->kind) {
    case kQZVisBMC:
      if (!tag) return false;
      if (props) {
        auto* copy = new SDF::Dict();
        qzDictCopyEntries(copy, props);
        writer.WriteElement(builder.CreateMarkedContentBegin(tag, copy, true));
      } else {
        writer.WriteElement(builder.CreateMarkedContentBegin(tag));
      }
      return true;
    case kQZVisMP:
    case kQZVisDP: {
      if (!props) {
        if (!tag) return false;
        writer.WriteElement(builder.CreateMarkedContentPoint(tag));
        return true;
      }
      if (!tag || std::strcmp(tag, "Para") != 0) {
        PDF::Element* point = builder.CreateTaggedElement(tag ? tag : "Para");
        qzDictCopyEntries(point->GetMCPropertyDict(), props);
        writer.WriteElement(point);
        return true;
      }
      char name[64];
      // The output's resources are rebuilt from what the content uses:
      // the paragraphs named so far go along with them.
      PDF::ElementWriterImpl* impl = writer.GetImpl();
      SDF::Obj* out_resources = impl ? impl->GetResources() : nullptr;
      if (out_resources && !qzObjFind(out_resources, "Para"))
        if (SDF::Obj* old = qzObjFind(qzObjFind(page->pdf_page, "Resources"), "Para"); old && old->Resolve()->IsDict())
          qzObjPutClone(out_resources, "Para", old);
      if (!qzPageNameParagraph(page, out_resources, props, name, sizeof name)) return false;
      PDF::Element* point = builder.CreateTaggedElement("SelvoObject");
      qzObjPutName(point->GetMCPropertyDict(), "Type", "Para");
      qzObjPutName(point->GetMCPropertyDict(), "Name", name);
      writer.WriteElement(point);
      return true;
    }
    case kQZVisEMC:
      writer.WriteElement(builder.CreateMarkedContentEnd());
      return true;
    case kQZVisGSave:
      writer.WriteElement(builder.CreateGroupBegin());
      return true;
    case kQZVisGRestore:
      writer.WriteElement(builder.CreateGroupEnd());
      return true;
    default:
      return false;
  }
}

// The text matrix of a text object in page space: its rendering matrix
// without the size.
QZMatrix PageTextMatrix(const QZVis* t) {
  const float size = t->font_size != 0 ? t->font_size : 1;
  QZMatrix m = t->matrix;
  m.a /= size, m.b /= size, m.c /= size, m.d /= size;
  if (std::fabs(m.a * m.d - m.b * m.c) < 1e-6f) m = {1, 0, 0, 1, m.e, m.f};
  return m;
}

// A stroked run is written with its first text's line style, so a text
// joins it only with the same width, join and cap.
bool SameStroke(const QZVis* a, const QZVis* b) {
  return !qzTextStrokes(a) ||
         (a->line_width == b->line_width && a->line_join == b->line_join && a->line_cap == b->line_cap);
}

// Filling and stroking 2, stroking 1, filling 0, neither or flagged by
// the reader 3.
Int32 WrittenRenderMode(const QZVis* t) {
  if (qzTextHasReaderFlag(t)) return 3;
  const bool fills = qzTextFills(t), strokes = qzTextStrokes(t);
  return fills && strokes ? 2 : strokes ? 1 : fills ? 0 : 3;
}

// A field's highlight over the quadrilateral of its written text: an
// unstroked path filled in the field's colour at a tenth of full opacity.
void WriteHighlight(const QZQuad& q, const QZColour& colour, PDF::ElementBuilder& builder,
                    PDF::ElementWriter& writer) {
  Common::Matrix2D undo;
  const Int32 space = ToPageSpace(writer, &undo);
  if (space < 0) return;
  double values[8];
  for (Int32 k = 0; k < 4; ++k) values[2 * k] = q.p[k].x, values[2 * k + 1] = q.p[k].y;
  const Byte types[5] = {1, 2, 2, 2, 6};
  if (space > 0) writer.WriteElement(builder.CreateGroupBegin());
  PDF::Element* e = builder.CreatePath(values, 8, types, 5);
  e->SetPathClip(false);
  e->SetPathStroke(false);
  e->SetPathFill(true);
  e->SetWindingFill(true);
  PDF::GState* gs = e->GetGState();
  gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
  gs->SetFillColor(ColorPt(colour.components[0], colour.components[1], colour.components[2]));
  gs->SetFillAlpha(0.1);
  if (space > 0) gs->SetTransform(undo);
  writer.WriteElement(e);
  if (space > 0) writer.WriteElement(builder.CreateGroupEnd());
}

// Runs of texts that the export merge joins (by its rules after the
// invisible-text one), on the first one's baseline and of one line style,
// become one TJ text each, in page space, adjustments in thousandths of
// the size: typed characters, and what is left of a shown string after
// some of its words went.
// With the text flag set, a run of a field's text is followed by the
// field's highlight.
void WriteNewTexts(QZPage* page, const std::vector<QZVis*>& texts, PDF::ElementBuilder& builder,
                   PDF::ElementWriter& writer, Byte text_flag) {
  size_t i = 0;
  while (i < texts.size()) {
    const size_t run_begin = i;
    QZVis* first = texts[i];
    const QZMatrix tm = PageTextMatrix(first);
    QZMatrix to_text;
    if (calcInverseMatrix(&to_text, &tm) != 0) qzMatrixSetIdentity(&to_text);
    float base_x, base_y;
    qzPointTransform(&to_text, first->quad.p[0].x, first->quad.p[0].y, &base_x, &base_y);
    size_t end = i + 1;
    while (end < texts.size() && qzTextJoinsForExport(page->doc, first, texts[end]) != 0 &&
           SameStroke(first, texts[end])) {
      float x, y;
      qzPointTransform(&to_text, texts[end]->quad.p[0].x, texts[end]->quad.p[0].y, &x, &y);
      if (std::fabs(y - base_y) >= 5e-3f) break;
      ++end;
    }
    // The placeholder, split marks and Unicode values the font cannot show
    // are left out.
    std::vector<QZCharRecord> records;
    for (size_t k = i; k < end; ++k) {
      const QZVis* t = texts[k];
      const UInt32 count = qzTextCharCount(t);
      for (UInt32 c = 0; c < count; ++c) {
        const QZCharRecord& r = t->chars->chars[c];
        if (r.raw == 0xE501 || qzCharIsSplitMarker(&r) || (t->flags & 0x200)) continue;
        if (r.raw == kQZCharSplitMarker || (r.raw >= 0xE500 && r.raw <= kQZCharEdgeMarker)) continue;
        // The end of the glyph from its advance alone, so that the gaps
        // between runs come out as the content had them: the run is
        // written with the text's character spacing in force (which the
        // text array takes off each gap) and no word spacing, so a space's
        // word spacing stays in its gap.
        QZCharRecord c2 = r;
        float tx, ty;
        qzPointTransform(&to_text, r.x0, r.y0, &tx, &ty);
        PDF::VokFont* font = qzTextGetFont(t);
        const double unit = font ? font->MatrixA() * t->font_size : 0;
        if (font && font->IsVertical()) {
          // Down a column the pen stands above the glyph's origin by its
          // position vector and moves by the vertical advance.
          const PDF::VokFont::VerticalMetrics m = font->VerticalMetricsOf(r.raw);
          const float px = static_cast<float>(tx + m.vx * unit), py = static_cast<float>(ty + m.vy * unit);
          qzPointTransform(&tm, px, py, &c2.x0, &c2.y0);
          qzPointTransform(&tm, px, static_cast<float>(py + m.w1 * unit), &c2.x1, &c2.y1);
        } else {
          const double advance = font ? font->AdvanceOf(r.raw) * unit : 0;
          qzPointTransform(&tm, static_cast<float>(tx + advance), ty, &c2.x1, &c2.y1);
        }
        records.push_back(c2);
      }
    }
    i = end;
    // The edit-control font's characters (line and paragraph ends) are the
    // editor's structure, not content: they write no text object.
    PDF::VokFont* font = qzTextGetFont(first);
    if (records.empty() || !font || font->IsEditFont()) continue;
    QZChars* chars = qzCharsCreateFrom(nullptr, records.data(), records.size());
    if (!chars) continue;
    SDF::Obj* tj = qzTextBuildTJArray(page, first, chars, &to_text);
    // The run's text flags as the engine's private marks, read back on
    // the next read of a document with a valid structure.
    UInt32 tag_count = 0;
    const QZMarkupTag* tags = qzMarkupTags(&tag_count);
    for (UInt32 k = 0; k < tag_count; ++k)
      if (tags[k].flag && (first->flags & tags[k].flag))
        writer.WriteElement(builder.CreateMarkedContentPoint(tags[k].name));
    const double size = first->font_size != 0 ? first->font_size : 12;
    const float alpha = qzVisResolveTransparency(first);
    QZColour fill, stroke;
    qzTextGetColours(first, &fill, &stroke, false);
    Common::Matrix2D undo;
    const Int32 space = ToPageSpace(writer, &undo);
    if (space < 0) {
      qzCharsFree(chars);
      continue;
    }
    if (space > 0) writer.WriteElement(builder.CreateGroupBegin());
    PDF::Element* begin = builder.CreateTextBegin(*font, size);
    if (space > 0) begin->GetGState()->SetTransform(undo);
    writer.WriteElement(begin);
    // One run element per string, each with the adjustment before it; the
    // writer joins them into one TJ array.
    double adjust = 0;
    bool placed = false;
    const UInt32 tj_count = tj ? tj->Size() : 0;
    for (UInt32 k = 0; k < tj_count; ++k) {
      SDF::Obj* v = tj->GetAt(k);
      if (v && v->IsNumber()) {
        adjust += std::round(v->GetNumber() * 1000.0);
        continue;
      }
      if (!v || !v->IsString()) continue;
      PDF::Element* run = builder.CreateTextRun(v->GetBuffer(), v->Size(), *font, size);
      if (!placed) {
        run->SetTextMatrix(tm.a, tm.b, tm.c, tm.d, records.front().x0, records.front().y0);
        placed = true;
      }
      if (adjust != 0) run->SetPosAdjustment(adjust);
      adjust = 0;
      PDF::GState* gs = run->GetGState();
      SetColour(gs, fill, true);
      SetColour(gs, stroke, false);
      // The mode from what the text paints, so a clipping mode is not
      // written again (its clip was the text's own group); a text the
      // reader flagged is written invisible.
      gs->SetTextRenderMode(WrittenRenderMode(first));
      gs->SetFillAlpha(alpha);
      gs->SetStrokeAlpha(alpha);
      if (qzTextStrokes(first)) {
        gs->SetLineWidth(first->line_width);
        gs->SetLineJoin(first->line_join);
        gs->SetLineCap(first->line_cap);
      }
      // The matrix carries the horizontal scaling and the rise already.
      gs->SetCharSpacing(first->char_spacing);
      gs->SetWordSpacing(0);
      gs->SetHorizontalScale(100);
      gs->SetTextRise(0);
      writer.WriteElement(run);
    }
    writer.WriteElement(builder.CreateTextEnd());
    if (space > 0) writer.WriteElement(builder.CreateGroupEnd());
    qzCharsFree(chars);
    QZColour highlight;
    if (text_flag && qzTextGetFieldColour(page->doc, first, &highlight) == 1) {
      QZQuad q = first->quad;
      for (size_t k = run_begin + 1; k < i; ++k) vokQuadUnionInPlace(&q, &q, &texts[k]->quad);
      WriteHighlight(q, highlight, builder, writer);
    }
  }
}

// The content indices of the page's galleys' text: of every galley that
// lies in no form group or in one marked modified, the page-level
// characters of its lines.
std::vector<Int32> GalleyTextIndices(const QZPage* page) {
  std::vector<Int32> out;
  if (!qzPageHasGalleys(page)) return out;
  for (const QZVis* g = page->first_galley; g; g = g->next_galley) {
    const QZVis* form = qzVisFindFormAncestor(g);
    if (form && !form->modified) continue;
    UInt32 guard = 0;
    for (const QZTextLine* l = g->first_line; l && l->galley == g && guard < (1u << 24); l = l->next, ++guard)
      for (Int32 i = 0; i < l->count; ++i) {
        const QZVis* c = l->chars[i];
        if (c && c->first_index >= 0 && !c->from_form) out.push_back(c->first_index);
      }
  }
  return out;
}

}  // namespace

SDF::Obj* qzTextBuildTJArray(QZPage* page, const QZVis* first, QZChars* chars, const QZMatrix* to_text) {
  if (!page || !first || !chars) return nullptr;
  // The engine array lives in a chain of its own, gone once the library
  // array is made: writing a page back leaves nothing in its pools.
  VOKChain* chain = vokChainCreate(2048);
  if (!chain) return nullptr;
  QZVis measure = *first;
  QZArray* tj = qzTextToTJArray(page->parse, &measure, chain, chars, to_text);
  // The last TJ array built is kept in the document's scratch dictionary.
  SDF::Obj* stored = nullptr;
  if (tj) {
    QZObj tj_value;
    qzDocObjHook(page->doc, nullptr);
    stored = qzDocPutScratchValue(page->doc, "TJ Array", qzObjMakeArray(tj, &tj_value));
    qzDocObjHook(page->doc, nullptr);
  }
  vokChainFree(chain, __FILE__, __LINE__);
  return stored && stored->IsArray() ? stored : nullptr;
}

void qzVisNoteModified(QZVis* v) {
  if (v) ++v->modified;
}

bool qzVisIsModified(const QZVis* v) {
  if (!v) return false;
  if (v->first_index != v->last_index) return true;
  // Inside a form, the form is written whole when any of it changed.
  if (QZVis* form = qzVisFindFormAncestor(v); form && form != v && form->first_child &&
                                             qzVisRangeIsModified(form->first_child, qzGroupLastChild(form)))
    return true;
  switch (v->kind) {
    case kQZVisPath:
      return v->modified != 0;
    case kQZVisImage:
    case kQZVisInlineImage:
      return qzImageGetModified(v) != 0;
    case kQZVisGroup:
      if (v->subkind == kQZGroupGalley) return qzGalleyGetModified(v) != 0;
      if (v->subkind == kQZGroupForm)
        return v->first_child && qzVisRangeIsModified(v->first_child, qzGroupLastChild(v));
      return false;
    default:
      return false;
  }
}

void ElementInjector::AddGroup(Int32 index, std::vector<QZVis*> objects) {
  auto at = std::upper_bound(m_groups.begin(), m_groups.end(), index,
                             [](Int32 i, const Group& g) { return i < g.index; });
  m_groups.insert(at, Group{index, std::move(objects)});
  std::vector<Int32> points = m_points;
  points.push_back(index);
  SetPoints(std::move(points));
}

bool qzPageNameParagraph(QZPage* page, SDF::Obj* resources, SDF::Obj* dict, char* out, std::size_t room) {
  if (!page || !page->pdf_page || !dict || !out || room == 0) return false;
  if (!resources) resources = qzObjFind(page->pdf_page, "Resources");
  if (!resources || !resources->Resolve()->IsDict()) resources = qzObjPutNewDict(page->pdf_page, "Resources");
  if (!resources) return false;
  SDF::Obj* paras = qzObjFind(resources, "Para");
  if (!paras || !paras->Resolve()->IsDict()) paras = qzObjPutNewDict(resources, "Para");
  if (!paras) return false;
  const Int32 page_number = qzPageGetIndex(page) + 1;
  for (UInt32 n = qzObjSize(paras) + 1;; ++n) {
    std::snprintf(out, room, "%s%d-%u", "Para", page_number, n);
    if (!qzObjFind(paras, out)) break;
  }
  SDF::Obj* copy = qzObjPutNewDict(paras, out);
  if (!copy) return false;
  qzDictCopyEntries(copy, dict->Resolve());
  return true;
}

void ElementInjector::SetPoints(std::vector<Int32> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  m_points = std::move(indices);
  m_point_cursor = 0;
}

void ElementInjector::Build() {
  std::vector<Int32> indices;
  m_groups.clear();
  m_new_texts.clear();
  // The elements whose texts are written again: the deleted ones and those
  // of the galleys' text, which is written as laid out now. Sorted, so that
  // each text asks in logarithmic time: removing most of a page's texts
  // must not make the walk quadratic.
  std::vector<Int32> deleted = qzPageDeletedIndices(m_page);
  std::vector<Int32> galley_text = GalleyTextIndices(m_page);
  deleted.insert(deleted.end(), galley_text.begin(), galley_text.end());
  std::sort(deleted.begin(), deleted.end());
  deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
  for (QZVis* v = qzVisNextInOrder(&m_page->root); v; v = qzVisNextInOrder(v)) {
    if (qzVisIsNew(v)) {
      if (v->kind == kQZVisText && qzTextCharCount(v)) m_new_texts.push_back(v);
      continue;
    }
    // A form's objects are indexed in the form's own content, which the
    // page's copy does not rewrite.
    if (v->from_form) continue;
    // What is left of a page-level shown string that lost some of its
    // words, or that a galley laid out again, is written again, since its
    // element is left out.
    if (v->kind == kQZVisText && v->chars && v->chars->count &&
        std::binary_search(deleted.begin(), deleted.end(), v->first_index)) {
      bool in_form = false;
      for (const QZVis* a = v->parent; a; a = a->parent)
        if (a->kind == kQZVisGroup && a->subkind == kQZGroupForm) in_form = true;
      if (!in_form) m_new_texts.push_back(v);
    }
    const Byte kind = qzVisGetKind(v);
    if ((kind == kQZVisPath || kind == kQZVisImage) && (qzVisIsModified(v) || qzVisIsSelected(v))) {
      indices.push_back(qzVisGetContentIndex(v));
      if (!qzVisIsSelected(v)) m_groups.push_back({qzVisGetContentIndex(v), {v}});
    }
  }
  indices.insert(indices.end(), deleted.begin(), deleted.end());
  SetPoints(std::move(indices));
  std::stable_sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) { return a.index < b.index; });
  m_group_cursor = 0;
}

bool ElementInjector::IsInjectionPoint(UInt32 index) {
  if (index == PDF::kEndOfContentIndex) return !m_new_texts.empty();
  const Int64 asked = index;
  while (m_point_cursor < m_points.size()) {
    const Int64 point = m_points[m_point_cursor];
    if (asked < point) return false;
    if (asked == point) return true;
    ++m_point_cursor;
  }
  return false;
}

bool ElementInjector::Inject(UInt32 index, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) {
  if (index == PDF::kEndOfContentIndex) {
    WriteNewTexts(m_page, m_new_texts, builder, writer, m_text_flag);
    return !m_new_texts.empty();
  }
  const Int64 asked = index;
  bool wrote = false;
  while (m_group_cursor < m_groups.size()) {
    Group& g = m_groups[m_group_cursor];
    if (g.index < asked) {
      ++m_group_cursor;
      continue;
    }
    if (g.index > asked) break;
    // A selected first object keeps the whole group from being written.
    if (!g.objects.empty() && !g.objects.front()->selected) {
      qzDocObjHook(m_page->doc, qzDocGetScratchDict(m_page->doc));
      for (QZVis* v : g.objects) {
        bool w = false;
        switch (v->kind) {
          case kQZVisPath: w = WritePath(v, builder, writer); break;
          case kQZVisImage: w = WriteImage(qzVisAsImage(v), builder, writer); break;
          default: w = WriteMarker(m_page, v, builder, writer); break;
        }
        wrote = w || wrote;
      }
      qzDocObjHook(m_page->doc, qzDocGetScratchDict(m_page->doc));
    }
    ++m_group_cursor;
  }
  if (wrote && m_point_cursor < m_points.size() && m_points[m_point_cursor] == asked) ++m_point_cursor;
  return wrote;
}

void ElementInjector::Reset() {
  m_point_cursor = 0;
  m_group_cursor = 0;
}

ElementInjector* qzPageBuildInjectionPoints(QZPage* page) {
  if (!page) return nullptr;
  if (!page->injector) page->injector = new ElementInjector(page);
  page->injector->Build();
  return page->injector;
}

void qzPageFreeInjector(QZPage* page) {
  if (!page) return;
  delete page->injector;
  page->injector = nullptr;
}

UInt32 qzPageWriteBack(QZPage* page) {
  if (!page || !page->pdf_page) return 0;
  ElementInjector* injector = qzPageBuildInjectionPoints(page);
  try {
    PDF::CopyContentWithInjector(page->pdf_page, *injector);
  } catch (const Common::Exception& ex) {
    qzMessage((std::string(ex.what()) + "\n").c_str());
    return 1;
  } catch (...) {
    qzMessage("Unknown Exception\n");
    return 1;
  }
  // The edits are in the library page now: the text lines go, the texts
  // left with only placeholders or in the edit-control font with them,
  // and the page no longer holds unsaved edits.
  if (const UInt32 r = qzPageReleaseLines(page)) return r;
  qzPageClearEditCount(page);
  return 0;
}

}  // namespace zel
