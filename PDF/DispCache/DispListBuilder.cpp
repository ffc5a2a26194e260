/*
 * Translates page, form, pattern and glyph content into the records of a display list. Parse lexes
 * operands onto the operand stack, OprDispatch turns each operator into an op byte followed by its
 * floats, integers and object references, and Parse then commits the record or abandons it when an
 * exception arrives. Content that a record refers to is parsed in passing into a view of its own,
 * bounded by the owner's depth counters and by the set of content already being listed. Objects
 * popped off the stack go to the owner, because the records only refer to them. A list that can't
 * match what the content reader would do is marked through m_diverged.
 */
#include "PDF/DispCache/DispListBuilder.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/BorrowedFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/DispCache/DispListFormat.h"
#include "PDF/DispCache/TextArray.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/Font.h"
#include "SDF/DecodeBudget.h"
#include "SDF/DecodeChain.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using namespace DispList;

namespace {

constexpr const char* kSource = "PDF/DispCache/DispListBuilder";

[[noreturn]] void Fail(const char* cond, Int32 line, const char* function, const char* msg) {
  throw Common::Exception(cond, line, kSource, function, "%s", msg);
}

bool KeyIs(const char* key, const char* full, const char* abbr) {
  return key && (!std::strcmp(key, full) || (abbr && !std::strcmp(key, abbr)));
}

bool Is(const char* a, const char* b) { return !std::strcmp(a, b); }

// Gives the number of colour components for a colour space resource, which InlineImage needs to
// work out how many bytes its data takes. The family is the name itself or the first item of an
// array. DeviceN counts its names up to 32, so 40 names give 32; families not tested here, such as
// Indexed or Separation, count as 1.
Int32 ComponentsOf(SDF::Obj* cs) {
  SDF::Obj* fam = cs && cs->IsArray() && cs->Size() > 0 ? cs->GetAt(0) : cs;
  const char* n = fam && fam->IsName() ? fam->GetName() : "";
  if (Is(n, "DeviceRGB") || Is(n, "CalRGB") || Is(n, "Lab")) return 3;
  if (Is(n, "DeviceCMYK")) return 4;
  if (Is(n, "ICCBased") && cs->IsArray() && cs->Size() > 1) {
    SDF::Obj* stm = cs->GetAt(1);
    SDF::Obj* nn = stm && stm->IsStream() ? stm->FindObj("N") : nullptr;
    return nn && nn->IsNumber() ? static_cast<Int32>(SDF::ToUnsignedOr(nn->GetNumber(), 32, 1)) : 1;
  }
  if (Is(n, "DeviceN") && cs->IsArray() && cs->Size() > 1) {
    SDF::Obj* names = cs->GetAt(1);
    return names && names->IsArray() ? static_cast<Int32>(std::min<UInt32>(names->Size(), 32)) : 1;
  }
  return 1;
}

}  // namespace

DispListBuilder::DispListBuilder(SDF::Obj* content, Disp& owner, const ContentResources* resources,
                                 const std::set<SDF::Obj*>& recursion)
    : SDF::Parser(content ? SDF::GetDocImplOf(content) : nullptr),
      m_owner(owner),
      m_writer(owner),
      mp_content(content),
      m_recursion(recursion) {
  // The container mode and operand limits are set before SetContent, which attaches the input.
  SetInlineContainers(true);
  SetOperandLimits(ElementReaderImpl::kMaxOperandStringBytes, ElementReaderImpl::kMaxOperandArrayItems);
  // The caller's resources are the starting point; SetContent pushes the content's own on top of
  // them.
  if (resources) m_resources = *resources;
  SDF::SDFDoc* doc = content ? content->GetDoc() : nullptr;
  SetDocument(doc);
  m_resources.SetDoc(doc);
  SetContent(content);
}

// Members are destroyed before the base parser, so the input is detached here, while m_source
// still exists.
DispListBuilder::~DispListBuilder() { SetInput(nullptr); }

SDF::Obj* DispListBuilder::NewNull() { return SDF::Null::Create(); }

// Attaches the input and settles the resources. A plain dictionary is taken as a page, whose
// Contents may be one stream or an array of them; a stream is taken as the content itself. Content
// that is missing, of another type or impossible to open reads as empty instead of raising an
// error.
void DispListBuilder::SetContent(SDF::Obj* content) {
  // The content joins the set first, so that a form, pattern or mask group leading back to it is
  // recognised while it is being listed.
  m_recursion.insert(content);
  m_content_end = false;
  m_next_part = m_part_count = 0;
  if (content && content->IsDict() && !content->IsStream()) {
    mp_contents = content->FindObj("Contents");
    m_resources.Push(FindPageResources(content));
  } else {
    mp_contents = content;
    SDF::Obj* own = content ? content->FindObj("Resources") : nullptr;
    SDF::Obj* given = m_resources.Innermost();
    // Own resources are pushed unless they are already innermost. Content without its own uses the
    // given ones, and when there are neither a null level is pushed.
    if (own && own != given) m_resources.Push(own);
    else if (!given) m_resources.Push(nullptr);
  }
  if (!mp_contents) {
    m_content_end = true;
  } else if (mp_contents->IsStream()) {
    try {
      m_source = SDF::OpenContentStream(mp_contents);
    } catch (const Common::Exception&) {
      m_source.reset();
    }
    if (m_source) SetInput(m_source.get());
    else m_content_end = true;
  } else if (mp_contents->IsArray()) {
    // The parts are opened one at a time, as the lexer runs out of the one before.
    m_part_count = mp_contents->Size();
    if (!OpenNext()) m_content_end = true;
  } else {
    m_content_end = true;
  }
}

// Entries of the Contents array that are not streams are passed over. The index moves on before
// the test, so no entry is visited twice.
SDF::Obj* DispListBuilder::NextContentStream() {
  while (m_next_part < m_part_count) {
    SDF::Obj* part = mp_contents->GetAt(m_next_part++);
    if (part && part->IsStream()) return part;
  }
  return nullptr;
}

