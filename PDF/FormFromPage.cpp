// A whole page as one form XObject: the page's content wrapped so that it
// starts from a known state, then the normal appearance of each annotation
// placed over its rectangle (its placement rectangle for no-zoom and
// no-rotate annotations). The builder becomes a form element drawing it.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Placement.h"
#include "PDF/ElementBuilder.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "SDF/DirectPath.h"
#include "SDF/MatrixReader.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// The normal appearance of an annotation in its current state, or null.
SDF::Obj* NormalAppearance(SDF::Obj* annot) {
  SDF::Obj* ap = annot->FindObj("AP");
  ap = ap ? ap->Resolve() : nullptr;
  if (!ap || !ap->IsDict()) return nullptr;
  SDF::Obj* n = ap->FindObj("N");
  SDF::Obj* nr = n ? n->Resolve() : nullptr;
  if (!nr) return nullptr;
  if (nr->IsStream()) return n;
  if (!nr->IsDict()) return nullptr;
  SDF::Obj* as = annot->FindObj("AS");
  if (!as || !as->Resolve()->IsName()) return nullptr;
  SDF::Obj* s = nr->FindObj(as->Resolve()->GetName());
  return s && s->Resolve() && s->Resolve()->IsStream() ? s : nullptr;
}

// The numbers of an array as a normalised rectangle; false without four.
bool ReadRect(SDF::Obj* arr, Common::Rect& r) {
  arr = arr ? arr->Resolve() : nullptr;
  if (!arr || !arr->IsArray() || arr->Size() < 4) return false;
  double v[4];
  for (UInt32 i = 0; i < 4; ++i) {
    SDF::Obj* n = arr->GetAt(i);
    n = n ? n->Resolve() : nullptr;
    if (!SDF::Obj::IsNumber(n)) return false;
    v[i] = n->GetNumber();
  }
  r = Common::Rect(v[0], v[1], v[2], v[3]);
  r.Normalize();
  return true;
}

void CopyDecoded(Filters::FilterWriter& out, SDF::Obj* stream) {
  Filters::Filter::Ptr data = stream->Resolve()->GetDecodedStream();
  if (!data) return;
  Filters::FilterReader reader(*data);
  out.WriteFilter(reader);
}

// A direct copy of the dictionary under `key` of `dict`, stored there, so
// that changing it leaves whatever the original is shared with alone.
SDF::Obj* OwnCopy(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  if (!v || !v->Resolve() || !v->Resolve()->IsDict()) return nullptr;
  dict->Put(key, SDF::ObjPtr(v->Resolve()->Clone()));
  return dict->FindObj(key);
}

}  // namespace

Element* ElementBuilder::CreateForm(const Page& page) { return CreateForm(page, 1.0); }

Element* ElementBuilder::CreateForm(const Page& page, SDF::SDFDoc& target) {
  const std::vector<SDF::Obj*> imported_page = IMPL_ZEL_PDFDocImportPages(target, {page.GetSDFObj()}, 0, 0);
  if (imported_page.size() != 1)
    throw Common::Exception("imported_page.size() == 1", __LINE__, __FILE__, "CreateForm", "Error during page import");
  return CreateForm(Page(imported_page.front()));
}

