// Where built elements go: the writer turns each element it is given into
// content-stream operators of its target (a page, an existing stream or form
// XObject, or a new stream of a document), writing before each element the
// state changes it needs and naming the resources it refers to. End stores
// the content into the target. The handle owns its implementation; content
// not ended is discarded with it.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {
class Matrix2D;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Element;
class GState;
class Page;
class ElementWriterImpl;

class ElementWriter {
 public:
  // Where page content goes relative to the page's existing content.
  enum WriteMode : Int32 { e_underlay = 0, e_overlay = 1, e_replacement = 2 };

  ElementWriter();
  virtual ~ElementWriter();
  ElementWriter(const ElementWriter&) = delete;
  ElementWriter& operator=(const ElementWriter&) = delete;

  // Writing onto a page; `resources` (or null) replaces the page's own.
  void Begin(const Page& page, WriteMode placement = e_overlay, bool page_coord_sys = true, bool compress = true,
             SDF::Obj* resources = nullptr);
  // Writing into a new stream of the document.
  void Begin(SDF::SDFDoc& doc, bool compress = true);
  // Writing into an existing stream or form XObject, whose data End replaces
  // (Flate-compressed unless `compress` is false).
  void BeginOnObj(SDF::Obj* stream, SDF::Obj* resources = nullptr, bool compress = true);

  // Writes one element; the element stays the caller's.
  virtual void WriteElement(Element* element);
  // A text element whose state object is the one of the text element this
  // writer wrote last, unchanged since, with nothing written in between
  // (the caller's promise): its state is not compared again, only its text
  // matrix and string are written. Otherwise it is written as by the
  // ElementWriter's own WriteElement (an override is not called).
  void WriteTextInSameState(Element* element);
  // The same for a string of codes without an element: in the font of that
  // state, after a position adjustment (thousandths of text space, as an
  // element's) or at a text matrix when `matrix` is given. Answers false,
  // writing nothing, when it cannot be written so; the caller then writes
  // an element.
  bool WriteTextStringInSameState(const Byte* data, UInt32 size, double adjustment,
                                  const Common::Matrix2D* matrix = nullptr);
  // The element between its own q and Q.
  void WriteElementInGroup(Element* element);
  // An element seen through a shadow view that overrides some of its fields.
  void WritePlacedElement(Element* element);
  // Writes the element's state changes alone, ahead of writing it.
  void WriteGStateChanges(Element* element);
  // The state already in force in the target; nothing is written.
  void SetDefaultGState(GState* state);
  // Holds the element's state changes back until the next element.
  void QueueGStateChanges(Element* element);
  // Stores the content and answers the stream that holds it.
  SDF::Obj* End();

  ElementWriterImpl* GetImpl() const noexcept { return mp_impl.get(); }

 private:
  std::unique_ptr<ElementWriterImpl> mp_impl;
};

}  // namespace PDF
}  // namespace zel
