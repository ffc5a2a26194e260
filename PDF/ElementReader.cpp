/*
 * Puts a thin layer over the interpreter that the handle owns: most calls pass straight through.
 * What it adds is an abort check before each advance, the shadow element laid over results, and an
 * adapter for the document layer's optional-content context. A Begin sets up the content that Next
 * then reads.
 */
#include "PDF/ElementReader.h"

#include "Common/Exception.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"

namespace zel {
namespace PDF {

bool OCGContextEvaluator::Evaluate(SDF::Obj* membership, bool& visible) {
  // Without a context or an answer, `visible` keeps the caller's value and the result is false, so
  // the result must be tested first.
  const std::optional<bool> v = mp_ctx ? mp_ctx->Evaluate(membership) : std::nullopt;
  if (v) visible = *v;
  return v.has_value();
}

ElementReader::ElementReader(bool shadow_mode)
    : m_shadow_mode(shadow_mode), mp_impl(std::make_unique<ElementReaderImpl>()) {}

// Defined here because destroying the interpreter needs its full type, which the header only
// declares.
ElementReader::~ElementReader() { mp_impl.reset(); }

// An abort looks just like the end of the content: null. In shadow mode each result is the same
// object, retargeted, so an element kept from an earlier call reports the newer one.
Element* ElementReader::Next() { return AbortRequested() ? nullptr : Wrap(mp_impl->Next()); }
Element* ElementReader::Current() { return Wrap(mp_impl->Current()); }
void ElementReader::FormBegin() { mp_impl->FormBegin(); }
void ElementReader::SoftMaskBegin(bool ignore_transform) { mp_impl->SoftMaskBegin(ignore_transform); }
void ElementReader::PatternBegin(GState* gs, bool fill, bool ignore_matrix) {
  mp_impl->PatternBegin(gs, fill, ignore_matrix);
}
void ElementReader::Type3FontBegin(UInt32 code, double x, double y, SDF::Obj* fallback) {
  mp_impl->Type3FontBegin(code, x, y, fallback);
}
void ElementReader::FormBeginAsGroup() { mp_impl->FormBeginAsGroup(); }
bool ElementReader::End() { return mp_impl->End(); }
bool ElementReader::IsFormEmpty() { return mp_impl->IsFormEmpty(); }
Matrix2D ElementReader::GetElementBaseMatrix(GState* gs, bool fill) { return mp_impl->GetElementBaseMatrix(gs, fill); }
GState* ElementReader::CurrentGState() { return mp_impl->CurrentGState(); }
void ElementReader::Begin(SDF::Obj* page, IOCContext* oc) { mp_impl->Begin(page, oc); }

void ElementReader::Begin(const Page& page, OCG::Context* oc) {
  // Checked before anything changes, so a refused page leaves the current reading as it was.
  if (!page.IsValid())
    throw Common::Exception("doc", __LINE__, "PDF/ElementReaderImpl", "Begin", "The page is not valid");
  m_oc_adapter.Set(oc);
  // The interpreter keeps this pointer after Begin returns, which is why the adapter is a member.
  // Without a context it gets null, not an empty adapter.
  mp_impl->Begin(page.GetSDFObj(), oc ? &m_oc_adapter : nullptr);
}

void ElementReader::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  mp_impl->Begin(stream, resources, oc, ignore_matrix);
}
Int32 ElementReader::ChangesBegin() { return mp_impl->ChangesBegin(); }
Int32 ElementReader::ChangesNext(Int32 attr) { return mp_impl->ChangesNext(attr); }
bool ElementReader::IsChanged(Int32 attr) { return mp_impl->IsChanged(attr); }
void ElementReader::ClearChangeList() { mp_impl->ClearChangeList(); }
UInt32 ElementReader::GetOperatorCount() { return mp_impl->GetOperatorCount(); }
SDF::Obj* ElementReader::GetCurrentResources() { return mp_impl->GetCurrentResources(); }

GState* ElementReader::Type3FontBegin_4SVG(SDF::Obj* glyph, SDF::Obj* font, SDF::Obj* fallback) {
  return mp_impl->Type3FontBegin_4SVG(glyph, font, fallback);
}
void ElementReader::PushResources(SDF::Obj* resources) { mp_impl->PushResources(resources); }
void ElementReader::SetSkipFailedOperators(bool skip) noexcept { mp_impl->SetSkipFailedOperators(skip); }
// Begin does not reset this count; for one page's failures, subtract the value read before it.
UInt64 ElementReader::SkippedFailures() const noexcept { return mp_impl->SkippedFailures(); }

void ElementReader::SetTextMeasures(bool on) noexcept { mp_impl->SetTextMeasures(on); }

}  // namespace PDF
}  // namespace zel
