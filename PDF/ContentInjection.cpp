// The content copy behind IElementInjector: the page's top-level elements
// go from the element reader to the element writer, except at injection
// points, where the injector writes instead.
#include <cmath>
#include <cstring>
#include <memory>

#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/IElementInjector.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {

SDF::Obj* LiveDict(SDF::Obj* o) {
  if (!o || o->IsFree()) return nullptr;
  SDF::Obj* r = o->Resolve();
  return r && !r->IsFree() && (r->IsDict() || r->IsStream()) ? r : nullptr;
}

bool HasOwnResources(SDF::Obj* o) {
  SDF::Obj* r = o->FindObj("Resources");
  return r && !r->IsFree() && r->Resolve() && !r->Resolve()->IsNull();
}

bool HasSubtype(SDF::Obj* o, const char* subtype) {
  SDF::Obj* st = o->FindObj("Subtype");
  return st && st->Resolve() && st->Resolve()->IsName() && std::strcmp(st->Resolve()->GetName(), subtype) == 0;
}

// True when a form or a Type 3 font of `resources` has no resources of its
// own: its content then names the page's resources, which a rewritten page
// must keep although the page's own content may not use them.
bool LentToForms(SDF::Obj* resources) {
  SDF::Obj* res = LiveDict(resources);
  if (!res) return false;
  const struct {
    const char* category;
    const char* subtype;
  } kBorrowers[] = {{"XObject", "Form"}, {"Font", "Type3"}};
  for (const auto& b : kBorrowers) {
    SDF::Obj* d = LiveDict(res->FindObj(b.category));
    if (!d || !d->IsDict()) continue;
    UInt32 seen = 0;
    for (auto it = d->DictBegin(); it != d->DictEnd() && seen < 100000; ++it, ++seen) {
      SDF::Obj* o = LiveDict(it->second);
      if (o && HasSubtype(o, b.subtype) && !HasOwnResources(o)) return true;
    }
  }
  return false;
}

// A dropped text run leaves the text position where that run began, so the
// next run of the same line would start too early. This keeps the start of
// the first dropped run and moves the next written run by the distance the
// dropped runs covered, as a position adjustment before it.
class DroppedRunGap {
 public:
  void Dropped(Element* e) {
    if (e->GetType() != Element::e_text || m_open) return;
    e->GetTextStartPoint(m_x, m_y);
    m_open = true;
  }

  void BeforeWrite(Element* e) {
    const Element::Type type = e->GetType();
    if (type != Element::e_text) {
      if (type == Element::e_text_begin || type == Element::e_text_new_line || type == Element::e_text_end)
        m_open = false;
      return;
    }
    if (!m_open) return;
    m_open = false;
    if (e->HasTextMatrix()) return;
    double x = 0, y = 0;
    e->GetTextStartPoint(x, y);
    GState* gs = e->GetGState();
    const double size = gs->GetFontSize();
    const double scale = gs->GetHorizontalScale() / 100.0;
    const Font font = gs->GetFont();
    const bool vertical = font.IsValid() && !font.IsHorizontalMode();
    // Adjustments are thousandths of the size (and of the horizontal
    // scaling across the line); subtracting one moves the text forward.
    const double along = vertical ? y - m_y : x - m_x;
    const double across = vertical ? x - m_x : y - m_y;
    const double unit = vertical ? size : size * scale;
    if (std::fabs(across) > 1e-6 || std::fabs(unit) < 1e-9 || !std::isfinite(along)) return;
    const double move = -along * 1000.0 / unit;
    if (std::fabs(move) > 1e-9) e->SetPosAdjustment(e->GetPosAdjustment() + move);
  }

 private:
  bool m_open = false;
  double m_x = 0, m_y = 0;
};

}  // namespace

void CopyContentWithInjector(SDF::Obj* page, IElementInjector& injector) {
  injector.Reset();
  ElementReader reader;
  reader.Begin(page, nullptr);
  ElementWriter writer;
  // The page's resources are rebuilt from what its content uses, unless
  // some of them are lent to forms or Type 3 glyphs: then all are kept.
  SDF::Obj* resources = Page(page).FindInheritedResources();
  if (!LentToForms(resources)) resources = nullptr;
  writer.Begin(Page(page), ElementWriter::e_replacement, false, true, resources);
  std::unique_ptr<ElementBuilder> builder = ElementBuilder::Create();
  DroppedRunGap gap;
  while (Element* e = reader.Next()) {
    const UInt32 index = e->GetOperatorIndex();
    if (injector.IsInjectionPoint(index)) {
      // The dropped element's state changes stay: a matrix it carried is
      // in force for everything after it.
      writer.WriteGStateChanges(e);
      gap.Dropped(e);
      injector.Inject(index, *builder, writer);
      continue;
    }
    gap.BeforeWrite(e);
    writer.WriteElement(e);
  }
  if (injector.IsInjectionPoint(kEndOfContentIndex)) injector.Inject(kEndOfContentIndex, *builder, writer);
  writer.End();
  reader.End();
}

}  // namespace PDF
}  // namespace zel
