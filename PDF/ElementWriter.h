// Where built elements go: the writer turns each element it is given into
// content-stream operators of its target. This is the part of the writer
// that element producers (the flow layout's clip paths among them) rely on.
#pragma once

namespace zel {
namespace PDF {

class Element;

class ElementWriter {
 public:
  virtual ~ElementWriter() = default;
  // Writes one element; the element stays the caller's.
  virtual void WriteElement(Element* element) = 0;
};

}  // namespace PDF
}  // namespace zel
