// A walk over the content of an appearance form that reports what it finds
// to an output: the start offset of the form's box, the boxes of nested
// forms, paths, and text as its bytes, font name, size and text matrix. It
// stops (answers 0) at content it does not handle: images, shadings, and
// visible text unless text is being recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class ElementReader;

namespace Annots {

class iAppearanceWalkOutput {
 public:
  virtual ~iAppearanceWalkOutput() = default;
  virtual void Start(Int32 dx, Int32 dy) = 0;
  virtual void Text(const std::string& bytes, const std::string& font, const std::string& size,
                    const std::string& matrix) = 0;
  // A path under the walk's matrix `m` (the element's own matrix comes
  // first). False stops the walk.
  virtual bool Path(Element& path, const Common::Matrix2D& m) = 0;
};

// Records the drawing of a path element for the appearance comparison. The
// flow engine, a layer above the annotations, registers one that records
// into its drawing content; without one, paths are recorded as numbers.
class iAppearancePathRecording {
 public:
  virtual ~iAppearancePathRecording() = default;
  // Appends the path's drawing under `m` (as iAppearanceWalkOutput::Path)
  // to `bytes`; false when the path cannot be recorded.
  virtual bool Record(Element& path, const Common::Matrix2D& m, std::string& bytes) = 0;
};
using AppearancePathRecordingFn = std::unique_ptr<iAppearancePathRecording> (*)();

// A later call replaces the earlier one; null removes it.
void SetAppearancePathRecording(AppearancePathRecordingFn make) noexcept;

class AppearanceWalker {
 public:
  // Flag value 2 records text instead of refusing it.
  static constexpr Int32 kRecordText = 2;
  // Nested forms entered at most.
  static constexpr Int32 kMaxDepth = 32;

  explicit AppearanceWalker(Int32 flags = kRecordText) : m_flags(flags) {}

  // 1 when every element was handled, else 0 (also for a missing form).
  Int32 Walk(SDF::Obj* form, ElementReader& reader, const Common::Matrix2D& m, const Common::Matrix2D& placement,
             iAppearanceWalkOutput& out);

  // The boxes of the forms the walk is inside, as integers (x1 y1 x2 y2
  // each); a nested form's box goes when the walk leaves it.
  const std::vector<Int32>& Boxes() const { return m_boxes; }

 private:
  Int32 WalkElements(ElementReader& reader, const Common::Matrix2D& m, iAppearanceWalkOutput& out, Int32 depth);

  Int32 m_flags;
  Int32 m_nesting = 0;
  std::vector<SDF::Obj*> m_visited;
  std::vector<Int32> m_boxes;
};

// An output that appends everything it is told to its bytes: two walks
// that record the same bytes saw the same content.
class AppearanceRecorder : public iAppearanceWalkOutput {
 public:
  AppearanceRecorder();
  ~AppearanceRecorder() override;
  void Start(Int32 dx, Int32 dy) override;
  void Text(const std::string& bytes, const std::string& font, const std::string& size,
            const std::string& matrix) override;
  bool Path(Element& path, const Common::Matrix2D& m) override;
  const std::string& Bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
  std::unique_ptr<iAppearancePathRecording> m_paths;  // null: paths as numbers
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
