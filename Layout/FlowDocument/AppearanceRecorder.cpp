/*
 * Decides from an annotation's type, flags and stream whether its appearance is recorded, and
 * manages the buffers of a recording between runs: Reset prepares them for the next one, Release
 * gives their memory back.
 */
#include "Layout/FlowDocument/AppearanceRecorder.h"

#include "PDF/Annot.h"
#include "SDF/Obj.h"

namespace zel {
namespace Layout {

AppearanceRecorder::AppearanceRecorder(Int32 mode) : m_mode(mode), m_content(std::make_unique<BasicContentBuffer>()) {}

AppearanceRecorder::~AppearanceRecorder() = default;

bool AppearanceRecorder::Admits(const PDF::Annot& annot, SDF::Obj* stream) const {
  if (!annot.IsValid()) return false;
  switch (annot.GetType()) {
    case PDF::Annot::e_Line:
    case PDF::Annot::e_Square:
    case PDF::Annot::e_Circle:
    case PDF::Annot::e_Polygon:
    case PDF::Annot::e_Polyline:
    case PDF::Annot::e_Highlight:
    case PDF::Annot::e_Underline:
    case PDF::Annot::e_StrikeOut:
    case PDF::Annot::e_Caret:
    case PDF::Annot::e_Ink:
    case PDF::Annot::e_Widget: break;
    default: return false;
  }
  if (!(m_mode & kIgnoreFlags))
    for (Int32 flag : {PDF::Annot::e_hidden, PDF::Annot::e_invisible, PDF::Annot::e_no_zoom, PDF::Annot::e_no_rotate})
      if (annot.GetFlag(flag)) return false;
  return stream && !stream->IsFree() && stream->IsStream();
}

void AppearanceRecorder::Reset() {
  m_counters.fill(0);
  m_first_numbers.clear();
  m_list.clear();
  // The buffer is missing after Release, so a released recorder can be used again through Reset.
  if (m_content) m_content->Clear();
  else m_content = std::make_unique<BasicContentBuffer>();
}

void AppearanceRecorder::Release() {
  m_content.reset();
  // Swapping with an empty temporary frees the storage at once; clear() would keep the capacity.
  std::vector<UInt32>().swap(m_list);
  std::vector<double>().swap(m_first_numbers);
  std::vector<double>().swap(m_second_numbers);
}

}  // namespace Layout
}  // namespace zel
