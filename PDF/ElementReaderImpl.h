// The content-stream interpreter: reads operators with the object lexer,
// keeps one built element per nesting level (page, forms, patterns,
// soft-mask groups, Type 3 glyphs) and hands out an element whenever an
// operator completes one.
//
// Nested content is bounded: at most kMaxDepth levels are open at once and
// at most kMaxNestedEntries levels are entered per Begin; deeper or further
// entries open an empty level (reported, never read), so a content that
// draws itself, directly or through others, or fans out exponentially,
// cannot hang the reader.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Filters/Filter.h"
#include "PDF/ContentResources.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/IElementReader.h"
#include "SDF/Conformance.h"
#include "SDF/Parser.h"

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

class ElementReaderImpl : public IPDFElementReader, public SDF::Parser {
 public:
  static constexpr Int32 kMaxDepth = 100;
  static constexpr UInt32 kMaxNestedEntries = 20000;
  // What the operands of one operator may hold; the rest of a longer string
  // or array is read past and dropped, with a report, and the page goes on.
  // Every string byte shown becomes a glyph with a 16-byte position, and a
  // page's whole text is some tens of KB: 1 MiB keeps a run's positions
  // within 16 MiB.
  static constexpr UInt32 kMaxOperandStringBytes = 1u << 20;
  // The TJ array of a densely kerned line has some hundred items, a page's
  // a few thousand; each item kept costs an object of some 50 bytes, so 2^17
  // items keep an operator's arrays within about 8 MiB.
  static constexpr UInt32 kMaxOperandArrayItems = 1u << 17;

  ElementReaderImpl();
  ~ElementReaderImpl() override;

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

  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;
  Int32 ChangesBegin() override;
  Int32 ChangesNext(Int32 attr) override;
  bool IsChanged(Int32 attr) override;
  void ClearChangeList() override;
  UInt32 GetOperatorCount() override { return m_operator_count; }
  SDF::Obj* GetCurrentResources() override { return m_resources.Innermost(); }

  // Off by default: an operator that fails (an operand of the wrong type
  // above all) leaves Next with its exception. On: the operator is reported
  // and skipped like one with too few operands, and reading goes on, so
  // that one damaged operator does not cost a client the rest of the
  // content; content that cannot be lexed ends its stream.
  void SetSkipFailedOperators(bool skip) noexcept { m_skip_failed_operators = skip; }
  bool GetSkipFailedOperators() const noexcept { return m_skip_failed_operators; }

  // Reads a glyph procedure in glyph space; answers the new level's state.
  GState* Type3FontBegin_4SVG(SDF::Obj* glyph_stream, SDF::Obj* font_dict, SDF::Obj* fallback_resources);
  // Adds a dictionary searched before the others (ignored when null).
  void PushResources(SDF::Obj* resources) {
    if (resources) m_resources.Push(resources);
  }
  Int32 ConvertResourceId2DisplistId(Int32 index);
  Int32 GetDepth() const noexcept { return m_depth; }

  // Parser hooks.
  bool ContainerOperator(const char* token) override;
  // Damaged content loses only the damaged bytes: a stray ')' (a string
  // closed twice, a damaged byte) is dropped and reading goes on; a string
  // cut off by the end of the data ends there, and the operator it belonged
  // to never comes. Both are reported.
  bool StepOverLexFault(const char* message) override { return ReportErrorAndSkip(message); }
  void OnOperandCut(const char* message) override { ReportErrorAndSkip(message); }
  SDF::Obj* NewNull() override;

  // Runs one operator; true means go on reading.
  bool OprDispatch(const char* op);

 private:
  struct OCEntry {
    bool has_membership;
    bool visible;
  };

