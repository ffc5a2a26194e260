// The content copy behind IElementInjector: the page's top-level elements
// go from the element reader to the element writer, except at injection
// points, where the injector writes instead.
#include <memory>

#include "PDF/ElementBuilder.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/IElementInjector.h"
#include "PDF/Page.h"

namespace zel {
namespace PDF {

void CopyContentWithInjector(SDF::Obj* page, IElementInjector& injector) {
  injector.Reset();
  ElementReader reader;
  reader.Begin(page, nullptr);
  ElementWriter writer;
  writer.Begin(Page(page), ElementWriter::e_replacement, false, true);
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