bool DispListBuilder::OpenNext() {
  while (SDF::Obj* part = NextContentStream()) {
    // Assigning m_source destroys the part read so far, so the lexer has to let go of it first.
    SetInput(nullptr);
    try {
      m_source = SDF::OpenContentStream(part);
    } catch (const Common::Exception&) {
      m_source.reset();
    }
    // A part that can't be opened is left out and the page goes on with the one after it.
    if (!m_source) continue;
    SetInput(m_source.get());
    return true;
  }
  return false;
}

// Reads an operand as a number, through its object when the stack doesn't hold it as a plain
// number. An operand without an object raises an exception, which costs the operator its record.
double DispListBuilder::NumSlow(UInt32 i) {
  if (m_operand_stack.IsNumberAt(i)) return m_operand_stack.GetNumberAt(i);
  SDF::Obj* o = m_operand_stack.GetObjAt(i);
  if (!o) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
  return o->GetNumber();
}

// Writes an operator with its last k operands, so surplus operands in front are ignored: with 7 8
// 9 on the stack and k = 1, b is 2 and only 9 is written. With fewer than k operands the operator
// is dropped silently. The buffer limits k to 6.
void DispListBuilder::Ops(Byte op, UInt32 k) {
  const UInt32 n = Count();
  if (n < k) return;
  double v[6];
  const UInt32 b = n - k;
  // All operands are read before the op byte is written, so a bad one raises its exception with
  // nothing half written.
  for (UInt32 i = 0; i < k; ++i) v[i] = NumAt(b + i);
  m_writer.PutOpFloats(op, v, k);
}

// Takes the string operand off the top of the stack and returns what the record should refer to.
// The caller must have checked that there is an operand.
SDF::Obj* DispListBuilder::TakeString() {
  const SDF::OperandStack::Entry& top = m_operand_stack.EntryAt(Count() - 1);
  SDF::Obj* out = nullptr;
  if (top.m_type == SDF::OperandStack::eString) {
    // The entry belongs to the stack, so its bytes are handed to the store before Pop.
    out = m_owner.GetTextArrays().AddString(top.bytes, top.m_len);
    m_operand_stack.Pop();
  } else {
    out = m_operand_stack.PopObj();
    m_owner.KeepObject(out);
  }
  return out;
}

void DispListBuilder::PutOwned(SDF::Obj* obj, bool colour_space) {
  // The owner gets the object before the reference is written, so that it has a holder even if the
  // writing fails.
  m_owner.KeepObject(obj, colour_space);
  m_writer.PutRef(obj);
}

// Runs the whole content, one operator per pass. A failure costs just the operator concerned,
// until kMaxFailuresInARow of them come without a success in between; a stop request leaves
// through an exception, without reaching Publish.
void DispListBuilder::Parse() {
  m_writer.BeginSegment();
  Int32 failures = 0;
  bool clear = true;
  while (!m_content_end) {
    if (m_owner.StopRequested())
      ThrowInterrupted();
    if (clear) {
      // Operands belong to a single operator. Only after a change of part are they kept for one
      // more pass, so that 1 0 0 at the end of one part and rg at the start of the next still make
      // one colour.
      m_operand_stack.Clear();
      m_max_nesting = 0;
      ResetOperandBudget();
    }
    clear = true;
    try {
      // Operands pile up on the stack until something other than an object is met, which is then
      // the token.
      while (GetObj()) {
      }
      const char* tok = Token();
      // An empty token means that the input has run out.
      if (!tok[0]) {
        // Operands carry over into the next part of the page's content.
        if (m_part_count > 0 && OpenNext()) {
          clear = false;
          continue;
        }
        m_content_end = true;
        break;
      }
      // Handlers set this flag when a lookup fails without an exception reaching this loop, so it
      // must be reset for each operator.
      m_soft_failure = false;
      const bool go_on = OprDispatch(tok);
      m_writer.Commit();
      // False from a handler ends the segment after its record; marked content, shadings and
      // failed inline images do so.
      if (!go_on) m_writer.BeginSegment();
      // A lookup that failed (a missing resource) is skipped by the content
      // reader too; it counts towards the failures in a row all the same.
      failures = m_soft_failure ? failures + 1 : 0;
    } catch (const InterruptedException&) {
      throw;
    } catch (const Common::Exception&) {
      // The half-written record is dropped, so the list continues at a record boundary, but it now
      // lacks an operator and is marked as diverged.
      m_writer.Abandon();
      m_writer.Commit();
      m_diverged = true;
      ++failures;
    }
    if (failures >= kMaxFailuresInARow) {
      // The content reader goes on after them: this list is read the other way.
      m_content_end = true;
      m_diverged = true;
    }
  }
  m_writer.Publish();
}

// Handles an operator token reported from within a container. It returns true when the next part
// was opened, or when the operator was dispatched and its segment goes on; otherwise it returns
// false. Running out of parts raises an exception.
bool DispListBuilder::ContainerOperator(const char* token) {
  if (token[0] == '\0') {
    if (m_part_count > 0 && OpenNext()) {
      if (!m_content_end) return true;
    }
    m_content_end = true;
    Fail("m_content_end == false", __LINE__, "ContainerOperator", "Illegal content stream end");
  }
  if (Is(token, "TJ")) {
    if (m_operand_stack.size() == 1) {
      SDF::Obj* inner = m_operand_stack.GetObjAt(0);
      if (inner && inner->IsArray()) {
        // The array is taken off the stack and its items are pushed in its place, so [(A) 20 (B)
        // leaves three operands. They are clones because the array is released at the end of this
        // block.
        SDF::ObjPtr arr(m_operand_stack.PopObj());
        for (UInt32 i = 0; i < arr->Size(); ++i) {
          SDF::Obj* item = arr->GetAt(i);
          // An empty slot becomes a null object, which keeps the count and the order of the items.
          m_operand_stack.PushObj(item ? item->Clone() : SDF::Null::Create());
        }
        Common::OnSoftAssertion("false", __LINE__, kSource, "ContainerOperator", "Bad arr");
      }
    }
    return false;
  }
  static const char* const kShown[] = {"Tj", "BDC", "BMC", "DP", "MP", "'", "\""};
  // These operators are not dispatched here; the caller gets false and the operands stay on the
  // stack.
  for (const char* k : kShown)
    if (Is(token, k)) return false;
  try {
    const bool go_on = OprDispatch(token);
    m_writer.Commit();
    if (go_on) return true;
    // The operator has used its operands, so none may remain for the next one.
    m_operand_stack.Clear();
    return false;
  } catch (const InterruptedException&) {
    throw;
  } catch (const Common::Exception&) {
    // As in Parse, the broken record is dropped and the list marked, but the failure isn't counted
    // here.
    m_writer.Abandon();
    m_diverged = true;
    return false;
  }
}

