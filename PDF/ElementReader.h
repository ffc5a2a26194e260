// The public reader handle: owns a content-stream reader and forwards to
// it. In shadow mode it hands out a shadow element over each element, so a
// client may change what an element reports without touching the reader.
//
// The content-stream interpreter (ElementReaderImpl, with the lexer and the
// element builder under it) stays behind this handle: users of the handle do
// not see its header.
#pragma once

#include <memory>

#include "PDF/IElementReader.h"
#include "PDF/ShadowElement.h"

namespace zel {
namespace PDF {

class ElementReaderImpl;
class Page;
namespace OCG {
class Context;
}

// Lets an optional-content context of the document layer answer the
// reader's membership questions.
class OCGContextEvaluator : public IOCContext {
 public:
  explicit OCGContextEvaluator(OCG::Context* ctx = nullptr) noexcept : mp_ctx(ctx) {}
  void Set(OCG::Context* ctx) noexcept { mp_ctx = ctx; }
  bool Evaluate(SDF::Obj* membership, bool& visible) override;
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

  Element* Next() override;
  Element* Current() override;
  void FormBegin() override;
  void SoftMaskBegin(bool ignore_transform) override;
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override;
  void Type3FontBegin(UInt32 code, double x, double y, SDF::Obj* fallback) override;
  void FormBeginAsGroup() override;
  bool End() override;
  bool IsFormEmpty() override;
  Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override;
  GState* CurrentGState() override;
  void Begin(SDF::Obj* page, IOCContext* oc = nullptr) override;
  // A page of the document layer, with that layer's optional-content context.
  void Begin(const Page& page, OCG::Context* oc = nullptr);
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix = false) override;
  Int32 ChangesBegin() override;
  Int32 ChangesNext(Int32 attr) override;
  bool IsChanged(Int32 attr) override;
  void ClearChangeList() override;
  UInt32 GetOperatorCount() override;
  SDF::Obj* GetCurrentResources() override;

  GState* Type3FontBegin_4SVG(SDF::Obj* glyph, SDF::Obj* font, SDF::Obj* fallback);
  void PushResources(SDF::Obj* resources);
  void SetSkipFailedOperators(bool skip) noexcept;
  // Operators and streams given up on so far because they failed (only
  // while failed operators are skipped).
  UInt64 SkippedFailures() const noexcept;
  // Whether text runs are measured (NestedContentReader::SetTextMeasures).
  void SetTextMeasures(bool on) noexcept;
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
