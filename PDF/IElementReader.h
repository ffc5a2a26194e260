// The element-reader interfaces: a single-pass cursor over page content
// that yields one element per Next and enters nested content (forms,
// patterns, soft-mask groups, Type 3 glyphs) when the caller asks.
#pragma once

#include "Common/Matrix2D.h"
#include "PDF/Element.h"
#include "PDF/GState.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// What the reader asks of an optional-content context: the visibility of
// a membership object (a membership dictionary or a group) and the base
// state. The reader keeps the stack of marked-content entries itself.
class CachedImageHold;
struct CachedImageRequest;

class IOCContext {
 public:
  virtual ~IOCContext() = default;
  // False when `membership` is neither a membership dictionary nor a known
  // group; otherwise true with its visibility in `visible`.
  virtual bool Evaluate(SDF::Obj* membership, bool& visible) = 0;
  virtual bool GetBaseVisibility() = 0;
  // 0: hidden content is hidden; 1: everything is visible; other: nothing is.
  virtual Int32 GetDrawingMode() { return 0; }
};

class IElementReader {
 public:
  virtual ~IElementReader() = default;
  virtual Element* Next() = 0;
  virtual Element* Current() = 0;
  virtual void FormBegin() = 0;
  virtual void SoftMaskBegin(bool ignore_transform) = 0;
  virtual void PatternBegin(GState* gs, bool fill, bool ignore_matrix) = 0;
  // Enters the glyph procedure of character `char_code` of the current text
  // run, placed at (x, y) in text space.
  virtual void Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) = 0;
  virtual void FormBeginAsGroup() = 0;
  // Closes the innermost level; true when none is left open.
  virtual bool End() = 0;
  virtual bool IsFormEmpty() = 0;
  // Settings and queries of readers that replay from the display-list
  // cache; a reader that parses content keeps no mode, has nothing to clear
  // beyond End, no cache, and ignores the owner data.
  virtual void SetMode(Int32 mode) { (void)mode; }
  // Closes every open level at once.
  virtual void ClearStack() {}
  // The abort byte of the render reading through this reader: once it is
  // not 0, the readers that parse content give no more elements, so that a
  // long content stream ends at its next element. Null: none.
  void SetAbortFlag(const Byte* abort) noexcept { mp_abort = abort; }
  const Byte* GetAbortFlag() const noexcept { return mp_abort; }
  bool AbortRequested() const noexcept { return mp_abort != nullptr && *mp_abort != 0; }
  // Whether the page being read has display-list caching on.
  virtual bool IsCacheEnabled() { return false; }
  // The decode record of the current image element, or of its mask, from
  // a reader that keeps such records; the others throw "Not Implemented".
  virtual CachedImageHold GetCachedImage(const CachedImageRequest& request);
  virtual CachedImageHold GetCachedChildMask(const CachedImageRequest& request);
  virtual Matrix2D GetElementBaseMatrix(GState* gs, bool fill) = 0;
  // An opaque pointer handed on to the cache with every fetch.
  virtual void SetOwnerData(void* data) { (void)data; }
  virtual GState* CurrentGState() = 0;

 private:
  const Byte* mp_abort = nullptr;
};

class IPDFElementReader;

// Ends the content its reader entered when it goes out of scope, so that
// every begin of nested content is paired with its End on every way out,
// failures included. Movable; an empty (moved-from) guard does nothing.
class ReaderEndGuard {
 public:
  ReaderEndGuard() noexcept = default;
  explicit ReaderEndGuard(IPDFElementReader* reader) noexcept : mp_reader(reader) {}
  ReaderEndGuard(ReaderEndGuard&& o) noexcept : mp_reader(o.mp_reader) { o.mp_reader = nullptr; }
  ReaderEndGuard& operator=(ReaderEndGuard&& o) noexcept;
  ReaderEndGuard(const ReaderEndGuard&) = delete;
  ReaderEndGuard& operator=(const ReaderEndGuard&) = delete;
  ~ReaderEndGuard();

  bool IsEmpty() const noexcept { return mp_reader == nullptr; }
  // Ends now (once) instead of at destruction.
  void EndNow();
  // Keeps the entered content open: the guard becomes empty.
  void Release() noexcept { mp_reader = nullptr; }

 private:
  IPDFElementReader* mp_reader = nullptr;
};

class IPDFElementReader : public IElementReader {
 public:
  // A page dictionary (its Contents and inherited Resources).
  virtual void Begin(SDF::Obj* page, IOCContext* oc) = 0;
  virtual void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) = 0;
  // The begins with their End in a guard. A begin that fails has entered
  // nothing: no guard is made and the failure passes on.
  virtual ReaderEndGuard GuardedBegin(SDF::Obj* page, IOCContext* oc);
  virtual ReaderEndGuard GuardedBegin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix);
  virtual ReaderEndGuard GuardedPatternBegin(GState* gs, bool fill, bool ignore_matrix);
  virtual ReaderEndGuard GuardedFormBegin();
  virtual ReaderEndGuard GuardedSoftMaskBegin(bool ignore_transform);
  virtual ReaderEndGuard GuardedType3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources);
  virtual ReaderEndGuard GuardedFormBeginAsGroup();
  // The change list of the current element's state, most recent first.
  virtual Int32 ChangesBegin() = 0;
  virtual Int32 ChangesNext(Int32 attr) = 0;
  Int32 ChangesEnd() { return kGStateAttrEnd; }
  virtual bool IsChanged(Int32 attr) = 0;
  virtual void ClearChangeList() = 0;
  virtual Int32 ReservedQuery() { return 0; }
  virtual UInt32 GetOperatorCount() = 0;
  virtual SDF::Obj* GetCurrentResources() = 0;
};

}  // namespace PDF
}  // namespace zel