// Two bounds apply: the depth falls again when nested content is done, while the number of entries
// only grows here and so limits the nested lists built in total.
bool DispListBuilder::Nestable() {
  return m_owner.Depth() < ElementReaderImpl::kMaxDepth &&
         m_owner.NestedEntries() < ElementReaderImpl::kMaxNestedEntries;
}

// The writer is reset only if nested parsing really began, so that BeforeNested and
// ResetAfterNested go together.
void DispListBuilder::ParseSubList(SDF::Obj* obj, const ContentResources& resources) {
  bool opened = false;
  ParseNested(obj, resources, opened);
  if (opened) m_writer.ResetAfterNested();
}

void DispListBuilder::ParseNested(SDF::Obj* obj, const ContentResources& resources, bool& opened) {
  // Objects that are not streams, such as a shading pattern's dictionary, have no content to list;
  // their record alone is enough.
  if (!obj || !obj->IsStream()) return;
  // The view exists before the record that refers to it is published, so
  // a reader that reaches the record finds it (and waits for its data).
  bool made = false;
  DispView* view = m_owner.FindOrParseView(obj, made);
  // A view that exists already is left alone, so a form drawn ten times is parsed once.
  if (!made) return;
  if (!opened) {
    m_writer.BeforeNested();
    opened = true;
  }
  if (Nestable()) {
    ++m_owner.Depth();
    ++m_owner.NestedEntries();
    try {
      m_owner.DoParse(view, &resources, m_recursion);
    } catch (...) {
      // Parse catches ordinary exceptions and goes on with the next operator, so the depth must be
      // restored here or later content would reach the bound too early.
      --m_owner.Depth();
      throw;
    }
    --m_owner.Depth();
  } else {
    // Past the nesting bounds the content reads as empty in both readers.
    m_owner.DoParseEmpty(view);
  }
}

// Runs a handler whose failure is taken as a missing resource. The record is dropped and the
// failure counted by Parse, but unlike an exception that reaches Parse it doesn't mark the list as
// diverged.
bool DispListBuilder::Soft(bool (DispListBuilder::*handler)(bool), bool arg) {
  try {
    return (this->*handler)(arg);
  } catch (const InterruptedException&) {
    // A stop request is passed on ahead of the general handler, so it can't be mistaken for a
    // failed lookup.
    throw;
  } catch (const Common::Exception&) {
    m_writer.Abandon();
    m_soft_failure = true;
    return true;
  }
}

// Writes the colour space for stroking or filling from the last operand. The device names and
// Pattern are written as names, other names as the resource they stand for, and an array as
// itself. An operand of another kind writes nothing.
bool DispListBuilder::ColorSpace(bool stroke) {
  if (Count() < 1) return true;
  const UInt32 last = Count() - 1;
  const Byte op = stroke ? k_CS : k_cs;
  if (m_operand_stack.IsNameAt(last)) {
    const char* name = m_operand_stack.GetNameAt(last);
    if (Is(name, "DeviceRGB") || Is(name, "DeviceGray") || Is(name, "DeviceCMYK") || Is(name, "Pattern")) {
      SDF::Obj* n = m_operand_stack.PopObj();
      m_writer.PutByte(op);
      PutOwned(n, true);
      return true;
    }
    SDF::Obj* res = m_resources.FindResource("ColorSpace", name);
    // A name not found leaves no record, so the colour space in force stays as it was.
    if (!res) return true;
    m_writer.PutByte(op);
    // The resource did not come off the operand stack, so unlike the operands it isn't handed to
    // the owner.
    m_writer.PutRef(res);
    return true;
  }
  SDF::Obj* top = m_operand_stack.GetObjAt(last);
  if (top && top->IsArray()) {
    SDF::Obj* arr = m_operand_stack.PopObj();
    m_writer.PutByte(op);
    PutOwned(arr, true);
  }
  return true;
}

// These wrappers give the handlers the signature that Soft calls through; the argument is ignored.
bool DispListBuilder::DoXObjectOp(bool) { return DoXObject(); }
bool DispListBuilder::DoGSOp(bool) { return DoGS(); }
bool DispListBuilder::DoTfOp(bool) { return DoTf(); }
bool DispListBuilder::DoShOp(bool) {
  if (Count() < 1) return true;
  SDF::Obj* sh = m_resources.GetResource("Shading", m_operand_stack.GetNameAt(Count() - 1));
  m_writer.PutByte(k_sh);
  m_writer.PutRef(sh);
  // The segment ends after a shading.
  return false;
}

// An image is only referred to, while other XObjects are treated as forms, whose content gets a
// list of its own.
bool DispListBuilder::DoXObject() {
  if (Count() < 1) return true;
  SDF::Obj* xobj = m_resources.GetResource("XObject", m_operand_stack.GetNameAt(Count() - 1));
  SDF::Obj* sub = xobj ? xobj->FindObj("Subtype") : nullptr;
  if (sub && sub->IsName() && Is(sub->GetName(), "Image")) {
    m_writer.PutByte(k_DoImage);
    m_writer.PutRef(xobj);
    return true;
  }
  // A form that is being listed further up would never end, so its operator is left out.
  if (m_recursion.count(xobj)) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "OprDispatch", "Ignoring recursive FormX Object");
    return true;
  }
  m_writer.PutByte(k_DoForm);
  m_writer.PutRef(xobj);
  ParseSubList(xobj, m_resources);
  return true;
}

