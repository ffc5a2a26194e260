// The engine's element injector and the write-back of a page.
#include "qzd/ElementInjector.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "SDF/Array.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "qzd/QZMarkup.h"
#include "qzd/QZName.h"
#include "qzd/QZObj.h"
#include "qzd/QZText.h"
#include "qzd/VokFont.h"

namespace zel {

namespace {

void SetColour(PDF::GState* gs, const QZColour& c, bool fill) {
  if (c.kind == 14 || c.count < 3) return;  // patterns keep what the writer has
  const ColorPt rgb(c.components[0], c.components[1], c.components[2]);
  if (fill) {
    gs->SetFillColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetFillColor(rgb);
  } else {
    gs->SetStrokeColorSpace(PDF::ColorSpace::CreateDeviceRGB());
    gs->SetStrokeColor(rgb);
  }
}

// A path in page space from the engine's operations.
bool WritePath(const QZVis* p, PDF::ElementBuilder& builder, PDF::ElementWriter& writer) {
  std::vector<double> values;
  std::vector<Byte> types;
  UInt32 at = 0;
  for (UInt32 i = 0; i < p->op_count; ++i) {
    const Byte op = p->ops[i];
    const UInt32 need = op == 4 ? 3 : (op == 9 || op == 8) ? 1 : 0;
    if (at + need > p->point_count) return false;
    for (UInt32 k = 0; k < need; ++k, ++at) {
      values.push_back(p->points[2 * at]);
      values.push_back(p->points[2 * at + 1]);
    }
    types.push_back(op == 9 ? 1 : op == 8 ? 2 : op == 4 ? 3 : 6);
  }
  if (types.empty()) return false;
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
    SetColour(gs, p->fill, true);
    SetColour(gs, p->stroke, false);
    if (qzPathStrokes(p)) {
      gs->SetLineWidth(p->line_width);
      gs->SetLineJoin(p->line_join);
      gs->SetLineCap(p->line_cap);
    }
  }
  writer.WriteElement(e);
  return true;
}

// Consecutive typed characters on one baseline in one font and size
// become one TJ text, adjustments in thousandths of the size.
void WriteNewTexts(QZPage* page, const std::vector<QZVis*>& texts, PDF::ElementBuilder& builder,
                   PDF::ElementWriter& writer) {
  size_t i = 0;
  while (i < texts.size()) {
    QZVis* first = texts[i];
    size_t end = i + 1;
    while (end < texts.size() && texts[end]->font == first->font &&
           std::fabs(texts[end]->font_size - first->font_size) < 5e-4f &&
           std::fabs(texts[end]->quad.p[0].y - first->quad.p[0].y) < 5e-4f)
      ++end;
    // The placeholder and Unicode values the font cannot show are left out.
    std::vector<QZCharRecord> records;
    for (size_t k = i; k < end; ++k) {
      const QZVis* t = texts[k];
      for (UInt64 c = 0; t->chars && c < t->chars->count; ++c)
        if (t->chars->chars[c].raw != 0xE501 && !(t->flags & 0x200)) records.push_back(t->chars->chars[c]);
    }
    i = end;
    if (records.empty() || !first->font) continue;
    QZChars* chars = qzCharsCreateFrom(nullptr, records.data(), records.size());
    if (!chars) continue;
    QZVis measure = *first;
    QZArray* tj = qzTextToTJArray(&measure, page->object_pool, chars, nullptr);
    auto* array = new SDF::Array();
    for (Int32 k = 0; tj && k < tj->count; ++k) {
      QZObj* v = &tj->items[k];
      if (v->kind == kQZObjString) {
        array->PushBack(new SDF::Str(qzStringData(v->u.string), static_cast<UInt32>(qzStringLength(v->u.string))));
      } else if (v->kind == kQZObjReal) {
        array->PushBack(new SDF::Number(std::round(static_cast<double>(v->u.real) * 1000.0)));
      }
    }
    // The run's text flags as the engine's private marks, read back on
    // the next read of a document with a valid structure.
    UInt32 tag_count = 0;
    const QZMarkupTag* tags = qzMarkupTags(&tag_count);
    for (UInt32 k = 0; k < tag_count; ++k)
      if (tags[k].flag && (first->flags & tags[k].flag))
        writer.WriteElement(builder.CreateMarkedContentPoint(tags[k].name));
    const double size = first->font_size != 0 ? first->font_size : 12;
    writer.WriteElement(builder.CreateTextBegin(*first->font, size));
    PDF::Element* run = builder.CreateTextRunTJ(array);
    run->SetTextMatrix(1, 0, 0, 1, records.front().x0, records.front().y0);
    writer.WriteElement(run);
    writer.WriteElement(builder.CreateTextEnd());
    delete array;
    qzCharsFree(chars);
  }
}

}  // namespace

void qzVisNoteModified(QZVis* v) {
  if (v) ++v->modified;
}

bool qzVisIsModified(const QZVis* v) { return v && v->modified != 0; }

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
  for (QZVis* v = qzVisNextInOrder(&m_page->root); v; v = qzVisNextInOrder(v)) {
    if (v->first_index == -1) {
      if (v->kind == kQZVisText && v->chars && v->chars->count) m_new_texts.push_back(v);
      continue;
    }
    if ((v->kind == kQZVisPath || v->kind == kQZVisImage) && (qzVisIsModified(v) || v->selected)) {
      indices.push_back(v->first_index);
      if (v->kind == kQZVisPath && !v->selected) m_groups.push_back({v->first_index, {v}});
    }
  }
  for (Int32 i : qzPageDeletedIndices(m_page)) indices.push_back(i);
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
    WriteNewTexts(m_page, m_new_texts, builder, writer);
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
    for (QZVis* v : g.objects)
      if (v->kind == kQZVisPath) wrote = WritePath(v, builder, writer) || wrote;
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
  return 0;
}

}  // namespace zel
