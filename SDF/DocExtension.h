// State that a higher layer attaches to a low-level document, such as the
// page-index cache and the outline loop records of the document layer. The
// document owns it and destroys it before its object table.
#pragma once

namespace zel {
namespace SDF {

class DocExtension {
 public:
  DocExtension() = default;
  DocExtension(const DocExtension&) = delete;
  DocExtension& operator=(const DocExtension&) = delete;
  virtual ~DocExtension() = default;
};

}  // namespace SDF
}  // namespace zel
