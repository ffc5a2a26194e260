// The content copy behind IElementInjector: the page's top-level elements
// go from the element reader to the element writer, except at injection
// points, where the injector writes instead.
#include <cstring>
#include <memory>

#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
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
  while (Element* e = reader.Next()) {
    const UInt32 index = e->GetOperatorIndex();
    if (injector.IsInjectionPoint(index)) {
      // The dropped element's state changes stay: a matrix it carried is
      // in force for everything after it.
      writer.WriteGStateChanges(e);
      injector.Inject(index, *builder, writer);
      continue;
    }
    writer.WriteElement(e);
  }
  if (injector.IsInjectionPoint(kEndOfContentIndex)) injector.Inject(kEndOfContentIndex, *builder, writer);
  writer.End();
  reader.End();
}

}  // namespace PDF
}  // namespace zel
