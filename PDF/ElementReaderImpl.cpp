// The reader's life: Begin, the parse loop, Next, End, the container hook,
// the structure parent tree and the optional-content stack.
#include "PDF/ElementReaderImpl.h"

#include <cstring>
#include <set>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "SDF/DecodeBudget.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

// Page-tree ancestors searched for inherited Resources.
constexpr Int32 kMaxPageTreeDepth = 64;
// Nodes of a number tree visited per lookup.
constexpr Int32 kMaxNumberTreeNodes = 4096;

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

SDF::Obj* NumberTreeLookup(SDF::Obj* node, double key) {
  std::set<SDF::Obj*> seen;
  Int32 budget = kMaxNumberTreeNodes;
  while (node && node->IsDict() && budget-- > 0 && seen.insert(node).second) {
    if (SDF::Obj* nums = node->FindObj("Nums"); nums && nums->IsArray()) {
      for (UInt32 i = 0; i + 1 < nums->Size(); i += 2) {
        SDF::Obj* k = nums->GetAt(i);
        if (k && k->IsNumber() && k->GetNumber() == key) return nums->GetAt(i + 1);
      }
      return nullptr;
    }
    SDF::Obj* kids = node->FindObj("Kids");
    if (!kids || !kids->IsArray()) return nullptr;
    SDF::Obj* next = nullptr;
    for (UInt32 i = 0; i < kids->Size() && !next; ++i) {
      SDF::Obj* kid = kids->GetAt(i);
      SDF::Obj* lim = kid && kid->IsDict() ? kid->FindObj("Limits") : nullptr;
      if (!lim || !lim->IsArray() || lim->Size() < 2) {
        // A kid without limits: search it when it is the only one.
        if (kids->Size() == 1) next = kid;
        continue;
      }
      SDF::Obj* lo = lim->GetAt(0);
      SDF::Obj* hi = lim->GetAt(1);
      if (lo && hi && lo->IsNumber() && hi->IsNumber() && key >= lo->GetNumber() && key <= hi->GetNumber())
        next = kid;
    }
    node = next;
  }
  return nullptr;
}

}  // namespace

SDF::Obj* FindPageResources(SDF::Obj* page) { return InheritedResources(page); }

ElementReaderImpl::ElementReaderImpl() : SDF::Parser(nullptr) {
  m_levels.reserve(3);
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
  for (Level& level : m_levels) {
    level.source.reset();
    level.content = nullptr;
  }
  m_closed_source.reset();
  m_content_end = true;
  m_next_part = m_part_count = 0;
  m_resources.Clear();
  m_resources.ContentStack().clear();
  mp_element = nullptr;
  m_depth = 0;
  m_nested_entries = 0;
  m_operand_stack.Clear();
  ClearToken();
}

void ElementReaderImpl::InstallDoc(SDF::SDFDoc* doc) {
  if (doc != mp_sdfdoc) m_font_cache.clear();
  mp_sdfdoc = doc;
  SetDocument(doc);
  m_resources.SetDoc(doc);
}

void ElementReaderImpl::OCReset() {
  m_oc_stack.clear();
  m_oc_in_effect = false;
  m_oc_visible = mp_oc ? mp_oc->GetBaseVisibility() : true;
}