// Writes a reference to the graphics state dictionary. If its soft mask has a group, that group is
// content too and is listed like a form.
bool DispListBuilder::DoGS() {
  if (Count() < 1) return true;
  SDF::Obj* dict = m_resources.FindResource("ExtGState", m_operand_stack.GetNameAt(Count() - 1));
  if (!dict) return true;
  SDF::Obj* smask = dict->IsDict() ? dict->FindObj("SMask") : nullptr;
  SDF::Obj* group = smask && smask->IsDict() ? smask->FindObj("G") : nullptr;
  if (group) {
    if (m_recursion.count(group)) {
      Common::OnSoftAssertion("false", __LINE__, kSource, "OprDispatch", "Ignoring gs because of recursive SMask");
      // The whole operator is left out, not just the mask, so the dictionary's other settings
      // don't take effect either.
      return true;
    }
    m_writer.PutByte(k_gs);
    m_writer.PutRef(dict);
    ParseSubList(group, m_resources);
    return true;
  }
  m_writer.PutByte(k_gs);
  m_writer.PutRef(dict);
  return true;
}

bool DispListBuilder::DoSCN(bool stroke) {
  const UInt32 n = Count();
  if (n < 1) return true;
  if (m_operand_stack.IsNameAt(n - 1)) {
    const char* name = m_operand_stack.GetNameAt(n - 1);
    std::vector<double> comps(n - 1);
    for (UInt32 i = 0; i + 1 < n; ++i) comps[i] = NumAt(i);
    SDF::Obj* pattern = nullptr;
    try {
      pattern = m_resources.GetResource("Pattern", name);
    } catch (const Common::Exception&) {
      // This operator isn't run through Soft, so a missing pattern is turned into a soft failure
      // here. A bad component still raises an exception and marks the list.
      m_soft_failure = true;
      return true;
    }
    if (m_recursion.count(pattern)) {
      Common::OnSoftAssertion("false", __LINE__, kSource, "OprDispatch",
                              "Recursive pattern detected.  Setting fill color to white instead");
      const double white[3] = {1, 1, 1};
      m_writer.PutOpFloats(k_rg, white, 3);
      return true;
    }
    // The operand stays on the stack and goes away with it, so the record gets a name object of
    // its own.
    SDF::Obj* name_obj = new SDF::Name(name);
    m_writer.PutByte(stroke ? k_SCN_pattern : k_scn_pattern);
    m_writer.PutRef(pattern);
    PutOwned(name_obj);
    m_writer.PutFloat(static_cast<double>(n - 1));
    for (double c : comps) m_writer.PutFloat(c);
    ParseSubList(pattern, m_resources);
    return true;
  }
  std::vector<double> comps(n);
  for (UInt32 i = 0; i < n; ++i) comps[i] = NumAt(i);
  m_writer.PutByte(stroke ? k_SCN : k_scn);
  m_writer.PutFloat(static_cast<double>(n));
  for (double c : comps) m_writer.PutFloat(c);
  return true;
}

// One, three or four operands get an op of fixed length that needs no count. Other numbers, such
// as the two of a two-colour DeviceN space, take the counted form in DoSCN.
bool DispListBuilder::DoSC(bool stroke) {
  const UInt32 n = Count();
  if (n == 1 || n == 3 || n == 4) {
    const Byte op = stroke ? (n == 1 ? k_SC1 : n == 3 ? k_SC3 : k_SC4) : (n == 1 ? k_sc1 : n == 3 ? k_sc3 : k_sc4);
    Ops(op, n);
    return true;
  }
  return DoSCN(stroke);
}

// Writes the font and its size, after a one-time check of each Type 3 font for glyphs that lead
// back into this content.
bool DispListBuilder::DoTf() {
  if (Count() < 2) return true;
  const UInt32 b = Count() - 2;
  const char* name = m_operand_stack.GetNameAt(b);
  // A font name met before in this list names the same font (the
  // resources do not change while it is built), whose glyph lists have
  // been seen to: no lookup again.
  SDF::Obj* fd = nullptr;
  bool seen = false;
  for (const SeenFont& f : m_fonts_seen)
    if (f.name == name) {
      fd = f.font;
      seen = true;
      break;
    }
  if (!seen) {
    fd = m_resources.LookupResource("Font", name);
    // When the table is full, further fonts are still found but looked up each time. A font that
    // comes from the GetFont fallback isn't remembered under its name either.
    if (fd && m_fonts_seen.size() < kMaxFontsSeen) m_fonts_seen.push_back(SeenFont{name, fd});
    else if (!fd) fd = m_resources.GetFont(name, false);
  }
  const double size = NumAt(b + 1);
  // The same font can be listed under a second name, so fonts already checked are compared by
  // object as well.
  const bool known = std::find(m_type3_fonts.begin(), m_type3_fonts.end(), fd) != m_type3_fonts.end();
  if (seen || known) {
    m_writer.PutByte(k_Tf);
    m_writer.PutRef(fd);
    m_writer.PutFloat(size);
    return true;
  }
  SDF::Obj* sub = fd ? fd->FindObj("Subtype") : nullptr;
  SDF::Obj* first = fd ? fd->FindObj("FirstChar") : nullptr;
  SDF::Obj* last = fd ? fd->FindObj("LastChar") : nullptr;
  // A Type 3 font met first in this list: a glyph procedure that is content
  // being listed now makes the list diverge. The glyphs' lists are built
  // when a reader first enters them (Disp::ParseGlyph).
  if (sub && sub->IsName() && Is(sub->GetName(), "Type3") && first && first->IsNumber() && last && last->IsNumber()) {
    Font font(fd);
    // Codes of a simple font are one byte: the range is clamped to 0..255.
    const Int32 lo = std::max<Int32>(0, SDF::SaturateToInt32(first->GetNumber()));
    const Int32 hi = std::min<Int32>(255, SDF::SaturateToInt32(last->GetNumber()));
    for (Int32 code = lo; code <= hi; ++code) {
      SDF::Obj* proc = nullptr;
      try {
        proc = font.GetType3GlyphStream(static_cast<UInt32>(code));
      } catch (const Common::Exception&) {
        // A glyph whose procedure can't be fetched is passed over, so it doesn't cost the font its
        // record.
        proc = nullptr;
      }
      if (!proc) continue;
      if (m_recursion.count(proc)) {
        Common::OnSoftAssertion("false", __LINE__, kSource, "OprDispatch",
                                "Recursive type 3 font detected, replacing with helvetica");
        // The element reader keeps the font: this list is read the other way.
        m_diverged = true;
        break;
      }
    }
    if (m_type3_fonts.size() < kMaxFontsSeen) m_type3_fonts.push_back(fd);
  }
  m_writer.PutByte(k_Tf);
  m_writer.PutRef(fd);
  m_writer.PutFloat(size);
  return true;
}

