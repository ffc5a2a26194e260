// The reader's life: Begin, the parse loop, Next, End, the container hook,
// the structure parent tree and the optional-content stack.
#include "PDF/ElementReaderImpl.h"

#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Indirect.h"
#include "SDF/MatrixReader.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Page-tree ancestors searched for inherited Resources.
constexpr Int32 kMaxPageTreeDepth = 64;
// Nodes of a number tree visited per lookup.

// A /Resources entry whose object cannot be loaded counts as absent, so the
// page keeps its content and what the tree above it provides.
SDF::Obj* ReadableResources(SDF::Obj* node) {
  try {
    return node->FindObj("Resources");
  } catch (const Common::Exception& e) {
    const std::string text = std::string("Unreadable page resources are ignored: ") + e.GetMessage();
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "InheritedResources", text.c_str());
    return nullptr;
  }
}

SDF::Obj* InheritedResources(SDF::Obj* page) {
  std::set<SDF::Obj*> seen;
  for (Int32 i = 0; page && i < kMaxPageTreeDepth && seen.insert(page).second; ++i) {
    if (!page->IsDict()) return nullptr;
    SDF::Obj* r = ReadableResources(page);
    if (r && r->IsDict()) return r;
    page = page->FindObj("Parent");
  }
  return nullptr;
}

}  // namespace

SDF::Obj* FindPageResources(SDF::Obj* page) { return InheritedResources(page); }

ElementReaderImpl::ElementReaderImpl() : NestedContentReader("PDF/ElementReaderImpl"), SDF::Parser(nullptr) {
  SetOperandLimits(kMaxOperandStringBytes, kMaxOperandArrayItems);
  SetInlineContainers(true);
}

ElementReaderImpl::~ElementReaderImpl() {
  SetInput(nullptr);
  m_operand_stack.Clear();
}

SDF::Obj* ElementReaderImpl::NewNull() { return SDF::Null::Create(); }

void ElementReaderImpl::Record(SDF::Finding finding, SDF::LevelWindow levels) {
  if (mp_sdfdoc) mp_sdfdoc->RecordFinding(finding, levels);
}

void ElementReaderImpl::Reset() {
  SetInput(nullptr);
  ResetLevels();
  for (Filters::Filter::Ptr& source : m_sources) source.reset();
  m_closed_source.reset();
  m_pending_source.reset();
  m_next_part = m_part_count = 0;
  m_operand_stack.Clear();
  ClearToken();
}

void ElementReaderImpl::InstallDoc(SDF::SDFDoc* doc) {
  SetReaderDoc(doc);
  SetDocument(doc);
}

void ElementReaderImpl::Begin(SDF::Obj* page, IOCContext* oc) {
  SDF::UnreadableAsNullScope unreadable_as_null;
  SDF::SDFDoc* doc = page && !page->IsFree() && page->IsDict() ? page->GetDoc() : nullptr;
  if (!doc) throw Common::Exception("doc", __LINE__, "PDF/ElementReaderImpl", "Begin", "The page is not valid");
  Reset();
  InstallDoc(doc);
  mp_oc = oc;
  OCReset();
  m_content_end = false;
  mp_contents = page->FindObj("Contents");
  if (!mp_contents) {
    m_content_end = true;
    return;
  }
  if (mp_contents->IsStream()) {
    // Content that cannot be decoded leaves the page empty, as a page
    // without content is.
    if (!TryOpenStream(mp_contents)) {
      m_content_end = true;
      return;
    }
  } else if (mp_contents->IsArray()) {
    m_part_count = static_cast<Int32>(mp_contents->Size());
    if (!OpenNextPart()) {
      m_content_end = true;
      return;
    }
  } else {
    throw Common::Exception("mp_contents->IsArray() == true", __LINE__, "PDF/ElementReaderImpl", "Begin",
                            "Bad page");
  }
  m_resources.Push(InheritedResources(page));
  m_resources.ContentStack().push_back(page);
  PushLevel(nullptr, FindStructParentTree(page), page);
  m_operator_count = 0;
}

