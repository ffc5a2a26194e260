// One PDF text object as SVG text, fed run by run by the element walk:
// runs with one normalised text matrix share a `text` element and become
// `tspan`s, every character is written as the one output character its
// font's mapping gave it, positions are explicit, paint comes from style
// classes, and text in render mode 7 becomes a clip path that the rest of
// the level is drawn through.
#pragma once

#include <cstddef>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "converter/TextBlock.h"

namespace zel {
namespace PDF {
class Element;
}
namespace SDF {
class Obj;
}
namespace plomrik {
class XPSFont;
}
namespace dravik {

class ConverterState;
class FontTextRecord;
struct CodeText;

class TextObjectWriter {
 public:
  // A text object that has just begun.
  explicit TextObjectWriter(ConverterState& state);
  ~TextObjectWriter();
  TextObjectWriter(const TextObjectWriter&) = delete;
  TextObjectWriter& operator=(const TextObjectWriter&) = delete;

  // Starts the next text object as a new writer would (the storage of the
  // characters is kept).
  void Begin();
  // Converts one text run; false when the run wrote nothing (an empty run,
  // or a text matrix that flattens it), so its changes stay for the next.
  bool Run(PDF::Element& run);
  // Ends the object with its text-end element; null when the content
  // ended inside the object and the reader holds no element.
  void End(PDF::Element* text_end);

 private:
  struct RunGeometry;
  // The font of a run and what is kept for it in the font tables.
  struct RunFont {
    SDF::Obj* object = nullptr;
    plomrik::XPSFont* xps = nullptr;
    FontTextRecord* text = nullptr;
    // The font tables' generation the pointers were taken in.
    UInt64 generation = 0;
  };
  struct RunChar;
  struct GapSpace;

  // The steps of one run, in order.
  // The run's text matrix normalised to unit height and its measures;
  // false when the matrix flattens the run.
  bool Measure(PDF::Element& run, RunGeometry& g) const;
  // Continues the open `text` element or opens a new one (and a clip path
  // when clipping text starts).
  void OpenTextElement(RunGeometry& g);
  // The run's font, registered with the state's font tables on first use;
  // what the writer derives from a font is kept with it and worked out
  // again only for another font.
  const RunFont& UseFont(PDF::Element& run);
  // The text style of the run; answers the id of its fill pattern.
  Int32 ApplyStyle(PDF::Element& run, const RunGeometry& g, const RunFont& font);
  // The run's characters with their positions in one pass: each looked up
  // in the font's code table (mapped on its first use) and the facts of
  // the run's white space gathered.
  void ReadChars(PDF::Element& run, const RunGeometry& g, const RunFont& font);
  // The entry of a code met for the first time in the font.
  CodeText& LearnCode(const RunFont& font, UInt32 code, UInt8 bytes);
  // Whether every character gets its own x.
  bool NeedsFullXList(PDF::Element& run, const RunFont& font) const;
  // The space that keeps this run apart from the previous one, if any.
  GapSpace FindGapSpace(const RunGeometry& g, bool full_x, bool vertical) const;
  // Where the `tspan` that starts at character `begin` ends: its text, and
  // its position lists when there are any, stay within kMaxXmlValueBytes.
  std::size_t PieceEnd(std::size_t begin, bool position_lists) const;
  // The rest of the start tag of the `tspan` of characters [begin, end).
  void WriteTspanHead(TextBlock& out, const RunGeometry& g, bool full_x, bool vertical, const GapSpace& gap,
                      std::size_t begin, std::size_t end);
  // Characters [begin, end); the first `leading_spaces` of what is left of
  // the run's leading spaces are written as non-breaking spaces.
  void WriteChars(TextBlock& out, const RunGeometry& g, const RunFont& font, Int32& leading_spaces,
                  std::size_t begin, std::size_t end);
  // Where the run ended, for the gap test of the next run.
  void RememberRunEnd(PDF::Element& run, const RunGeometry& g);
  // The pattern definition of a pattern-filled run.
  void WritePatternFill(PDF::Element& run, const RunGeometry& g, Int32 fill_pattern);
  void WriteRunPattern(PDF::Element& run, const RunGeometry& g, Int32 fill_pattern);

  // What one run leaves for the next: a run that fails leaves it as it was.
  struct Carry {
    // The normalised text matrix of the run that opened the `text` element.
    Common::Matrix2D previous_matrix;
    Int32 previous_render_mode = -1;
    // The clip path opened by the object's text in render mode 7, or 0.
    Int32 clip_id = 0;
    bool nothing_written = true;
    // Where the last run of the open text element ended, in the element's
    // units, the baseline of its last character and whether that character
    // was white space: a later run that starts a word gap beyond that end,
    // or a new line, gets a space, so that the words stay apart for whoever
    // reads the text.
    bool have_previous_end = false;
    double previous_end_x = 0;
    double previous_x = 0;
    double previous_y = 0;
    double previous_em = 0;
    bool previous_ends_blank = true;
    bool previous_ends_ideograph = false;
    // Whether the open element was opened by a run of positive font size,
    // whose positions are written flipped.
    bool open_plain = false;
  };

  // The steps of a run after its measures, which the caller guards.
  bool WriteRun(PDF::Element& run, RunGeometry& g);

  ConverterState& m_state;
  bool m_individual;
  Carry m_carry;
  // The characters of the current run (kept to reuse their storage).
  std::vector<RunChar> m_chars;
  // What ReadChars found about the run's white space: whether a character
  // that a viewer takes for a word space is not one for PDF or the other
  // way round, how many spaces and tabs lead, and whether the spacing
  // needs xml:space="preserve".
  bool m_space_disagrees = false;
  Int32 m_leading_spaces = 0;
  bool m_keeps_spacing = false;
  // At least as many bytes as the run's text takes however it is written.
  std::size_t m_text_bytes_bound = 0;
  // The font of the last run (object null before the first).
  RunFont m_font;
  // The first y of the last run: runs of one line share it.
  NumberMemo m_baseline;
};

}  // namespace dravik
}  // namespace zel