Element* ElementBuilder::CreateForm(const Page& page, double opacity) {
  SDF::Obj* page_dict = page.GetSDFObj() ? page.GetSDFObj()->Resolve() : nullptr;
  SDF::SDFDoc* doc = page_dict ? page.GetSDFObj()->GetDoc() : nullptr;
  if (!page_dict || !doc || !page_dict->IsDict())
    throw Common::Exception("page_dict && page_dict->GetDoc()", __LINE__, __FILE__, "CreateForm", "Corrupt page");

  Filters::MemoryFilter buffer(8192, false);
  Filters::FilterWriter out(buffer);
  out.WriteString("q 0 G 0 g 1 w 1 i 0 j 0 J 10 M [] 0 d\n");
  if (SDF::Obj* contents = page_dict->FindObj("Contents")) {
    SDF::Obj* c = contents->Resolve();
    if (c->IsArray()) {
      for (UInt32 i = 0; i < c->Size(); ++i) {
        SDF::Obj* part = c->GetAt(i);
        if (!part || !part->Resolve() || !part->Resolve()->IsStream()) continue;
        CopyDecoded(out, part);
        out.WriteUChar(' ');
      }
    } else if (c->IsStream()) {
      CopyDecoded(out, contents);
    } else {
      throw Common::Exception("false", __LINE__, __FILE__, "CreateForm", "Corrupt page");
    }
  }
  out.WriteString(" Q\n");

  SDF::ObjPtr resources;
  SDF::Obj* page_res = page.FindInheritedResources();
  if (page_res && page_res->Resolve() && page_res->Resolve()->IsDict()) resources.reset(page_res->Resolve()->Clone());
  else resources = SDF::MakeObj<SDF::Dict>();

  Common::Rect bbox = page.GetCropBox();
  bbox.Normalize();

  Int32 name_counter = 0;
  SDF::Obj* annots = page_dict->FindObj("Annots");
  annots = annots ? annots->Resolve() : nullptr;
  if (annots && annots->IsArray()) {
    for (UInt32 i = 0; i < annots->Size(); ++i) {
      SDF::Obj* annot = annots->GetAt(i) ? annots->GetAt(i)->Resolve() : nullptr;
      if (!annot || !annot->IsDict()) continue;
      SDF::Obj* ap = NormalAppearance(annot);
      Common::Rect r;
      if (!ap || !ReadRect(annot->FindObj("Rect"), r)) continue;
      // No-zoom and no-rotate annotations keep their upright size at their
      // top-left corner as seen on the page.
      try {
        r = Annots::GetPlacementRect(Annot(annot), page);
      } catch (const Common::Exception&) {
        // A page matrix or entry that cannot be read: the rectangle as given.
      }
      SDF::Obj* ap_dict = ap->Resolve();
      // No BBox: the annotation's rectangle; a BBox that is null or not a
      // rectangle: the empty box.
      Common::Rect b = r;
      if (SDF::HasKey(ap_dict, "BBox") && !ReadRect(ap_dict->FindObj("BBox"), b)) b = Common::Rect(0, 0, 0, 0);
      const Matrix2D m = SDF::ReadMatrixEntry(ap_dict);
      double xs[4] = {b.x1, b.x2, b.x2, b.x1}, ys[4] = {b.y1, b.y1, b.y2, b.y2};
      Common::Rect t(0, 0, 0, 0);
      for (int k = 0; k < 4; ++k) {
        m.Mult(xs[k], ys[k]);
        if (k == 0) t = Common::Rect(xs[0], ys[0], xs[0], ys[0]);
        t.x1 = std::min(t.x1, xs[k]), t.x2 = std::max(t.x2, xs[k]);
        t.y1 = std::min(t.y1, ys[k]), t.y2 = std::max(t.y2, ys[k]);
      }
      const double w = t.x2 - t.x1, h = t.y2 - t.y1;
      if (w == 0 || h == 0) continue;
      SDF::Obj* xobjects = resources->FindObj("XObject");
      if (!xobjects || !xobjects->Resolve()->IsDict()) {
        resources->Put("XObject", SDF::MakeObj<SDF::Dict>());
        xobjects = resources->FindObj("XObject");
      }
      xobjects = xobjects->Resolve();
      char name[64];
      do {
        std::snprintf(name, sizeof name, "Fm%d", name_counter++);
      } while (xobjects->FindObj(name));
      xobjects->Put(name, ap->Clone());
      const double sx = (r.x2 - r.x1) / w, sy = (r.y2 - r.y1) / h;
      const double v[6] = {sx, 0, 0, sy, r.x1 - t.x1 * sx, r.y1 - t.y1 * sy};
      out.WriteString("\nq \r");
      for (int k = 0; k < 6; ++k) {
        if (k) out.WriteUChar(' ');
        out.WriteDouble(v[k]);
      }
      out.WriteString(" cm /");
      out.WriteString(name);
      out.WriteString(" Do Q ");
    }
  }

  if (opacity < 1) {
    // The copy's ExtGState and GS0 are made the form's own before the
    // change, so the page keeps its own opacity.
    SDF::Obj* gs0 = SDF::FindObjWithPath(resources.get(), "ExtGState/GS0");
    if (gs0 && gs0->Resolve()->IsDict()) {
      SDF::Obj* gs0_dict = gs0->Resolve();
      const bool has_ca = gs0_dict->FindObj("ca") != nullptr, has_ais = gs0_dict->FindObj("AIS") != nullptr;
      if (has_ca || has_ais) {
        SDF::Obj* own_ext = OwnCopy(resources.get(), "ExtGState");
        SDF::Obj* own_gs0 = OwnCopy(own_ext, "GS0");
        if (has_ca) own_gs0->Put("ca", SDF::MakeObj<SDF::Number>(opacity));
        if (has_ais) own_gs0->Put("AIS", SDF::MakeObj<SDF::Bool>(false));
      }
    }
  }

  out.Flush();
  const UInt64 size = buffer.Count();
  buffer.SwitchToInput();
  SDF::Obj* form = doc->CreateIndirectStream(buffer.GetBufferStart(), size,
                                             std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  SDF::Obj* dict = form->Resolve();
  dict->PutNew<SDF::Name>("Type", "XObject");
  dict->PutNew<SDF::Name>("Subtype", "Form");
  SDF::PutRect(dict, "BBox", bbox);
  const Matrix2D dm = page.GetDefaultMatrix(false, Page::e_crop, 0);
  SDF::PutMatrix(dict, "Matrix", dm);
  dict->Put("Resources", std::move(resources));
  return CreateForm(form);
}

}  // namespace PDF
}  // namespace zel
