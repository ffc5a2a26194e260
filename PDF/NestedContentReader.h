// The nesting half of an element reader: the stack of levels (page or
// stream, then each form, pattern, soft-mask group or Type 3 glyph entered),
// one built element per level, the resource stack, the recursion and count
// bounds, optional content and the change list. A reader derived from it
// supplies only its source of operators: the content-stream reader parses
// bytes, the display-list reader replays records. Both place nested content
// through the same code here, so their elements and numbering agree.
//
// Nested content is bounded: at most kMaxDepth levels are open at once and
// at most kMaxNestedEntries levels are entered per Begin; deeper or further
// entries open an empty level (reported, never read).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "PDF/ContentResources.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/Font.h"
#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

// The resources a page's content reads: its own or the nearest inherited
// ones, null when none can be read.
SDF::Obj* FindPageResources(SDF::Obj* page);
// The structure parent tree entry of a page or stream, null when none.
SDF::Obj* FindStructParentTreeOf(SDF::SDFDoc* doc, SDF::Obj* content);
// Installs the DefaultRGB, DefaultCMYK and DefaultGray spaces that the
// resources define into a fresh level's element.
void ApplyDefaultColorSpacesTo(ElementBuilderImpl& element, const ContentResources& resources);
// The state a pattern defined at nesting level `defining` (1 .. depth - 1)
// starts from: the graphics state of the level it inherits from along the
// parent links, or only the base matrix of a soft mask met on the way; a
// transparency-group form hands on its matrix without opacity or soft mask.
// `state` is left as it is when no level qualifies.
void InheritPatternState(Int32 defining, Int32 depth, const std::function<ElementBuilderImpl&(Int32)>& level,
                         GStateImpl& state);

class NestedContentReader : public IPDFElementReader {
 public:
  static constexpr Int32 kMaxDepth = 100;
  static constexpr UInt32 kMaxNestedEntries = 20000;

  ~NestedContentReader() override;

  Element* Next() override;
  Element* Current() override;
  void FormBegin() override;
  void SoftMaskBegin(bool ignore_transform) override;
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override;
  void Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) override;
  void FormBeginAsGroup() override;
  bool End() override;
  bool IsFormEmpty() override;
  Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override;
  GState* CurrentGState() override { return mp_element ? mp_element->GetGState() : nullptr; }

  Int32 ChangesBegin() override;
  Int32 ChangesNext(Int32 attr) override;
  bool IsChanged(Int32 attr) override;
  void ClearChangeList() override;
  UInt32 GetOperatorCount() override { return m_operator_count; }
  SDF::Obj* GetCurrentResources() override { return m_resources.Innermost(); }

  // The nesting level of the pattern defined by the resource entry `index`
  // of the resource stack (innermost last); -1 when it names none.
  Int32 ConvertResourceId2DisplistId(Int32 index);
  Int32 GetDepth() const noexcept { return m_depth; }
  // Whether text runs are measured (the position of every character and
  // where the run ends; the default). A reader that only looks at what
  // text paints with, never where, may leave it off: the runs then carry
  // no positions, and the fonts are not asked for widths.
  void SetTextMeasures(bool on) noexcept { m_measure_text = on; }

 protected:
  // What a nested entry opens; the reader's hooks may act on the kind.
  enum class NestedKind { e_form, e_soft_mask, e_pattern, e_shading_pattern, e_type3 };

  explicit NestedContentReader(const char* source_name);

  // Advances the innermost level's source until an element may be ready;
  // false when it has nothing more.
  virtual bool Advance() = 0;
  // Before a nested entry is decided: the reader's operands are settled.
  virtual void OnEnterNested() {}
  // Prepares the source of nested `content` for the level about to be
  // pushed; false when there is none (the level then reads as absent).
  virtual bool OpenNested(SDF::Obj* content, NestedKind kind) = 0;
  // Hands the prepared source to the innermost level, just pushed.
  virtual void AttachNested() = 0;
  // Gives a level just pushed by PushEmptyLevel a source without content.
  virtual void AttachEmpty() {}
  // Level slot `at` was opened or closed (the reader resets its own data).
  virtual void LevelPushed(size_t at) { (void)at; }
  virtual void LevelPopped(size_t at) { (void)at; }
  // End on a level with a current element: its source is done with; false
  // keeps the level's element and resources (it had no source).
  virtual bool CloseInnermostSource() { return true; }
  // End closed the outermost level.
  virtual void OutermostClosed() {}

  void PushLevel(const GStateImpl* gs, SDF::Obj* parent_tree, SDF::Obj* content);
  void PushEmptyLevel(const GStateImpl* gs);
  void PopLevel();
  bool NestingAllowed();
  // The recursion guard: whether `obj` is the content of an open level.
  bool IsOpenLevel(SDF::Obj* obj) const;
  ElementBuilderImpl& LevelElement(Int32 level) const { return *m_levels[static_cast<size_t>(level)].element; }
  // The reader's handle of the font (an empty one for null), kept until
  // another document is read.
  const Font& MakeFont(SDF::Obj* font_dict);
  // Sets the document read; a new one drops the fonts of the old.
  void SetReaderDoc(SDF::SDFDoc* doc);
  // Empties the level stack and the resources.
  void ResetLevels();

  void OCPush(SDF::Obj* membership);
  void OCPop();
  bool OCVisible();
  void OCReset();

  struct OCEntry {
    bool has_membership;
    bool visible;
  };
  // The optional-content state of the open levels: the context and the
  // entries of the marked content and XObjects met. A stream begun over
  // open levels takes it and gives it back when it ends.
  struct OCState {
    IOCContext* oc = nullptr;
    std::vector<OCEntry> stack;
    bool visible = true;
    bool in_effect = false;
  };
  OCState OCSave() const { return {mp_oc, m_oc_stack, m_oc_visible, m_oc_in_effect}; }
  void OCRestore(OCState state);

  struct Level {
    std::unique_ptr<ElementBuilderImpl> element;
    // The level's content object, what the recursion guards look for; null
    // for a level opened empty.
    SDF::Obj* content = nullptr;
  };

  // The first m_depth levels are open; a level past them is closed and
  // keeps its element for the next level at that depth, so a walk
  // allocates elements only for levels deeper than any seen before.
  std::vector<Level> m_levels;
  Int32 m_depth = 0;
  UInt32 m_nested_entries = 0;
  UInt32 m_operator_count = 0;
  bool m_content_end = true;
  bool m_measure_text = true;
  ContentResources m_resources;
  SDF::SDFDoc* mp_sdfdoc = nullptr;
  ElementBuilderImpl* mp_element = nullptr;
  IOCContext* mp_oc = nullptr;

 private:
  const char* mp_source_name;
  std::vector<OCEntry> m_oc_stack;
  bool m_oc_visible = true;
  bool m_oc_in_effect = false;
  std::map<SDF::Obj*, Font> m_font_cache;
};

}  // namespace PDF
}  // namespace zel
