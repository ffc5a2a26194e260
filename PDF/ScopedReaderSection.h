// Scoped forms of the element reader's begin operations: each returns a
// guard that calls the reader's End once when it is destroyed, and ends the
// section at once when the begin operation itself throws.
#pragma once

#include <memory>
#include <utility>

#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

class ReaderSection {
 public:
  explicit ReaderSection(IElementReader& reader) noexcept : m_reader(reader) {}
  ~ReaderSection() {
    try {
      m_reader.End();
    } catch (...) {
      // A guard must not throw while an exception may be passing.
    }
  }
  ReaderSection(const ReaderSection&) = delete;
  ReaderSection& operator=(const ReaderSection&) = delete;

 private:
  IElementReader& m_reader;
};

using ReaderSectionPtr = std::unique_ptr<ReaderSection>;

namespace scoped_detail {
// The guard first, then the begin operation: a throw destroys the guard.
template <typename F>
ReaderSectionPtr Begin(IElementReader& reader, F&& begin) {
  auto guard = std::make_unique<ReaderSection>(reader);
  std::forward<F>(begin)();
  return guard;
}
}  // namespace scoped_detail

inline ReaderSectionPtr ScopedBegin(IPDFElementReader& r, SDF::Obj* page, IOCContext* oc) {
  return scoped_detail::Begin(r, [&] { r.Begin(page, oc); });
}
inline ReaderSectionPtr ScopedBegin(IPDFElementReader& r, SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc,
                                    bool ignore_matrix) {
  return scoped_detail::Begin(r, [&] { r.Begin(stream, resources, oc, ignore_matrix); });
}
inline ReaderSectionPtr ScopedPatternBegin(IElementReader& r, GState* gs, bool fill, bool ignore_matrix) {
  return scoped_detail::Begin(r, [&] { r.PatternBegin(gs, fill, ignore_matrix); });
}
inline ReaderSectionPtr ScopedFormBegin(IElementReader& r) {
  return scoped_detail::Begin(r, [&] { r.FormBegin(); });
}
// The form entered as a group: its content starts from full opacity, the
// Normal blend mode and no soft mask.
inline ReaderSectionPtr ScopedFormBeginDefault(IElementReader& r) {
  return scoped_detail::Begin(r, [&] { r.FormBeginAsGroup(); });
}
inline ReaderSectionPtr ScopedType3FontBegin(IElementReader& r, UInt32 code, double x, double y,
                                             SDF::Obj* fallback_resources) {
  return scoped_detail::Begin(r, [&] { r.Type3FontBegin(code, x, y, fallback_resources); });
}
inline ReaderSectionPtr ScopedSoftMaskBegin(IElementReader& r, bool ignore_transform) {
  return scoped_detail::Begin(r, [&] { r.SoftMaskBegin(ignore_transform); });
}

}  // namespace PDF
}  // namespace zel