void ElementReaderImpl::Begin(SDF::Obj* page, IOCContext* oc) {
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
  SDF::Obj* own = stream->FindObj("Resources");
  if (own && own != resources && !(resources && own->IsEqual(resources))) {
    m_resources.Push(own);
    pushed = true;
  }
  if (!pushed) m_resources.Push(nullptr);
  m_resources.ContentStack().push_back(stream);
  PushLevel(nullptr, FindStructParentTree(stream), stream);
  if (!ignore_matrix) {
    Matrix2D mtx;
    if (SDF::ReadMatrix(stream->FindObj("Matrix"), mtx)) mp_element->m_base_matrix = mp_element->m_base_matrix * mtx;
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
  if (m_levels.size() <= at) m_levels.resize(at + 1);
  SetInput(data.get());
  m_levels[at].source = std::move(data);
}

// The open data, innermost first: the levels' own, then that of a closed
// outermost level.
void ElementReaderImpl::PopSource() {
  SetInput(nullptr);
  bool popped = false;
  for (size_t i = m_levels.size(); i-- > 0 && !popped;)
    if (m_levels[i].source) {
      m_levels[i].source.reset();
      popped = true;
    }
  if (!popped) m_closed_source.reset();
  SetInput(InnermostSource());
}

UInt32 ElementReaderImpl::OpenSourceCount() const {
  UInt32 n = m_closed_source ? 1 : 0;
  for (const Level& level : m_levels) n += level.source ? 1 : 0;
  return n;
}

Filters::Filter* ElementReaderImpl::InnermostSource() const {
  for (size_t i = m_levels.size(); i-- > 0;)
    if (m_levels[i].source) return m_levels[i].source.get();
  return m_closed_source.get();
}

bool ElementReaderImpl::IsOpenLevel(SDF::Obj* obj) const {
  if (!obj) return false;
  for (Int32 i = 0; i < m_depth; ++i)
    if (m_levels[static_cast<size_t>(i)].content == obj) return true;
  return false;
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
    SDF::Obj* root = doc->GetRoot();
    SDF::Obj* str = root && root->IsDict() ? root->FindObj("StructTreeRoot") : nullptr;
    SDF::Obj* tree = str && str->IsDict() ? str->FindObj("ParentTree") : nullptr;
    if (!tree || !tree->IsDict()) return nullptr;
    SDF::Obj* key = content->FindObj("StructParents");
    if (!key || !key->IsNumber()) key = content->FindObj("StructParent");
    if (!key || !key->IsNumber()) return nullptr;
    SDF::Obj* v = NumberTreeLookup(tree, key->GetNumber());
    return v && (v->IsArray() || v->IsDict() || v->IsStream()) ? v : nullptr;
  } catch (const Common::Exception&) {
    return nullptr;
  }
}

SDF::Obj* ElementReaderImpl::FindStructParentTree(SDF::Obj* content) { return FindStructParentTreeOf(mp_sdfdoc, content); }

void ElementReaderImpl::PushLevel(const GStateImpl* gs, SDF::Obj* parent_tree, SDF::Obj* content) {
  const size_t at = static_cast<size_t>(m_depth);
  if (m_levels.size() <= at) m_levels.resize(at + 1);
  Level& level = m_levels[at];
  if (!level.element) level.element = std::make_unique<ElementBuilderImpl>();
  ElementBuilderImpl* elem = level.element.get();
  // Copy the state first: it may live in the element being reused.
  GStateImpl copy = gs ? *gs : GStateImpl();
  level.content = content;
  ++m_depth;
  elem->Reset(&copy);
  elem->m_base_matrix = Matrix2D();
  elem->m_nesting_kind = NestingKind::e_plain;
  elem->m_parent_level = -1;
  elem->mp_parent_tree = parent_tree;
  mp_element = elem;
  ApplyDefaultColorSpaces();
}

Filters::Filter::Ptr ElementReaderImpl::EmptyData() {
  auto empty = std::make_unique<Filters::MemoryFilter>(0, false);
  empty->SwitchToInput();
  return empty;
}

// A level over no data: to its caller it is an entered content like any
// other (its element and state may be asked for) that ends at once.
void ElementReaderImpl::PushEmptyLevel(const GStateImpl* gs) {
  m_resources.Push(nullptr);
  PushLevel(gs, nullptr, nullptr);
  PushSource(EmptyData());
  m_content_end = false;
}

bool ElementReaderImpl::NestingAllowed() {
  if (m_depth >= kMaxDepth || m_nested_entries >= kMaxNestedEntries) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "NestingAllowed", "Too many nested content levels");
    return false;
  }
  ++m_nested_entries;
  return true;
}

