// Services of the annotation layer that the document layer and the content
// reader call before that layer exists: the annotation layer installs its
// implementations here. Without them the built-in ones answer safely and
// never throw.
#pragma once

#include <optional>

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class PDFDoc;
namespace OCG {
class Context;
}

class iAnnotServices {
 public:
  virtual ~iAnnotServices() = default;
  // Regenerates the appearances of the document's form fields.
  virtual void RefreshFieldAppearances(PDFDoc& doc) = 0;
  // The visibility of an annotation's /OC entry in the context (none when
  // the annotation has no usable membership).
  virtual std::optional<bool> EvaluateOptionalContent(OCG::Context& ctx, SDF::Obj* annot) = 0;
};

// Installs the annotation layer's services (null restores the built-in
// ones). The object must outlive its installation.
void SetAnnotServices(iAnnotServices* services) noexcept;

// True while an annotation layer has installed its services.
bool HasInstalledAnnotServices() noexcept;
// Runs the installed refresh and lets its failure through (the caller
// decides what a failure undoes).
void RefreshFieldAppearancesOrThrow(PDFDoc& doc);

// Forwarders used by callers; failures of an installed implementation are
// reported through the soft check and swallowed.
void IMPL_ZEL_PDFDocRefreshFieldAppearances(PDFDoc& doc) noexcept;
std::optional<bool> EvaluateAnnotOptionalContent(OCG::Context& ctx, SDF::Obj* annot) noexcept;

}  // namespace PDF
}  // namespace zel
