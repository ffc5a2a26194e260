// The SVG converter as a consumer of the element walk: page, form,
// appearance and glyph content is written through the state's writer,
// mirroring the PDF graphics-state nesting with nested SVG groups (a saved
// state, a change of the transformation and a form each open one), and
// carrying the style stack so that the classes written on a group apply
// to what it holds. The cell content of tiling patterns is written by a
// variant with the cell's rules.
#pragma once

#include <memory>

#include "PDF/ElementWalker.h"

namespace zel {
class ColorPt;
namespace dravik {

class ConverterState;
class TextObjectWriter;

class SvgContentWriter : public PDF::IElementConsumer {
 public:
  explicit SvgContentWriter(ConverterState& state);
  ~SvgContentWriter() override;
  SvgContentWriter(const SvgContentWriter&) = delete;
  SvgContentWriter& operator=(const SvgContentWriter&) = delete;

  // The transform check: brings the style record up to date with the
  // element (but for the end of marked content) and writes a transform
  // group for the transformation added since the changes were cleared.
  void Prepare(PDF::Element& element) override;
  void Path(PDF::Element& path) override;
  void Image(PDF::Element& image) override;
  void Shading(PDF::Element& shading) override;
  void TextBegin(PDF::Element& text_begin) override;
  bool TextRun(PDF::Element& run) override;
  void TextEnd(PDF::Element* text_end) override;
  // A "q" group with the classes of the current style, on a level of its
  // own with a new style record; the restore closes both.
  void SaveState(PDF::Element& group_begin) override;
  void RestoreState(PDF::Element& group_end) override;
  // The form's clip, matrix and transparency group, its content on a
  // level of its own; saved states it leaves open end with it.
  void Form(PDF::Element& form, const PDF::FormLevel& level, PDF::NestedContent& content) override;

 protected:
  // The consumer of the content of forms met in this content.
  virtual PDF::IElementConsumer& FormContentWriter() { return *this; }

  ConverterState& m_state;

 private:
  // The writer of text objects, kept from one to the next, and whether
  // one is open.
  std::unique_ptr<TextObjectWriter> mp_text;
  bool m_in_text = false;
};

// The content of a tiling pattern's cell: paths are written in cell mode
// with the colour of an uncoloured pattern, saved states take their new
// record before their classes are written, and forms in the cell are
// written as page content.
class SvgCellWriter final : public SvgContentWriter {
 public:
  // `uncolored_color` (may be null) is not owned and outlives the writer.
  SvgCellWriter(ConverterState& state, const ColorPt* uncolored_color);

  void Path(PDF::Element& path) override;
  void SaveState(PDF::Element& group_begin) override;

 protected:
  PDF::IElementConsumer& FormContentWriter() override { return m_page_writer; }

 private:
  const ColorPt* mp_color;
  SvgContentWriter m_page_writer;
};

}  // namespace dravik
}  // namespace zel