// Writes BDC or DP as tag, property operand and the resource found under the operand's name. The
// last is null when the properties are given in place as a dictionary.
bool DispListBuilder::DoMarked(Byte op) {
  if (Count() < 2) return true;
  SDF::Obj* looked_up = nullptr;
  if (m_operand_stack.IsNameAt(Count() - 1)) {
    try {
      looked_up = m_resources.GetResource("Properties", m_operand_stack.GetNameAt(Count() - 1));
    } catch (const Common::Exception& e) {
      // DP stands alone and can be skipped. BDC is written even without its properties, because
      // its EMC gets a record in any case and needs a partner.
      if (op != k_BDC) {
        m_soft_failure = true;
        return true;
      }
      Common::OnSoftAssertion("false", __LINE__, kSource, "OprDispatch", e.GetMessage());
    }
  }
  // The properties lie on top, so they are popped before the tag. The lookup above had to come
  // first, as it uses the name still on the stack.
  SDF::Obj* props = m_operand_stack.PopObj();
  SDF::Obj* tag = m_operand_stack.PopObj();
  m_owner.KeepObject(props);
  m_owner.KeepObject(tag);
  m_writer.PutByte(op);
  m_writer.PutRef(tag);
  m_writer.PutRef(props);
  m_writer.PutRef(looked_up);
  return false;
}

// Reads the dash lengths straight from the lexed array if all are numbers, and through objects
// otherwise.
bool DispListBuilder::DoDash() {
  if (Count() < 2) return true;
  const UInt32 b = Count() - 2;
  std::vector<double> dashes;
  const SDF::OperandStack::Entry& entry = m_operand_stack.EntryAt(b);
  if (entry.m_type == SDF::OperandStack::eArray) {
    const SDF::OperandStack::Entry* items = m_operand_stack.ItemsOf(entry);
    for (UInt32 i = 0; i < entry.m_len; ++i) {
      if (items[i].m_type != SDF::OperandStack::eNumber) {
        // A single item that isn't a number discards the lengths gathered so far, and the slower
        // path below starts over.
        dashes.clear();
        break;
      }
      dashes.push_back(items[i].num);
    }
    if (dashes.size() != entry.m_len) dashes.clear();
  }
  // An empty array comes through here as well: the loop adds nothing and the record carries a
  // count of 0, which is a solid line.
  if (dashes.empty()) {
    SDF::Obj* arr = m_operand_stack.GetObjAt(b);
    if (!arr || !arr->IsArray()) SDF::Obj::IllegalFunctionException(arr, "GetAt");
    for (UInt32 i = 0; i < arr->Size(); ++i) {
      SDF::Obj* item = arr->GetAt(i);
      if (!item) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
      dashes.push_back(item->GetNumber());
    }
  }
  const double phase = NumAt(b + 1);
  // One op byte and four bytes for each float, with the count and the phase added to the dashes:
  // [3 2] 0 d takes 1 + 4 * 4 = 17 bytes.
  m_writer.Reserve(1 + 4 * (dashes.size() + 2));
  m_writer.PutByte(k_d);
  m_writer.PutFloat(static_cast<double>(dashes.size()));
  for (double d : dashes) m_writer.PutFloat(d);
  m_writer.PutFloat(phase);
  return true;
}