void ElementReaderImpl::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  Reset();
  SDF::SDFDoc* doc = stream ? stream->GetDoc() : nullptr;
  InstallDoc(doc);
  mp_oc = oc;
  OCReset();
  m_content_end = false;
  mp_contents = stream;
  if (!stream || !stream->IsStream()) OpenStream(stream);  // fails: nothing to read
  // A stream whose filters cannot be set up reads as empty, as page
  // content does.
  if (!TryOpenStream(stream)) PushSource(EmptyData());
  bool pushed = false;
  if (resources) {
    m_resources.Push(resources);
    pushed = true;
  }
  SDF::Obj* own = stream->FindObj(SDF::Name(SDF::kNameResources));
  if (own && own != resources && !(resources && own->IsEqual(resources))) {
    m_resources.Push(own);
    pushed = true;
  }
  if (!pushed) m_resources.Push(nullptr);
  m_resources.ContentStack().push_back(stream);
  PushLevel(nullptr, FindStructParentTree(stream), stream);
  if (!ignore_matrix) {
    Matrix2D mtx;
    if (SDF::ReadMatrix(stream->FindObj(SDF::Name(SDF::kNameMatrix)), mtx)) mp_element->m_base_matrix = mp_element->m_base_matrix * mtx;
  }
  if (mp_oc) {
    if (!mp_element) throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "Begin", "Bad stream");
    mp_element->m_visible = OCVisible();
  }
}

void ElementReaderImpl::OpenStream(SDF::Obj* stream) {
  if (!stream || !stream->IsStream())
    throw Common::Exception("stream", __LINE__, "PDF/ElementReaderImpl", "OpenStream", "Bad stream");
  Filters::Filter::Ptr f = SDF::OpenContentStream(stream);
  if (!f) throw Common::Exception("f", __LINE__, "PDF/ElementReaderImpl", "OpenStream", "Bad stream");
  PushSource(std::move(f));
}

void ElementReaderImpl::PushSource(Filters::Filter::Ptr data) {
  const size_t at = m_depth > 0 ? static_cast<size_t>(m_depth - 1) : 0;
  if (m_sources.size() <= at) m_sources.resize(at + 1);
  SetInput(data.get());
  m_sources[at] = std::move(data);
}

// The open data, innermost first: the levels' own, then that of a closed
// outermost level.
void ElementReaderImpl::PopSource() {
  SetInput(nullptr);
  bool popped = false;
  for (size_t i = m_sources.size(); i-- > 0 && !popped;)
    if (m_sources[i]) {
      m_sources[i].reset();
      popped = true;
    }
  if (!popped) m_closed_source.reset();
  SetInput(InnermostSource());
}

UInt32 ElementReaderImpl::OpenSourceCount() const {
  UInt32 n = m_closed_source ? 1 : 0;
  for (const Filters::Filter::Ptr& source : m_sources) n += source ? 1 : 0;
  return n;
}

Filters::Filter* ElementReaderImpl::InnermostSource() const {
  for (size_t i = m_sources.size(); i-- > 0;)
    if (m_sources[i]) return m_sources[i].get();
  return m_closed_source.get();
}

bool ElementReaderImpl::TryOpenStream(SDF::Obj* stream) {
  try {
    OpenStream(stream);
    return true;
  } catch (const Common::Exception& e) {
    ReportErrorAndSkip(e.GetMessage());
    return false;
  }
}

bool ElementReaderImpl::OpenNextPart() {
  while (m_next_part < m_part_count) {
    SDF::Obj* part = mp_contents->GetAt(static_cast<UInt32>(m_next_part++));
    if (!part || !part->IsStream()) {
      Record(SDF::Finding::e_reported_content, SDF::kCheckedLevels);
      continue;
    }
    if (OpenSourceCount() > 0) PopSource();
    // A part whose data cannot be decoded (a filter set up from bad
    // parameters) is reported and passed over like a part that is no
    // stream: the other parts of the page are still read.
    if (!TryOpenStream(part)) continue;
    return true;
  }
  return false;
}

SDF::Obj* FindStructParentTreeOf(SDF::SDFDoc* doc, SDF::Obj* content) {
  try {
    if (!content || !doc) return nullptr;
    // The content's own key first: most content has none, and a document
    // without a catalog (a scratch document) answers GetRoot by throwing.
    SDF::Obj* key = content->FindObj(SDF::Name(SDF::kNameStructParents));
    if (!key || !key->IsNumber()) key = content->FindObj(SDF::Name(SDF::kNameStructParent));
    if (!key || !key->IsNumber()) return nullptr;
    SDF::Obj* root = doc->GetRoot();
    SDF::Obj* str = root && root->IsDict() ? root->FindObj("StructTreeRoot") : nullptr;
    SDF::Obj* tree = str && str->IsDict() ? str->FindObj("ParentTree") : nullptr;
    if (!tree || !tree->IsDict()) return nullptr;
    // Keys of the parent tree are integers.
    Int32 k = 0;
    if (!SDF::TryToInt32(key->GetNumber(), k) || static_cast<double>(k) != key->GetNumber()) return nullptr;
    const SDF::NNTreeIterator found(tree, k);
    if (found == SDF::NNTreeIterator()) return nullptr;
    SDF::Obj* v = found.Value();
    return v && (v->IsArray() || v->IsDict() || v->IsStream()) ? v : nullptr;
  } catch (const Common::Exception&) {
    return nullptr;
  }
}