void InheritPatternState(Int32 defining, Int32 depth, const std::function<ElementBuilderImpl&(Int32)>& level,
                         GStateImpl& state) {
  // Climb the parent links from the defining level to the level whose state
  // the pattern starts from.
  Int32 i = defining, answer = -1, smask_level = -1;
  while (i < depth && i != 0) {
    ElementBuilderImpl* li = &level(i);
    const NestingKind k = li->m_nesting_kind;
    Int32 p = li->m_parent_level;
    if (p < i) smask_level = k == NestingKind::e_soft_mask ? i : -1;
    else smask_level = -1, p = i - 1;
    if (p < 0) break;
    if (k != NestingKind::e_pattern) {
      answer = p;
      break;
    }
    ElementBuilderImpl* lp = &level(p);
    if (lp->m_nesting_kind == NestingKind::e_soft_mask) {
      smask_level = lp->m_parent_level;
      answer = smask_level;
      break;
    }
    smask_level = -1;
    if (lp->m_nesting_kind == NestingKind::e_plain || lp->m_parent_level < 0) {
      answer = lp->m_parent_level;
      break;
    }
    i = lp->m_parent_level;
  }
  if (answer < 0 || answer >= depth) return;
  if (smask_level >= 0 && smask_level < depth) {
    state.SetCTM(level(smask_level).m_base_matrix);
    return;
  }
  ElementBuilderImpl* inh = &level(answer);
  state = *inh->CurrentGState();
  if (level(defining).m_nesting_kind == NestingKind::e_group_form) {
    state.SetCTM(inh->m_base_matrix);
    state.SetFillAlpha(1);
    state.SetStrokeAlpha(1);
    state.SetSoftMask(nullptr);
  }
}

void ApplyDefaultColorSpacesTo(ElementBuilderImpl& element, const ContentResources& resources) {
  struct Def {
    const char* name;
    ColorSpace::Type family;
    Int32 comps;
    ColorSpace::Type refused;
  } defs[] = {{"DefaultRGB", ColorSpace::e_device_rgb, 3, ColorSpace::e_lab},
              {"DefaultCMYK", ColorSpace::e_device_cmyk, 4, ColorSpace::e_null},
              {"DefaultGray", ColorSpace::e_device_gray, 1, ColorSpace::e_indexed}};
  for (const Def& d : defs) {
    SDF::Obj* o = resources.LookupResource("ColorSpace", d.name);
    if (!o) continue;
    // A default space that cannot be made is no valid colour space either:
    // the device space stays.
    ColorSpace cs;
    try {
      cs = ColorSpace(o);
    } catch (const Common::Exception&) {
      continue;
    }
    if (!cs.IsValid() || cs.GetType() == ColorSpace::e_null || cs.GetComponentNum() != d.comps ||
        cs.GetType() == d.refused)
      continue;
    element.SetDefaultColorSpace(d.family, cs, o);
    GStateImpl& gs = *element.CurrentGState();
    ColorSpace fill = gs.GetFillColorSpace();
    if (!fill.IsValid()) continue;
    const ColorSpace::Type t = fill.GetType();
    if (t == d.family) {
      gs.ReplaceFillColorSpace(cs);
    } else if (t == ColorSpace::e_indexed || t == ColorSpace::e_pattern) {
      ColorSpace base = fill.GetBaseColorSpace();
      if (base.IsValid() && base.GetType() == d.family) fill.SetBaseColorSpace(cs);
    } else if (t == ColorSpace::e_separation || t == ColorSpace::e_device_n) {
      ColorSpace alt = fill.GetAlternateColorSpace();
      if (alt.IsValid() && alt.GetType() == d.family) fill.SetAlternateColorSpace(cs);
    }
  }
}

void ElementReaderImpl::ApplyDefaultColorSpaces() { ApplyDefaultColorSpacesTo(*mp_element, m_resources); }