// Handles ID: the stack holds the image's keys and values in turn, and the data follows in the
// stream. The dictionary is checked in full before a byte of data is read; then the decoded data
// goes into the record and the input is moved past the end of the image. Returns false if decoding
// failed.
bool DispListBuilder::InlineImage() {
  const UInt32 n = Count();
  // A value still at -1 after the loop means that its key was missing.
  Int32 width = -1, height = -1, bpc = -1, intent = 4;
  bool mask = false, interpolate = false;
  // Positions are kept instead of objects, as some of these operands must later be released from
  // the stack. The wider type holds every index as well as -1.
  Int64 cs_at = -1, decode_at = -1, parms_at = -1, filter_at = -1;
  for (UInt32 i = 0; i < n; i += 2) {
    const char* key = m_operand_stack.IsNameAt(i) ? m_operand_stack.GetNameAt(i) : "";
    // An odd number of operands leaves the last key without a value: with five, i = 4 has no
    // partner. A key that isn't a name matches nothing and its pair is ignored.
    if (i + 1 >= n) Fail("index != sz", __LINE__, "InlineImage", "Invalid inline image dictionary.");
    const UInt32 v = i + 1;
    if (KeyIs(key, "Width", "W")) width = SDF::SaturateToInt32(NumAt(v));
    else if (KeyIs(key, "Height", "H")) height = SDF::SaturateToInt32(NumAt(v));
    else if (KeyIs(key, "BitsPerComponent", "BPC")) bpc = SDF::SaturateToInt32(NumAt(v));
    else if (KeyIs(key, "ColorSpace", "CS")) cs_at = v;
    else if (KeyIs(key, "Decode", "D")) decode_at = v;
    else if (KeyIs(key, "DecodeParms", "DP")) parms_at = v;
    else if (KeyIs(key, "Filter", "F")) filter_at = v;
    else if (KeyIs(key, "ImageMask", "IM")) {
      mask = m_operand_stack.GetObjAt(v)->GetBool();
      // A mask has one bit per sample, so it may leave out BPC.
      if (mask) bpc = 1;
    } else if (KeyIs(key, "Interpolate", "I")) interpolate = m_operand_stack.GetObjAt(v)->GetBool();
    else if (KeyIs(key, "Intent", nullptr) && m_operand_stack.IsNameAt(v))
      intent = IntentCode(m_operand_stack.GetNameAt(v));
  }
  if (width < 0) Fail("width >= 0", __LINE__, "InlineImage", "Inline image is missing W");
  if (height < 0) Fail("height >= 0", __LINE__, "InlineImage", "Inline image is missing H");
  if (bpc < 1) Fail("bpc>0", __LINE__, "InlineImage", "Inline image is missing BPC");
  if (!(bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16))
    Fail("bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16", __LINE__, "InlineImage",
         "Invalid inline image dictionary.");
  // Three components are assumed when no colour space is given or its name can't be found.
  Int32 comps = 3;
  SDF::Obj* cs_resource = nullptr;
  SDF::Obj* cs_operand = cs_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(cs_at)) : nullptr;
  if (mask) {
    comps = 1;
  } else if (cs_operand) {
    SDF::Obj* fam = cs_operand->IsArray() && cs_operand->Size() > 0 ? cs_operand->GetAt(0) : cs_operand;
    const char* nm = fam && fam->IsName() ? fam->GetName() : "";
    if (Is(nm, "G") || Is(nm, "DeviceGray") || Is(nm, "I") || Is(nm, "Indexed")) comps = 1;
    else if (Is(nm, "RGB") || Is(nm, "DeviceRGB")) comps = 3;
    else if (Is(nm, "CMYK") || Is(nm, "DeviceCMYK")) comps = 4;
    else if (cs_operand->IsName()) {
      // A name that is not a built-in one refers to the ColorSpace resources. That object goes
      // into the record next to the operand.
      cs_resource = m_resources.LookupResource("ColorSpace", nm);
      comps = cs_resource ? ComponentsOf(cs_resource) : 3;
    }
  }
  // The length in 64 bits; beyond the budget or the 32-bit record field
  // it is refused.
  const UInt64 row = (static_cast<UInt64>(width) * static_cast<UInt64>(bpc) * static_cast<UInt64>(comps) + 7) / 8;
  const UInt64 size = row * static_cast<UInt64>(height);
  // The row is tested by itself because row times height could wrap around even in 64 bits. With
  // the row below 2^32 and the height below 2^31 the product is exact, and so is the test on size.
  if (size > 0xFFFFF000ull || (height > 0 && row > 0xFFFFF000ull))
    Fail("size <= 0xFFFFF000", __LINE__, "InlineImage", "Invalid inline image dictionary.");
  if (DispCache* cache = m_owner.GetCache(); cache && size > cache->GetDiskLimit())
    Fail("size <= m_disk_limit", __LINE__, "InlineImage", "Invalid inline image dictionary.");

  // One byte separates ID from the data. It is consumed and committed before the decode chain
  // starts to read from m_source.
  m_stream.Get();
  m_stream.Commit();
  SDF::Obj* filter = filter_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(filter_at)) : nullptr;
  SDF::Obj* parms = parms_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(parms_at)) : nullptr;
  // An empty filter array means plain data, just like no filter at all.
  const bool filtered = filter && (filter->IsName() || (filter->IsArray() && filter->Size() > 0));
  Filters::Filter::Ptr chain;
  if (filtered) {
    const bool is_array = filter->IsArray();
    if (is_array && parms && parms->IsArray() && parms->Size() != filter->Size())
      Fail("inline_filter_params->Size() == inline_filter->Size()", __LINE__, "InlineImage", "DP doesn't match filters");
    // The chain only borrows m_source, which must outlive it because the lexer goes on reading
    // there.
    chain = std::make_unique<Filters::BorrowedFilter>(m_source.get());
    const UInt32 count = is_array ? filter->Size() : 1;
    for (UInt32 k = 0; k < count; ++k) {
      SDF::Obj* fname = is_array ? filter->GetAt(k) : filter;
      if (!fname || !fname->IsName()) continue;
      if (Is(fname->GetName(), "JBIG2Decode"))
        Fail(is_array ? "strcmp(fname->GetName(), \"JBIG2Decode\")" : "strcmp(inline_filter->GetName(), \"JBIG2Decode\")",
             __LINE__, "InlineImage", "JBIG2 filter is not allowed for inline images.");
      // Parameters are paired with filters by index. A single filter named directly takes a
      // dictionary only, so an array given with it is ignored.
      SDF::Obj* dp = is_array ? (parms && parms->IsArray() ? parms->GetAt(k) : nullptr) : parms;
      if (dp && !dp->IsDict()) dp = nullptr;
      // Each filter wraps the one before: for [/ASCII85Decode /FlateDecode] the outermost is
      // Flate, which reads what ASCII85 has decoded.
      chain = SDF::StreamCreateDecodeFilter(fname->GetName(), dp, nullptr, std::move(chain));
    }
  }
  SDF::Obj* cs_kept = nullptr;
  SDF::Obj* decode_kept = nullptr;
  if (cs_at >= 0) {
    cs_kept = m_operand_stack.GetObjAt(static_cast<UInt32>(cs_at));
    // Once released, the operand isn't freed with the stack, and the owner takes it over. This
    // comes after the checks, so an image refused by them hands over nothing.
    m_operand_stack.Release(static_cast<UInt32>(cs_at));
    m_owner.KeepObject(cs_kept);
  }
  if (decode_at >= 0) {
    decode_kept = m_operand_stack.GetObjAt(static_cast<UInt32>(decode_at));
    m_operand_stack.Release(static_cast<UInt32>(decode_at));
    m_owner.KeepObject(decode_kept);
  }
  m_writer.Reserve(kInlineImageHeaderSize + size);
  m_writer.PutByte(k_InlineImage);
  m_writer.PutInt(width);
  m_writer.PutInt(height);
  m_writer.PutInt(bpc);
  m_writer.PutInt(comps);
  // The size may exceed the signed range and keeps its bits: 3000000000 is stored as -1294967296,
  // so it has to be read back as unsigned.
  m_writer.PutInt(static_cast<Int32>(static_cast<UInt32>(size)));
  m_writer.PutRef(cs_resource);
  m_writer.PutRef(cs_kept);
  m_writer.PutRef(decode_kept);
  m_writer.PutByte(mask ? 1 : 0);
  m_writer.PutByte(interpolate ? 1 : 0);
  m_writer.PutByte(static_cast<Byte>(intent));
  bool ok = true;
  if (!chain) {
    // Plain data is read through the lexer's own reader, which then stands right behind it.
    m_writer.PushBack(m_stream, size);
  } else {
    try {
      Filters::FilterReader in;
      in.AttachFilter(chain.get());
      m_writer.PushBack(in, size);
      Byte scratch[4096];
      // Encoded data may go on after the last byte needed, such as an end marker, so the chain is
      // read to its end before the lexer resumes.
      while (in.Read(scratch, sizeof scratch) > 0) {
      }
      in.Commit();
      for (Filters::Filter* f = chain.get(); f; f = f->GetAttachedFilter()) f->Flush();
    } catch (const Common::Exception&) {
      // The record is dropped, but the method goes on, so that the end of the image is still
      // skipped.
      m_writer.Abandon();
      ok = false;
    }
    // The chain is taken down before the lexer reads from the source again.
    chain.reset();
  }
  const int ch = m_stream.Peek();
  if (ch < 0 || SDF::IsPdfWhite(ch) || SDF::IsPdfDelimiter(ch)) {
    m_stream.Get();
  } else if (ch == 'E') {
    m_stream.Get();
    if (m_stream.Peek() == 'I') m_stream.Get();
  } else if (ch == 'I') {
    m_stream.Get();
  }
  return ok;
}

