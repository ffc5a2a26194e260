// The appearance content recorder: the appearance comparison records the
// content of an annotation's appearance stream into one of these (through
// its content buffer) and compares recordings. This class holds the
// recording state and decides which appearances are recorded at all.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Annot;
}
namespace Layout {

class AppearanceRecorder {
 public:
  // Mode bit: admission ignores the annotation's flags.
  static constexpr Int32 kIgnoreFlags = 2;

  explicit AppearanceRecorder(Int32 mode = 0);
  ~AppearanceRecorder();
  AppearanceRecorder(const AppearanceRecorder&) = delete;
  AppearanceRecorder& operator=(const AppearanceRecorder&) = delete;

  Int32 GetMode() const noexcept { return m_mode; }
  void SetMode(Int32 mode) noexcept { m_mode = mode; }

  // Whether the appearance `stream` of `annot` is recorded: only for line,
  // square, circle, polygon, polyline, highlight, underline, strike-out,
  // caret, ink and widget annotations, none of them hidden, invisible,
  // no-zoom or no-rotate (unless the mode ignores flags), and only for a
  // stream that is there, not free and a stream.
  bool Admits(const PDF::Annot& annot, SDF::Obj* stream) const;

  // Zeroes the counters, empties the first number buffer, the list and the
  // content buffer (making a new one when there is none).
  void Reset();
  // Drops the content buffer, the list and both number buffers.
  void Release();

  // The buffer the recording writes into; null after Release.
  BasicContentBuffer* Content() noexcept { return m_content.get(); }
  std::vector<double>& FirstNumbers() noexcept { return m_first_numbers; }
  std::vector<double>& SecondNumbers() noexcept { return m_second_numbers; }
  std::vector<UInt32>& List() noexcept { return m_list; }
  std::array<UInt32, 2>& Counters() noexcept { return m_counters; }

 private:
  Int32 m_mode;
  std::vector<double> m_first_numbers, m_second_numbers;
  std::vector<UInt32> m_list;
  std::array<UInt32, 2> m_counters{};
  std::unique_ptr<BasicContentBuffer> m_content;
};

}  // namespace Layout
}  // namespace zel