  void Reset();
  void InstallDoc(SDF::SDFDoc* doc);
  void OpenStream(SDF::Obj* stream);
  // OpenStream for page content: a failure is reported and answers false.
  bool TryOpenStream(SDF::Obj* stream);
  bool OpenNextPart();
  void PushLevel(const GStateImpl* gs, SDF::Obj* parent_tree, SDF::Obj* content);
  // Closes the innermost level: its content leaves the recursion guard and
  // its element waits for the next level at that depth.
  void PopLevel();
  // A level that yields nothing (refused nesting); End closes it.
  void PushEmptyLevel(const GStateImpl* gs);
  static Filters::Filter::Ptr EmptyData();
  // Makes `data` the parser's input: the data of the innermost level, or,
  // before Begin has pushed the first level, of the level to come.
  void PushSource(Filters::Filter::Ptr data);
  // Drops the data of the innermost level that has any; the parser goes on
  // with the data of the level around it.
  void PopSource();
  UInt32 OpenSourceCount() const;
  Filters::Filter* InnermostSource() const;
  bool NestingAllowed();
  // The decoded data of nested content; empty data (reported) when it is
  // no stream or its filters cannot be set up.
  Filters::Filter::Ptr OpenNestedData(SDF::Obj* content);
  void ApplyDefaultColorSpaces();
  bool ParseNext();
  // OprDispatch, or with skipping on, its failure reported and skipped.
  bool DispatchOrSkip(const char* token);
  // Lexes the operands up to the next operator and answers its keyword, ""
  // at the end of the stream; with skipping on, also when lexing fails.
  const char* LexOperator();
  SDF::Obj* FindStructParentTree(SDF::Obj* content);
  // The recursion guard: whether `obj` is the content of an open level.
  bool IsOpenLevel(SDF::Obj* obj) const;
  ElementBuilderImpl& LevelElement(Int32 level) const { return *m_levels[static_cast<size_t>(level)].element; }
  // The reader's handle of the font (an empty one for null), kept until
  // another document is read.
  const Font& MakeFont(SDF::Obj* font_dict);

  // Operand access.
  UInt32 Count() { return m_operand_stack.size(); }
  double NumAt(UInt32 i);
  bool ReportErrorAndSkip(const char* text);
  void Record(SDF::Finding finding, SDF::LevelWindow levels);

  // Operator groups: the named steps of OprDispatch.
  UInt32 Base(UInt32 k);
  bool Unrecognised(const char* op);
  bool StateParameter(char op);
  bool SetDash();
  bool SetRenderingIntent(const char* op);
  bool ConcatMatrix();
  bool SetComponents(bool stroke);
  bool PathSegment(const char* op);
  bool LineTo();
  bool Clip(bool nonzero);
  bool TextOperator(const char* op);
  bool NextLineAndShow(bool with_spacing);
  void TakeTextOperand(bool as_array);
  void AddTextItem(const SDF::OperandStack::Entry& item);
  bool Type3Metrics(bool with_box);
  bool MarkedContentTag(Element::Type kind, const char* op);
  bool EndMarkedContent();
  bool CompatibilitySection(bool begin);
  bool IgnorePostScript();
  bool DoColor(const char* op, bool stroke);
  bool DoColorSpace(bool stroke, const char* op);
  bool DoSCN(bool stroke, const char* op);
  bool DoDo();
  bool DoGS();
  bool DoSh();
  bool DoTf();
  bool DoMarkedContent(const char* op);
  bool InlineImage();
  struct InlineImageParams;
  void ReadInlineImageParams(InlineImageParams& p);
  void WorkOutInlineImageColour(InlineImageParams& p);
  Filters::Filter::Ptr OpenInlineImageDecoders(const InlineImageParams& p, Filters::Filter* source);
  std::vector<Byte> ReadInlineImageData(Filters::Filter* chain, UInt64 size);
  void SkipInlineImageEnd();

  // Optional content.
  void OCPush(SDF::Obj* membership);
  void OCPop();
  bool OCVisible();
  void OCReset();

  // One nesting level: the page or stream of Begin, then each form,
  // pattern, soft-mask group or glyph procedure entered. The first m_depth
  // records are open; a record past them is closed and keeps its element
  // for the next level at that depth, so a walk allocates elements only for
  // levels deeper than any seen before.
  struct Level {
    std::unique_ptr<ElementBuilderImpl> element;
    // The level's content object, what the recursion guards look for; null
    // for a level opened empty.
    SDF::Obj* content = nullptr;
    // The decoded data being read; null when the level has none or its data
    // ended.
    Filters::Filter::Ptr source;
  };

  std::vector<Level> m_levels;
  // The data of the outermost level after its End, open until the next
  // Begin: a level entered after that reads as nested content.
  Filters::Filter::Ptr m_closed_source;
  Int32 m_depth = 0;
  UInt32 m_operator_count = 0;
  ContentResources m_resources;
  SDF::SDFDoc* mp_sdfdoc = nullptr;
  SDF::Obj* mp_contents = nullptr;
  Int32 m_next_part = 0;
  Int32 m_part_count = 0;
  bool m_content_end = true;
  bool m_skip_failed_operators = false;
  IOCContext* mp_oc = nullptr;
  std::vector<OCEntry> m_oc_stack;
  bool m_oc_visible = true;
  bool m_oc_in_effect = false;
  ElementBuilderImpl* mp_element = nullptr;
  UInt32 m_nested_entries = 0;
  std::map<SDF::Obj*, Font> m_font_cache;
};

}  // namespace PDF
}  // namespace zel