const char* ElementReaderImpl::LexOperator() {
  if (!m_skip_failed_operators) {
    while (GetObj()) {
    }
    return Token();
  }
  try {
    while (GetObj()) {
    }
  } catch (const Common::Exception&) {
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

Element* ElementReaderImpl::Next() {
  if (!mp_element) return nullptr;
  if (mp_oc) {
    const Int32 t = mp_element->m_element_type;
    if (mp_element->m_ready && (t == Element::e_image || t == Element::e_form)) OCPop();
    mp_element->m_visible = OCVisible();
  }
  mp_element->ResetState();
  for (;;) {
    if (!mp_element) return nullptr;
    if (mp_element->m_ready) {
      mp_element->m_operator_index = m_operator_count;
      return mp_element;
    }
    if (!ParseNext()) break;
  }
  if (mp_element && mp_element->m_ready) {
    mp_element->m_operator_index = m_operator_count;
    return mp_element;
  }
  return nullptr;
}

Element* ElementReaderImpl::Current() { return mp_element && mp_element->m_ready ? mp_element : nullptr; }

void ElementReaderImpl::PopLevel() {
  Level& level = m_levels[static_cast<size_t>(m_depth - 1)];
  level.content = nullptr;
  // A nested level's data has gone by now. The outermost level's stays open
  // below whatever is entered before the next Begin.
  if (m_depth == 1 && level.source) m_closed_source = std::move(level.source);
  level.source.reset();
  --m_depth;
}

bool ElementReaderImpl::End() {
  const UInt32 sources = mp_element ? OpenSourceCount() : 0;
  if (sources > 0) {
    // The outermost data stays open; a nested level's goes.
    if (sources > 1) PopSource();
    else SetInput(InnermostSource());
    m_resources.Pop();
    mp_element = nullptr;
  }
  if (m_depth == 0) return true;
  PopLevel();
  if (m_depth == 0) return true;
  mp_element = &LevelElement(m_depth - 1);
  m_content_end = false;
  return false;
}

bool ElementReaderImpl::IsFormEmpty() {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "IsFormEmpty", "Bad stream");
  if (!mp_element->m_ready || mp_element->m_element_type != Element::e_form) return false;
  SDF::Obj* form = mp_element->GetXObject();
  if (!form) return true;
  Filters::Filter::Ptr f = form->GetDecodedStream();
  if (!f) return true;
  Filters::FilterReader r(*f);
  return r.Get() < 0;
}

Int32 ElementReaderImpl::ChangesBegin() {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "ChangesBegin", "Bad stream");
  return mp_element->CurrentGState()->ChangesHead();
}

Int32 ElementReaderImpl::ChangesNext(Int32 attr) {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "ChangesEnd", "Bad stream");
  return attr >= 0 && attr < kGStateAttrEnd ? mp_element->CurrentGState()->ChangesNext(attr) : kGStateAttrEnd;
}

bool ElementReaderImpl::IsChanged(Int32 attr) {
  if (!mp_element) throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "IsChanged", "Bad stream");
  return mp_element->CurrentGState()->IsChanged(attr);
}

void ElementReaderImpl::ClearChangeList() {
  if (!mp_element)
    throw Common::Exception("mp_element", __LINE__, "PDF/ElementReaderImpl", "ClearChangeList", "Bad stream");
  mp_element->CurrentGState()->ClearChangeList();
}

Matrix2D ElementReaderImpl::GetElementBaseMatrix(GState* gs, bool fill) {
  if (!gs) return Matrix2D();
  const Int32 level = fill ? gs->GetFillPattern().GetResourceId() : gs->GetStrokePattern().GetResourceId();
  if (level >= 0 && level < m_depth) return LevelElement(level).m_base_matrix;
  return Matrix2D();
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

// --- optional content ---

void ElementReaderImpl::OCPush(SDF::Obj* membership) {
  if (!mp_oc) return;
  bool has = false;
  if (membership && (m_oc_visible || m_oc_stack.empty())) {
    bool vis = m_oc_visible;
    has = mp_oc->Evaluate(membership, vis);
    if (has) m_oc_visible = vis;
  } else if (membership) {
    has = true;
  }
  if (has) m_oc_in_effect = true;
  m_oc_stack.push_back({has, m_oc_visible});
}

void ElementReaderImpl::OCPop() {
  if (!mp_oc) return;
  if (!m_oc_stack.empty()) m_oc_stack.pop_back();
  if (m_oc_stack.empty()) {
    m_oc_in_effect = false;
    m_oc_visible = mp_oc->GetBaseVisibility();
    return;
  }
  m_oc_in_effect = false;
  for (const OCEntry& e : m_oc_stack) m_oc_in_effect = m_oc_in_effect || e.has_membership;
  if (!m_oc_visible) m_oc_visible = m_oc_stack.back().visible;
}

bool ElementReaderImpl::OCVisible() {
  if (!mp_oc) return true;
  if (m_oc_in_effect) {
    const Int32 mode = mp_oc->GetDrawingMode();
    return mode == 0 ? m_oc_visible : mode == 1;
  }
  return mp_oc->GetBaseVisibility();
}

}  // namespace PDF
}  // namespace zel
