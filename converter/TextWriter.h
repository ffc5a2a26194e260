// One PDF text object as SVG text, fed run by run by the element walk:
// runs with one normalised text matrix share a `text` element and become
// `tspan`s, every character is written as the one output character its
// font's mapping gave it, positions are explicit, paint comes from style
// classes, and text in render mode 7 becomes a clip path that the rest of
// the level is drawn through.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace PDF {
class Element;
}
namespace dravik {

class ConverterState;

class TextObjectWriter {
 public:
  // A text object that has just begun.
  explicit TextObjectWriter(ConverterState& state);
  TextObjectWriter(const TextObjectWriter&) = delete;
  TextObjectWriter& operator=(const TextObjectWriter&) = delete;

  // Converts one text run; false when the run wrote nothing (an empty run,
  // or a text matrix that flattens it), so its changes stay for the next.
  bool Run(PDF::Element& run);
  // Ends the object with its text-end element; null when the content
  // ended inside the object and the reader holds no element.
  void End(PDF::Element* text_end);

 private:
  ConverterState& m_state;
  // The normalised text matrix of the run that opened the `text` element.
  Common::Matrix2D m_previous_matrix;
  Int32 m_previous_render_mode = -1;
  // The clip path opened by the object's text in render mode 7, or 0.
  Int32 m_clip_id = 0;
  bool m_nothing_written = true;
  bool m_individual;
  // Where the last run of the open text element ended, in the element's
  // units, the baseline of its last character and whether that character
  // was white space: a later run that starts a word gap beyond that end, or
  // a new line, gets a space, so that the words stay apart for whoever
  // reads the text.
  bool m_have_previous_end = false;
  double m_previous_end_x = 0;
  double m_previous_x = 0;
  double m_previous_y = 0;
  double m_previous_em = 0;
  bool m_previous_ends_blank = true;
  bool m_previous_ends_ideograph = false;
  // Whether the open element was opened by a run of positive font size,
  // whose positions are written flipped.
  bool m_open_plain = false;
};

}  // namespace dravik
}  // namespace zel