SDF::Obj* ElementReaderImpl::FindStructParentTree(SDF::Obj* content) { return FindStructParentTreeOf(mp_sdfdoc, content); }

Filters::Filter::Ptr ElementReaderImpl::EmptyData() {
  auto empty = std::make_unique<Filters::MemoryFilter>(0, false);
  empty->SwitchToInput();
  return empty;
}

// A nested level's data has gone by now. The outermost level's stays open
// below whatever is entered before the next Begin.
void ElementReaderImpl::LevelPopped(size_t at) {
  if (at >= m_sources.size()) return;
  if (at == 0 && m_sources[0]) m_closed_source = std::move(m_sources[0]);
  m_sources[at].reset();
}

bool ElementReaderImpl::CloseInnermostSource() {
  const UInt32 sources = OpenSourceCount();
  if (sources == 0) return false;
  // The outermost data stays open; a nested level's goes.
  if (sources > 1) PopSource();
  else SetInput(InnermostSource());
  return true;
}

const char* ElementReaderImpl::LexOperator() {
  if (!m_skip_failed_operators) return LexUpToKeyword();
  try {
    LexUpToKeyword();
  } catch (const Common::Exception&) {
    ++m_skipped_failures;
    // Content that cannot be lexed (a string that runs to the end of the
    // data, say) gives no position to go on from: that stream ends here.
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "LexOperator", "Unreadable content ends the stream");
    return "";
  }
  return Token();
}

bool ElementReaderImpl::DispatchOrSkip(const char* token) {
  if (!m_skip_failed_operators) return OprDispatch(token);
  try {
    return OprDispatch(token);
  } catch (const Common::Exception&) {
    ++m_skipped_failures;
    // Every operator has consumed its keyword, so skipping it moves on.
    return ReportErrorAndSkip(token);
  }
}

bool ElementReaderImpl::ParseNext() {
  if (m_content_end) return false;
  m_operand_stack.Clear();
  m_max_nesting = 0;
  ResetOperandBudget();
  for (;;) {
    const char* tok = LexOperator();
    if (tok[0] == '\0') {
      if (m_content_end) return false;
      const UInt32 sources = OpenSourceCount();
      if (sources >= 2) {
        // A nested level's data has ended: it yields nothing more until End.
        if (mp_element) {
          PopSource();
          m_resources.Pop();
          mp_element = nullptr;
        }
        return false;
      }
      if (sources == 1 && m_part_count > 0 && OpenNextPart()) continue;
      m_content_end = true;
      return false;
    }
    if (m_content_end) return false;
    if (!DispatchOrSkip(tok)) return true;
    m_operand_stack.Clear();
    m_max_nesting = 0;
    ResetOperandBudget();
  }
}

bool ElementReaderImpl::ContainerOperator(const char* token) {
  if (token[0] == '\0') {
    if (m_part_count > 0 && OpenSourceCount() == 1 && OpenNextPart()) {
      if (!m_content_end) return true;
    } else {
      m_content_end = true;
    }
    throw Common::Exception("m_content_end == false", __LINE__, "PDF/ElementReaderImpl", "ContainerOperator",
                            "Illegal content stream end");
  }
  Record(SDF::Finding::e_reported_content, SDF::kCheckedLevels);
  try {
    if (!std::strcmp(token, "TJ")) {
      // An array wrapped in an unclosed array: its items become the items
      // of the outer one, which is then closed and shown.
      if (m_operand_stack.size() == 1) {
        SDF::Obj* inner = m_operand_stack.GetObjAt(0);
        if (inner && inner->IsArray()) {
          SDF::ObjPtr arr(m_operand_stack.PopObj());
          for (UInt32 i = 0; i < arr->Size(); ++i) {
            SDF::Obj* item = arr->GetAt(i);
            m_operand_stack.PushObj(item ? item->Clone() : SDF::Null::Create());
          }
          Record(SDF::Finding::e_repaired, SDF::kCheckedLevels);
        }
      }
      return false;
    }
    static const char* const kShown[] = {"Tj", "BDC", "BMC", "DP", "MP", "'", "\""};
    for (const char* k : kShown)
      if (!std::strcmp(token, k)) return false;
    if (OprDispatch(token)) return true;
    m_operand_stack.Clear();
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace PDF
}  // namespace zel
