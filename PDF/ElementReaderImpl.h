// The content-stream interpreter: reads operators with the object lexer,
// keeps one built element per nesting level (page, forms, patterns,
// soft-mask groups, Type 3 glyphs) and hands out an element whenever an
// operator completes one.
//
// Nesting (levels, bounds, optional content) is NestedContentReader's; this
// reader adds the byte sources of its levels and the operator dispatch.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Filters/Filter.h"
#include "PDF/NestedContentReader.h"
#include "SDF/Conformance.h"
#include "SDF/Parser.h"

namespace zel {
namespace PDF {

class ElementReaderImpl : public NestedContentReader, public SDF::Parser {
 public:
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

  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;

  // Off by default: an operator that fails (an operand of the wrong type
  // above all) leaves Next with its exception. On: the operator is reported
  // and skipped like one with too few operands, and reading goes on, so
  // that one damaged operator does not cost a client the rest of the
  // content; content that cannot be lexed ends its stream.
  void SetSkipFailedOperators(bool skip) noexcept { m_skip_failed_operators = skip; }
  bool GetSkipFailedOperators() const noexcept { return m_skip_failed_operators; }
  // Operators and streams given up on so far because they failed.
  UInt64 SkippedFailures() const noexcept { return m_skipped_failures; }

  // Reads a glyph procedure in glyph space; answers the new level's state.
  GState* Type3FontBegin_4SVG(SDF::Obj* glyph_stream, SDF::Obj* font_dict, SDF::Obj* fallback_resources);
  // Adds a dictionary searched before the others (ignored when null).
  void PushResources(SDF::Obj* resources) {
    if (resources) m_resources.Push(resources);
  }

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

 protected:
  bool Advance() override { return ParseNext(); }
  void OnEnterNested() override { m_stream.Commit(); }
  bool OpenNested(SDF::Obj* content, NestedKind kind) override;
  void AttachNested() override { PushSource(std::move(m_pending_source)); }
  void AttachEmpty() override { PushSource(EmptyData()); }
  void LevelPopped(size_t at) override;
  bool CloseInnermostSource() override;

 private:
  void Reset();
  void InstallDoc(SDF::SDFDoc* doc);
  void OpenStream(SDF::Obj* stream);
  // OpenStream for page content: a failure is reported and answers false.
  bool TryOpenStream(SDF::Obj* stream);
  bool OpenNextPart();
  static Filters::Filter::Ptr EmptyData();
  // Makes `data` the parser's input: the data of the innermost level, or,
  // before Begin has pushed the first level, of the level to come.
  void PushSource(Filters::Filter::Ptr data);
  // Drops the data of the innermost level that has any; the parser goes on
  // with the data of the level around it.
  void PopSource();
  UInt32 OpenSourceCount() const;
  Filters::Filter* InnermostSource() const;
  // The decoded data of nested content; empty data (reported) when it is
  // no stream or its filters cannot be set up.
  Filters::Filter::Ptr OpenNestedData(SDF::Obj* content);
  bool ParseNext();
  // OprDispatch, or with skipping on, its failure reported and skipped.
  bool DispatchOrSkip(const char* token);
  // Lexes the operands up to the next operator and answers its keyword, ""
  // at the end of the stream; with skipping on, also when lexing fails.
  const char* LexOperator();
  SDF::Obj* FindStructParentTree(SDF::Obj* content);

  // Operand access.
  UInt32 Count() { return m_operand_stack.size(); }
  // The number operand i: inline numbers here, others by NumAtObject.
  double NumAt(UInt32 i) {
    if (i < m_operand_stack.size()) {
      const SDF::OperandStack::Entry& e = m_operand_stack.EntryAt(i);
      if (e.m_type == SDF::OperandStack::eNumber) return e.num;
    }
    return NumAtObject(i);
  }
  double NumAtObject(UInt32 i);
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

  // The decoded data of each level (index as the levels'); null when the
  // level has none or its data ended.
  std::vector<Filters::Filter::Ptr> m_sources;
  // The data of the outermost level after its End, open until the next
  // Begin: a level entered after that reads as nested content.
  Filters::Filter::Ptr m_closed_source;
  // A nested level's data between OpenNested and AttachNested.
  Filters::Filter::Ptr m_pending_source;
  SDF::Obj* mp_contents = nullptr;
  Int32 m_next_part = 0;
  Int32 m_part_count = 0;
  bool m_skip_failed_operators = false;
  UInt64 m_skipped_failures = 0;
};

}  // namespace PDF
}  // namespace zel
