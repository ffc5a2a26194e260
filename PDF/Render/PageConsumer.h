// The rasterizer's consumer of the element walker: one walk of page, form or
// glyph content turned into fills, strokes, clips and glyph outlines of a
// page render context. The consumer keeps what belongs to one walk (the
// open text object, the saved states of its level, the drop after a culled
// clip); the context keeps what belongs to the page.
#pragma once

#include <optional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/ElementWalker.h"
#include "PDF/Render/Type3GlyphMemo.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class Font;
class IPDFElementReader;
class PageRenderContext;

// Thrown past every element handler when the abort byte is set; the page
// render catches it. Not a library exception, so no element reports it.
struct RenderAborted {};

class PageConsumer final : public IElementConsumer {
 public:
  // `nested`: content whose elements get no element ids of their own
  // (glyph procedures).
  PageConsumer(PageRenderContext& ctx, IPDFElementReader& reader, bool nested = false) noexcept
      : m_ctx(ctx), m_reader(reader), m_nested(nested) {}
  ~PageConsumer() override;

  // Walks the level the reader is in; afterwards the clip levels and hinter
  // pushes it opened are closed again.
  void Run();
  // The same walk one element at a time: Step returns false once the
  // level has ended; Close (and the destructor) closes what the walk
  // opened. RenderAborted passes out of Step as out of Run.
  bool Step();
  void Close();

  void Prepare(Element& element) override;
  void Path(Element& path) override;
  void Image(Element& image) override;
  void Shading(Element& shading) override;
  void TextBegin(Element& text_begin) override;
  bool TextRun(Element& run) override;
  void TextEnd(Element* text_end) override;
  // Reported as "Bad text block"; nothing is drawn.
  void StrayText(Element& element) override;
  void SaveState(Element& group_begin) override;
  void RestoreState(Element& group_end) override;
  void Form(Element& form, const FormLevel& level, NestedContent& content) override;
  bool EntersFormAsGroup(SDF::Obj* form) override;

 private:
  // Runs f, turning an exception into a report; the next element renders.
  template <class F>
  void Guarded(F&& f);
  // True when the element's box misses the clip (the element is dropped).
  bool Culled(Element& e);
  // Charges the element's device box (the clip without one) to the work
  // budget of the render, when it has one.
  void ChargeWork(Element& e);
  // A glyph whose box in device space misses the clip rectangle.
  bool GlyphOutsideClip(const Common::Rect& device_box) const;
  // A form of the level that is not drawn, its element ids still taken
  // in flattener mode.
  void SkipForm(NestedContent& content);
  // The elements of a plain (not group) form, drawn in this walk with the
  // device matrix pushed as the render transform.
  void RenderFormElements(NestedContent& content);
  // Before an element paints inside transparency groups: the backdrops of
  // the groups that still wait for theirs are copied in.
  void CommitBackdrops();
  void DrawPath(Element& e);
  void DrawTextRun(Element& run);
  void DrawType3Run(Element& run, Font& font);
  // One occurrence of a Type 3 glyph kept as a plain fill: what the walk of
  // its procedure would do for its one path element, whose CTM is `ctm`.
  void DrawPlainType3Glyph(Element& run, const Type3GlyphMemo::Entry& glyph, const Common::Matrix2D& ctm);
  // Run's walk with the walker's calls going to `consumer` (which passes
  // them on to this one).
  void RunThrough(IElementConsumer& consumer);
  // Clip levels and hinter pushes opened since `saves` were open.
  void CloseSaves(UInt32 saves);

  PageRenderContext& m_ctx;
  IPDFElementReader& m_reader;
  // The walker of Step, made at the first step.
  std::optional<ElementWalker> m_walker;
  bool m_nested = false;
  // The form being entered is a transparency group whose content is empty.
  bool m_empty_group = false;
  // The element at hand is over the flattener's limit: not drawn.
  bool m_over_limit = false;
  UInt32 m_open_saves = 0;
  // After a culled clip path: everything up to the restore that closes its
  // group is dropped; m_drop_depth counts the saves opened meanwhile.
  bool m_dropping = false;
  UInt32 m_drop_depth = 0;
  // The open text object: whether a run clips, and the clip outlines in
  // device space.
  bool m_text_clips = false;
  // Whether text runs fill and stroke, kept from run to run: a render mode
  // outside 0..7 paints as the run before it did.
  bool m_run_fill = false, m_run_stroke = false;
  std::vector<Byte> m_clip_ops;
  std::vector<double> m_clip_points;
  std::vector<Byte> m_glyph_ops;
  std::vector<double> m_glyph_points;
};

}  // namespace PDF
}  // namespace zel