// Picks the handler by the first character and then by the exact length, so that s, sc, scn and sh
// stay apart. True lets the segment go on and false ends it. Operators with too few operands write
// nothing and return true.
bool DispListBuilder::OprDispatch(const char* op) {
  const char c0 = op[0];
  // Each character is read only if the one before wasn't the terminator, so short tokens are not
  // overrun.
  const char c1 = c0 ? op[1] : 0;
  const char c2 = c1 ? op[2] : 0;
  const bool one = !c1, two = c1 && !c2, three = c2 && !op[3];
  auto simple = [&](Byte code) {
    m_writer.PutByte(code);
    return true;
  };
  switch (c0) {
    case 'b':
      if (one) return simple(k_b);
      if (c1 == '*' && two) return simple(k_b_star);
      break;
    case 'B':
      if (one) return simple(k_B);
      if (c1 == '*' && two) return simple(k_B_star);
      if (c1 == 'T' && two) return simple(k_BT);
      // Nothing is written for BI. The stack is cleared before the next operator, so ID finds just
      // the image's own keys and values.
      if (c1 == 'I' && two) return true;
      if (c1 == 'X' && two) return true;
      if (c1 == 'D' && c2 == 'C' && three) return DoMarked(k_BDC);
      if (c1 == 'M' && c2 == 'C' && three) {
        if (Count() < 1) return true;
        SDF::Obj* tag = m_operand_stack.PopObj();
        m_writer.PutByte(k_BMC);
        PutOwned(tag);
        return false;
      }
      break;
    case 'c':
      if (one) return Ops(k_c, 6), true;
      if (c1 == 'm' && two) {
        if (Count() < 6) return true;
        double m[6];
        const UInt32 b = Count() - 6;
        for (UInt32 i = 0; i < 6; ++i) m[i] = NumAt(b + i);
        m_writer.Reserve(1 + kMatrixSize);
        m_writer.PutByte(k_cm);
        m_writer.PutMatrix(m);
        return true;
      }
      if (c1 == 's' && two) return Soft(&DispListBuilder::ColorSpace, false);
      break;
    case 'C':
      if (c1 == 'S' && two) return Soft(&DispListBuilder::ColorSpace, true);
      break;
    case 'd':
      if (one) return DoDash();
      if (c1 == '0' && two) return Ops(k_d0, 2), true;
      if (c1 == '1' && two) return Ops(k_d1, 6), true;
      break;
    case 'D':
      if (c1 == 'o' && two) return Soft(&DispListBuilder::DoXObjectOp, false);
      if (c1 == 'P' && two) return DoMarked(k_DP);
      break;
    case 'E':
      // The segment ends with the marked content.
      if (c1 == 'M' && c2 == 'C' && three) return simple(k_EMC), false;
      if (c1 == 'T' && two) return simple(k_ET);
      if (c1 == 'I' && two) return true;
      if (c1 == 'X' && two) return true;
      break;
    case 'f':
      if (one) return simple(k_f);
      if (c1 == '*' && two) return simple(k_f_star);
      break;
    case 'F':
      // F is written as f, so a reader has one case for both.
      if (one) return simple(k_f);
      break;
    case 'g':
      if (one) return Ops(k_g, 1), true;
      if (c1 == 's' && two) return Soft(&DispListBuilder::DoGSOp, false);
      break;
    case 'G':
      if (one) return Ops(k_G, 1), true;
      break;
    case 'h':
      if (one) return simple(k_h);
      break;
    case 'i':
      if (one) return Ops(k_i, 1), true;
      break;
    case 'I':
      if (c1 == 'D' && two) return InlineImage();
      break;
    case 'j':
      if (one) return Ops(k_j, 1), true;
      break;
    case 'J':
      if (one) return Ops(k_J, 1), true;
      break;
    case 'k':
      if (one) return Ops(k_k, 4), true;
      break;
    case 'K':
      if (one) return Ops(k_K, 4), true;
      break;
    case 'l':
      if (one) {
        const UInt32 n = Count();
        // Operands that are not plain numbers make this operator do nothing, where Ops by itself
        // would go on to read them as objects.
        if (n >= 2 && m_operand_stack.IsNumberAt(n - 2) && m_operand_stack.IsNumberAt(n - 1)) Ops(k_l, 2);
        return true;
      }
      break;
    case 'm':
      if (one) return Ops(k_m, 2), true;
      break;
    case 'M':
      if (one) return Ops(k_M, 1), true;
      if (c1 == 'P' && two) {
        if (Count() < 1) return true;
        SDF::Obj* tag = m_operand_stack.PopObj();
        m_writer.PutByte(k_MP);
        PutOwned(tag);
        return false;
      }
      break;
    case 'n':
      if (one) return simple(k_n);
      break;
    case 'q':
      if (one) return simple(k_q);
      break;
    case 'Q':
      if (one) return simple(k_Q);
      break;
    case 'r':
      if (c1 == 'e' && two) return Ops(k_re, 4), true;
      if (c1 == 'g' && two) return Ops(k_rg, 3), true;
      if (c1 == 'i' && two) {
        const UInt32 n = Count();
        if (n >= 1 && m_operand_stack.IsNameAt(n - 1)) {
          const double code = IntentCode(m_operand_stack.GetNameAt(n - 1));
          m_writer.PutOpFloats(k_ri, &code, 1);
        }
        return true;
      }
      break;
    case 'R':
      if (c1 == 'G' && two) return Ops(k_RG, 3), true;
      break;
    case 's':
      if (one) return simple(k_s);
      if (c1 == 'h' && two) return Soft(&DispListBuilder::DoShOp, false);
      if (c1 == 'c' && two) return DoSC(false);
      if (c1 == 'c' && c2 == 'n' && three) return DoSCN(false);
      break;
    case 'S':
      if (one) return simple(k_S);
      if (c1 == 'C' && two) return DoSC(true);
      if (c1 == 'C' && c2 == 'N' && three) return DoSCN(true);
      break;
    case 'T':
      if (!two) break;
      switch (c1) {
        case 'c':
          // As with l, an operand that isn't a plain number is ignored instead of raising an
          // exception.
          if (Count() >= 1 && m_operand_stack.IsNumberAt(Count() - 1)) Ops(k_Tc, 1);
          return true;
        case 'w': return Ops(k_Tw, 1), true;
        case 'z': return Ops(k_Tz, 1), true;
        case 'L': return Ops(k_TL, 1), true;
        case 's': return Ops(k_Ts, 1), true;
        case 'r':
          if (Count() >= 1) {
            // The mode is brought into integer range before it is stored as a float.
            const double v = SDF::SaturateToInt32(NumAt(Count() - 1));
            m_writer.PutOpFloats(k_Tr, &v, 1);
          }
          return true;
        case 'f': return Soft(&DispListBuilder::DoTfOp, false);
        case 'd': return Ops(k_Td, 2), true;
        case 'D': return Ops(k_TD, 2), true;
        case '*': return simple(k_T_star);
        case 'm': {
          if (Count() < 6) return true;
          double m[6];
          const UInt32 b = Count() - 6;
          for (UInt32 i = 0; i < 6; ++i) m[i] = NumAt(b + i);
          m_writer.Reserve(1 + kMatrixSize);
          m_writer.PutByte(k_Tm);
          m_writer.PutMatrix(m);
          return true;
        }
        case 'j':
        case 'J': {
          if (Count() < 1) return true;
          const SDF::OperandStack::Entry& top = m_operand_stack.EntryAt(Count() - 1);
          if (c1 == 'J' && top.m_type == SDF::OperandStack::eArray) {
            // The lexed array's items go straight into the list's store:
            // no object per item.
            TextArray* items = m_owner.GetTextArrays().Add(m_operand_stack, top);
            m_operand_stack.Pop();
            m_writer.PutByte(k_TJ);
            m_writer.PutRef(items);
            return true;
          }
          if (c1 == 'j' && top.m_type == SDF::OperandStack::eString) {
            // A lexed string goes to the store too: no object per string.
            TextString* text = m_owner.GetTextArrays().AddString(top.bytes, top.m_len);
            m_operand_stack.Pop();
            m_writer.PutByte(k_Tj);
            m_writer.PutRef(text);
            return true;
          }
          // What remains is the unusual pairing, such as Tj with an array or TJ with a string, or
          // an operand not held in lexed form. It is kept as an object.
          SDF::Obj* operand = m_operand_stack.PopObj();
          m_writer.PutByte(c1 == 'j' ? k_Tj : k_TJ);
          PutOwned(operand);
          return true;
        }
        default: break;
      }
      break;
    case '\'':
      if (one) {
        if (Count() < 1) return true;
        SDF::Obj* s = TakeString();
        m_writer.PutByte(k_Quote);
        m_writer.PutRef(s);
        return true;
      }
      break;
    case '"':
      if (one) {
        if (Count() < 3) return true;
        const UInt32 b = Count() - 3;
        // Both spacings are read while the string is still on the stack, so a bad number raises
        // its exception before the string is stored.
        const double aw = NumAt(b), ac = NumAt(b + 1);
        SDF::Obj* s = TakeString();
        // One op byte, eight for the reference and four for each of the two floats.
        m_writer.Reserve(1 + 8 + 8);
        m_writer.PutByte(k_DoubleQuote);
        m_writer.PutRef(s);
        m_writer.PutFloat(aw);
        m_writer.PutFloat(ac);
        return true;
      }
      break;
    case 'v':
      if (one) return Ops(k_v, 4), true;
      break;
    case 'w':
      if (one) return Ops(k_w, 1), true;
      break;
    case 'W':
      if (one) return simple(k_W);
      if (c1 == '*' && two) return simple(k_W_star);
      break;
    case 'y':
      if (one) return Ops(k_y, 4), true;
      break;
    default:
      break;
  }
  // An unknown operator is ignored and doesn't count as a failure; only endstream ends the
  // segment.
  return !Is(op, "endstream");
}

}  // namespace PDF
}  // namespace zel
