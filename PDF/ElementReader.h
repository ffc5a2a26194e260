// The public reader handle: owns a content-stream reader and forwards to
// it. In shadow mode it hands out a shadow element over each element, so a
// client may change what an element reports without touching the reader.
#pragma once

#include <memory>

#include "PDF/ElementReaderImpl.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "PDF/ShadowElement.h"

namespace zel {
namespace PDF {

// Lets an optional-content context of the document layer answer the
// reader's membership questions.
class OCGContextEvaluator : public IOCContext {
 public:
  explicit OCGContextEvaluator(OCG::Context* ctx = nullptr) noexcept : mp_ctx(ctx) {}
  void Set(OCG::Context* ctx) noexcept { mp_ctx = ctx; }
  bool Evaluate(SDF::Obj* membership, bool& visible) override {
    const std::optional<bool> v = mp_ctx ? mp_ctx->Evaluate(membership) : std::nullopt;
    if (v) visible = *v;
    return v.has_value();
  }
  bool GetBaseVisibility() override { return true; }

 private:
  OCG::Context* mp_ctx;
};

class ElementReader : public IPDFElementReader {
 public:
  explicit ElementReader(bool shadow_mode = false);
  ~ElementReader() override;
  ElementReader(const ElementReader&) = delete;
  ElementReader& operator=(const ElementReader&) = delete;

  Element* Next() override { return Wrap(mp_impl->Next()); }
  Element* Current() override { return Wrap(mp_impl->Current()); }
  void FormBegin() override { mp_impl->FormBegin(); }
  void SoftMaskBegin(bool ignore_transform) override { mp_impl->SoftMaskBegin(ignore_transform); }
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override { mp_impl->PatternBegin(gs, fill, ignore_matrix); }
  void Type3FontBegin(UInt32 code, double x, double y, SDF::Obj* fallback) override {
    mp_impl->Type3FontBegin(code, x, y, fallback);
  }
  void FormBeginAsGroup() override { mp_impl->FormBeginAsGroup(); }
  bool End() override { return mp_impl->End(); }
  bool IsFormEmpty() override { return mp_impl->IsFormEmpty(); }
  Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override { return mp_impl->GetElementBaseMatrix(gs, fill); }
  GState* CurrentGState() override { return mp_impl->CurrentGState(); }
  void Begin(SDF::Obj* page, IOCContext* oc = nullptr) override { mp_impl->Begin(page, oc); }
  // A page of the document layer, with that layer's optional-content context.
  void Begin(const Page& page, OCG::Context* oc = nullptr) {
    if (!page.IsValid())
      throw Common::Exception("doc", __LINE__, "PDF/ElementReaderImpl", "Begin", "The page is not valid");
    m_oc_adapter.Set(oc);
    mp_impl->Begin(page.GetSDFObj(), oc ? &m_oc_adapter : nullptr);
  }
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix = false) override {
    mp_impl->Begin(stream, resources, oc, ignore_matrix);
  }
  Int32 ChangesBegin() override { return mp_impl->ChangesBegin(); }
  Int32 ChangesNext(Int32 attr) override { return mp_impl->ChangesNext(attr); }
  bool IsChanged(Int32 attr) override { return mp_impl->IsChanged(attr); }
  void ClearChangeList() override { mp_impl->ClearChangeList(); }
  UInt32 GetOperatorCount() override { return mp_impl->GetOperatorCount(); }
  SDF::Obj* GetCurrentResources() override { return mp_impl->GetCurrentResources(); }

  GState* Type3FontBegin_4SVG(SDF::Obj* glyph, SDF::Obj* font, SDF::Obj* fallback) {
    return mp_impl->Type3FontBegin_4SVG(glyph, font, fallback);
  }
  void PushResources(SDF::Obj* resources) { mp_impl->PushResources(resources); }
  void SetSkipFailedOperators(bool skip) noexcept { mp_impl->SetSkipFailedOperators(skip); }
  // The one-byte parser option; answers the previous value.
  bool SetParserOption(bool value) {
    const bool old = m_parser_option;
    m_parser_option = value;
    return old;
  }
  ElementReaderImpl* GetImpl() const noexcept { return mp_impl.get(); }

  // Runs every element of a page through `fn(Element&, Int32 depth)`,
  // entering forms, Type 3 glyphs, patterns and soft masks when `enter`
  // says so; the walk used by converters and tests.
  template <typename Fn, typename Enter>
  void Walk(Fn&& fn, Enter&& enter, Int32 depth = 0);

 private:
  Element* Wrap(Element* e) {
    if (!m_shadow_mode || !e) return e;
    m_shadow.Retarget(e);
    return &m_shadow;
  }

  ShadowElement m_shadow;
  OCGContextEvaluator m_oc_adapter;
  bool m_shadow_mode;
  bool m_parser_option = false;
  std::unique_ptr<ElementReaderImpl> mp_impl;
};

template <typename Fn, typename Enter>
void ElementReader::Walk(Fn&& fn, Enter&& enter, Int32 depth) {
  while (Element* e = Next()) {
    fn(*e, depth);
    if (e->GetType() == Element::e_form && enter(*e, depth)) {
      FormBegin();
      Walk(fn, enter, depth + 1);
      End();
    }
  }
}

}  // namespace PDF
}  // namespace zel
