// Runs one content-stream operator on the current level's element.
#include <cstring>

#include "Common/Exception.h"
#include "PDF/ColorHelpers.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {
// Gives a popped operand a shared owner that frees it with the object layer's own deleter. Pass
// only an object the caller owns, as PopObj returns; a resource object is not the caller's to
// free.
std::shared_ptr<SDF::Obj> Hold(SDF::Obj* o) { return std::shared_ptr<SDF::Obj>(o, SDF::ObjDeleter()); }
}  // namespace

// Reads operand i in place when it is stored as a number, else through its object. A null object
// or one that is no number ends in an exception, so a handler that must not throw has to test the
// operand first or catch.
double ElementReaderImpl::NumAtObject(UInt32 i) {
  if (m_operand_stack.IsNumberAt(i)) return m_operand_stack.GetNumberAt(i);
  SDF::Obj* o = m_operand_stack.GetObjAt(i);
  if (!o) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
  return o->GetNumber();  // throws the object layer's type error
}

// Returns true in every case, the same value the state operators give, so a handler can leave with
// "return ReportErrorAndSkip(...)" and reading goes on with the next operator.
bool ElementReaderImpl::ReportErrorAndSkip(const char* text) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "ReportErrorAndSkip", text);
  Record(SDF::Finding::e_reported_content, SDF::kCheckedLevels);
  return true;
}

// The macro returns from the function around it, so it fits only members that return bool. Placed
// before the first operand is read, it drops an operator with too few operands before any state
// has changed.
#define ZEL_NEED(n, text) \
  if (Count() < (n)) return ReportErrorAndSkip(text)

// Serves g, rg, k and their stroking forms. The operator's first letter alone fixes both the
// component count and the device space, so op has to be one of those names.
bool ElementReaderImpl::DoColor(const char* op, bool stroke) {
  // Setting bit 0x20 folds upper case to lower: 'G' (0x47) becomes 'g' (0x67) and 'R' (0x52)
  // becomes 'r' (0x72).
  const char c = op[0] | 0x20;  // lower case
  const Int32 n = c == 'g' ? 1 : c == 'r' ? 3 : 4;
  ZEL_NEED(static_cast<UInt32>(n), op);
  // Counts from the top, so surplus operands below are ignored: with 5 operands and rg, b is 2 and
  // operands 2, 3 and 4 are read.
  const UInt32 b = Count() - static_cast<UInt32>(n);
  // Four is the largest n. For gray and RGB the tail stays unset, which is why n is passed along
  // with the array.
  double comps[4];
  for (Int32 i = 0; i < n; ++i) comps[i] = NumAt(b + static_cast<UInt32>(i));
  const ColorSpace::Type fam = n == 1 ? ColorSpace::e_device_gray : n == 3 ? ColorSpace::e_device_rgb
                                                                           : ColorSpace::e_device_cmyk;
  return mp_element->SetDeviceColor(stroke, fam, comps, n);
}

// The top operand may be a device or Pattern name, the name of a resource, or an array written in
// the content. An exception on the way is turned into a reported, skipped operator.
bool ElementReaderImpl::DoColorSpace(bool stroke, const char* op) {
  ZEL_NEED(1, op);
  try {
    const UInt32 last = Count() - 1;
    if (m_operand_stack.IsNameAt(last)) {
      const char* name = m_operand_stack.GetNameAt(last);
      // These four names are taken as they stand, before the resources are searched, so a resource
      // stored under one of them is not looked up here.
      if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "DeviceGray") || !std::strcmp(name, "DeviceCMYK") ||
          !std::strcmp(name, "Pattern")) {
        std::shared_ptr<SDF::Obj> held = Hold(m_operand_stack.PopObj());
        if (stroke) PDF::SetStrokeColorSpace(*mp_element, std::move(held));
        else PDF::SetFillColorSpace(*mp_element, std::move(held));
        return true;
      }
      SDF::Obj* res = m_resources.FindResource("ColorSpace", name);
      // An unknown name is recorded as a finding and the operator does nothing: the colour space
      // set before it stays in force.
      if (!res) {
        Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
        return true;
      }
      // The resource object is passed without Hold because it did not come off the operand stack
      // and is not owned here.
      mp_element->SetColorSpace(stroke, ColorSpace(res));
      return true;
    }
    SDF::Obj* top = m_operand_stack.GetObjAt(last);
    if (top && top->IsArray()) {
      // An array written in the content exists only as an operand, so it is popped and its
      // ownership passed on before the stack is cleared of it.
      std::shared_ptr<SDF::Obj> held = Hold(m_operand_stack.PopObj());
      if (stroke) PDF::SetStrokeColorSpace(*mp_element, std::move(held));
      else PDF::SetFillColorSpace(*mp_element, std::move(held));
      return true;
    }
    return ReportErrorAndSkip(op);
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip(op);
  }
}

// Sets a colour from plain components, or a pattern from a trailing name with optional components
// below it. All operands on the stack count, from index 0, so a surplus one is read as a
// component.
bool ElementReaderImpl::DoSCN(bool stroke, const char* op) {
  ZEL_NEED(1, op);
  const UInt32 n = Count();
  ColorPt color;
  // A colour of more than four components has its colorant count set before any component is
  // stored.
  if (n > 4) color.SetColorantNum(static_cast<Int32>(n));
  // Stops one short of the top, because the last operand may be a pattern name. For "0.2 0.4 0.6
  // /P0" n is 4 and components 0 to 2 are filled; without a name the last component is added
  // further down.
  for (UInt32 i = 0; i + 1 < n; ++i) color.Set(static_cast<Int32>(i), NumAt(i));
  GStateImpl& gs = *mp_element->CurrentGState();
  if (m_operand_stack.IsNameAt(n - 1)) {
    try {
      Int32 level = -1;
      SDF::Obj* pattern = m_resources.GetResource("Pattern", m_operand_stack.GetNameAt(n - 1), &level);
      // A pattern whose own content is being read right now would open itself again without end.
      // It is replaced by RGB white (1, 1, 1), and the operator still counts as handled.
      if (IsOpenLevel(pattern)) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "DoSCN",
                                stroke ? "SCN: Recursive Patterns are Invalid." : "scn: Recursive Patterns are Invalid.");
        const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
        if (stroke) gs.SetStrokeColorSpace(rgb), gs.SetStrokeColor(ColorPt(1, 1, 1));
        else gs.SetFillColorSpace(rgb), gs.SetFillColor(ColorPt(1, 1, 1));
        return true;
      }
      // The lookup also reports the resource level that held the pattern; that level is converted
      // to a display-list id and kept with the colour.
      PatternColor pc(pattern, ConvertResourceId2DisplistId(level));
      if (stroke) gs.SetStrokeColor(pc, color);
      else gs.SetFillColor(pc, color);
      return true;
    } catch (const Common::Exception&) {
      return ReportErrorAndSkip(op);
    }
  }
  // Reached only when the top operand is no name, so it is the last component, left out by the
  // loop above.
  color.Set(static_cast<Int32>(n - 1), NumAt(n - 1));
  if (stroke) gs.SetStrokeColor(color);
  else gs.SetFillColor(color);
  return true;
}

// Turns a named XObject into the current element. The result is that of CreateFromXObject, except
// that a failed lookup, a failed creation or a recursive form is reported and skipped.
bool ElementReaderImpl::DoDo() {
  ZEL_NEED(1, "Do");
  SDF::Obj* xobj = nullptr;
  try {
    xobj = m_resources.GetResource("XObject", m_operand_stack.GetNameAt(Count() - 1));
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("Do");
  }
  // Checked before the element is touched: a form that invokes itself, directly or through another
  // open form, would otherwise nest without end.
  if (IsOpenLevel(xobj)) return ReportErrorAndSkip("Do: Recursive forms are invalid.");
  bool go_on = true;
  try {
    go_on = mp_element->CreateFromXObject(xobj);
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("Do");
  }
  // The optional-content entry is pushed only for a drawn XObject, since
  // the next Next pops it only then.
  if (mp_oc && mp_element->m_ready) {
    // Null is pushed when the XObject has no OC dictionary, so that each drawn XObject adds
    // exactly one entry and the later pop stays balanced. Visibility is asked for after the push
    // so that it takes the new entry into account.
    SDF::Obj* oc = xobj->FindObj("OC");
    OCPush(oc && oc->IsDict() ? oc : nullptr);
    mp_element->m_visible = OCVisible();
  }
  if (!mp_element->m_ready) Record(SDF::Finding::e_unusual_xobject, SDF::kAnyPdfALevel);
  return go_on;
}

// Looks up the named dictionary and lets the element apply it. Lookup failures, a wrong type and
// exceptions while applying all end as a skipped operator.
bool ElementReaderImpl::DoGS() {
  ZEL_NEED(1, "gs");
  try {
    SDF::Obj* dict = m_resources.FindResource("ExtGState", m_operand_stack.GetNameAt(Count() - 1));
    if (!dict || !dict->IsDict()) return ReportErrorAndSkip("gs");
    SDF::Obj* smask = dict->FindObj("SMask");
    // A soft mask whose group is being read at the moment cannot be set from inside that group,
    // since it would then depend on itself.
    if (smask && IsOpenLevel(smask)) return ReportErrorAndSkip("gs: Recursive Soft Masks are Invalid.");
    // Fonts are made by the reader, so the element gets MakeFont as a callback for a font entry it
    // meets in the dictionary.
    return mp_element->ApplyExtGState(dict, mp_sdfdoc, [this](SDF::Obj* fd) { return MakeFont(fd); });
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("gs: Skipping Invalid GState");
  }
}

// Unlike the state operators, a successful sh returns false, because the shading is itself an
// element to hand out.
bool ElementReaderImpl::DoSh() {
  ZEL_NEED(1, "sh");
  try {
    SDF::Obj* sh = m_resources.GetResource("Shading", m_operand_stack.GetNameAt(Count() - 1));
    mp_element->SetShading(sh);
    return false;
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("sh");
  }
}

// For "/F1 12 Tf" with nothing below, b is 0: the name is operand 0 and the size operand 1. A
// missing font or a size that is no number is caught and leaves the operator skipped.
bool ElementReaderImpl::DoTf() {
  ZEL_NEED(2, "Tf");
  const UInt32 b = Count() - 2;
  try {
    SDF::Obj* fd = m_resources.GetFont(m_operand_stack.GetNameAt(b), false);
    // Read before MakeFont runs, so a bad size is found before a font is made for nothing.
    const double size = NumAt(b + 1);
    return mp_element->SetTextFont(MakeFont(fd), size);
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("Tf");
  }
}

// Shared by BDC and DP, told apart by the first letter. The properties operand is either a name,
// looked up in the resources, or an object written in the content. Success returns false, as the
// marked-content mark is an element.
bool ElementReaderImpl::DoMarkedContent(const char* op) {
  const bool bdc = op[0] == 'B';
  ZEL_NEED(2, op);
  SDF::Obj* looked_up = nullptr;
  if (m_operand_stack.IsNameAt(Count() - 1)) {
    try {
      looked_up = m_resources.GetResource("Properties", m_operand_stack.GetNameAt(Count() - 1));
    } catch (const Common::Exception& e) {
      // A point with unknown properties can simply be dropped. A BDC goes on without them, because
      // its EMC is still to come and will close an entry.
      if (!bdc) return ReportErrorAndSkip(op);
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "DoMarkedContent", e.GetMessage());
    }
  }
  // The properties lie on top and the tag below, so the pops must keep this order. The owner frees
  // the properties operand on return unless it is released to the element; when a name was looked
  // up, that name is what gets freed.
  SDF::ObjPtr props(m_operand_stack.PopObj());
  SDF::Obj* tag = m_operand_stack.PopObj();
  // With optional content in use, a BDC that gets this far pushes an entry, null when it controls
  // no visibility, so that EMC has one to pop. BMC gets its entry in OprDispatch instead.
  if (bdc && mp_oc) {
    // Only an OC tag with a dictionary found through the resources controls visibility; a
    // dictionary written in the content does not.
    const bool oc = tag && tag->IsName() && !std::strcmp(tag->GetName(), "OC") && looked_up && looked_up->IsDict();
    OCPush(oc ? looked_up : nullptr);
    if (oc) mp_element->m_visible = OCVisible();
  }
  const Element::Type kind = bdc ? Element::e_marked_content_begin : Element::e_marked_content_point;
  // The last argument tells whether the element takes over the properties: false for a dictionary
  // the resources own, true for the released operand.
  if (looked_up) mp_element->SetMarkedContent(kind, tag, looked_up, false);
  else mp_element->SetMarkedContent(kind, tag, props.release(), true);
  return false;
}

// Operands are addressed from the top: the k operands an operator reads
// start at Base(k); surplus operands below them are ignored.
UInt32 ElementReaderImpl::Base(UInt32 k) {
  // With 8 operands, Base(6) is 2. With fewer than k the result is 0 rather than a wrapped
  // unsigned value, so it does not reveal the shortage and the count must be tested before the
  // operands are read.
  const UInt32 n = Count();
  return n >= k ? n - k : 0;
}

// A stray endstream returns false and leaves no finding. Other unknown keywords are recorded and
// passed over with true.
bool ElementReaderImpl::Unrecognised(const char* op) {
  if (!std::strcmp(op, "endstream")) return false;
  Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
  return true;
}

// Has a quick path for arrays held on the stack and a slower one through objects. Both gather the
// whole list before SetDashPattern, so an exception on a bad item leaves the old pattern in force.
bool ElementReaderImpl::SetDash() {
  ZEL_NEED(2, "d");
  const UInt32 b = Base(2);
  std::vector<double> dashes;
  const SDF::OperandStack::Entry& entry = m_operand_stack.EntryAt(b);
  if (entry.m_type == SDF::OperandStack::eArray) {
    // The usual dash array, all numbers, is read in place.
    const SDF::OperandStack::Entry* items = m_operand_stack.ItemsOf(entry);
    bool numbers = true;
    // Stops at the first item that is no plain number. An empty array passes as all numbers, so
    // "[] 0 d" sets an empty pattern, a solid line, from here.
    for (UInt32 i = 0; i < entry.m_len && numbers; ++i) numbers = items[i].m_type == SDF::OperandStack::eNumber;
    if (numbers) {
      for (UInt32 i = 0; i < entry.m_len; ++i) dashes.push_back(items[i].num);
      mp_element->CurrentGState()->SetDashPattern(dashes, NumAt(b + 1));
      return true;
    }
  }
  // Handles arrays that are objects or hold items other than plain numbers. A wrong type throws
  // out of this method instead of being reported here.
  SDF::Obj* arr = m_operand_stack.GetObjAt(b);
  if (!arr || !arr->IsArray()) SDF::Obj::IllegalFunctionException(arr, "GetAt");
  for (UInt32 i = 0; i < arr->Size(); ++i) {
    SDF::Obj* item = arr->GetAt(i);
    if (!item) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
    dashes.push_back(item->GetNumber());
  }
  mp_element->CurrentGState()->SetDashPattern(dashes, NumAt(b + 1));
  return true;
}

bool ElementReaderImpl::ConcatMatrix() {
  ZEL_NEED(6, "cm");
  const UInt32 b = Base(6);
  // All six numbers are read before anything is changed, so an exception from an operand leaves
  // the matrix and the adjustments as they were.
  const double a = NumAt(b), bb = NumAt(b + 1), c = NumAt(b + 2), d = NumAt(b + 3), h = NumAt(b + 4),
               v = NumAt(b + 5);
  mp_element->m_last_pos_adjust = mp_element->m_pending_adjust = 0;
  mp_element->CurrentGState()->Concat(a, bb, c, d, h, v);
  return true;
}

// sc and SC take the components of the current space; another count than
// 1, 3 or 4 is read as scn or SCN.
bool ElementReaderImpl::SetComponents(bool stroke) {
  // The whole stack is taken as the colour, from index 0, and its size picks the path. Surplus
  // operands are therefore not ignored here: two operands go to DoSCN, and so do none, which it
  // reports as missing.
  const UInt32 n = Count();
  if (n == 1 || n == 3 || n == 4) {
    ColorPt color;
    for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<Int32>(i), NumAt(i));
    GStateImpl& gs = *mp_element->CurrentGState();
    if (stroke) gs.SetStrokeColor(color);
    else gs.SetFillColor(color);
    return true;
  }
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "OprDispatch",
                          stroke ? "Invalid number of arguments for SC operator."
                                 : "Invalid number of arguments for sc operator.");
  return DoSCN(stroke, stroke ? "SCN" : "scn");
}

bool ElementReaderImpl::LineTo() {
  const UInt32 b = Base(2);
  // The count comes first, because Base(2) is 0 for a single operand and b + 1 would then lie past
  // it. The type tests make a wrong operand a reported error instead of an exception.
  if (Count() < 2 || !m_operand_stack.IsNumberAt(b) || !m_operand_stack.IsNumberAt(b + 1))
    return ReportErrorAndSkip("l");
  return mp_element->l(NumAt(b), NumAt(b + 1));
}

// The graphics-state operators of one letter: w J j M i.
bool ElementReaderImpl::StateParameter(char op) {
  // The macro wants a string for its report, and op is a single character.
  const char text[2] = {op, '\0'};
  ZEL_NEED(1, text);
  GStateImpl& gs = *mp_element->CurrentGState();
  const double v = NumAt(Base(1));
  switch (op) {
    case 'w': gs.SetLineWidth(v); break;
    // Cap and join are integers; saturating keeps a huge operand such as 1e12 from overflowing the
    // conversion.
    case 'J': gs.SetLineCap(SDF::SaturateToInt32(v)); break;
    case 'j': gs.SetLineJoin(SDF::SaturateToInt32(v)); break;
    case 'M': gs.SetMiterLimit(v); break;
    // Stands for 'i', the one letter OprDispatch sends here that has no case above.
    default: gs.SetFlatness(v); break;
  }
  return true;
}

// Path construction: m c v y re.
bool ElementReaderImpl::PathSegment(const char* op) {
  ElementBuilderImpl& e = *mp_element;
  // The first letter is enough, since OprDispatch has already matched the whole keyword. The
  // default branch is re. Each branch checks its count before it reads, so a short operator adds
  // nothing to the path.
  switch (op[0]) {
    case 'm': {
      ZEL_NEED(2, "m");
      const UInt32 b = Base(2);
      return e.m(NumAt(b), NumAt(b + 1));
    }
    case 'c': {
      ZEL_NEED(6, "c");
      const UInt32 b = Base(6);
      return e.c(NumAt(b), NumAt(b + 1), NumAt(b + 2), NumAt(b + 3), NumAt(b + 4), NumAt(b + 5));
    }
    case 'v': {
      ZEL_NEED(4, "v");
      const UInt32 b = Base(4);
      return e.v(NumAt(b), NumAt(b + 1), NumAt(b + 2), NumAt(b + 3));
    }
    case 'y': {
      ZEL_NEED(4, "y");
      const UInt32 b = Base(4);
      return e.y(NumAt(b), NumAt(b + 1), NumAt(b + 2), NumAt(b + 3));
    }
    default: {
      ZEL_NEED(4, "re");
      const UInt32 b = Base(4);
      return e.re(NumAt(b), NumAt(b + 1), NumAt(b + 2), NumAt(b + 3));
    }
  }
}

// The operators of two characters that start with T, and T*.
bool ElementReaderImpl::TextOperator(const char* op) {
  const char c1 = op[1];
  ElementBuilderImpl& e = *mp_element;
  GStateImpl& gs = *e.CurrentGState();
  // Computed for every case at once, and 0 when operands are missing, so each case must check the
  // count before it uses its base.
  const UInt32 b1 = Base(1), b2 = Base(2), b6 = Base(6);
  switch (c1) {
    case 'c':
      // Tests the type as well as the count, so a string before Tc is reported rather than thrown
      // as a type error.
      if (Count() < 1 || !m_operand_stack.IsNumberAt(b1)) return ReportErrorAndSkip("Tc");
      gs.SetCharSpacing(NumAt(b1));
      return true;
    case 'w':
      ZEL_NEED(1, "Tw");
      gs.SetWordSpacing(NumAt(b1));
      return true;
    case 'z':
      ZEL_NEED(1, "Tz");
      gs.SetHorizontalScale(NumAt(b1));
      return true;
    case 'L':
      ZEL_NEED(1, "TL");
      gs.SetLeading(NumAt(b1));
      return true;
    case 'r':
      ZEL_NEED(1, "Tr");
      gs.SetTextRenderMode(SDF::SaturateToInt32(NumAt(b1)));
      return true;
    case 's':
      ZEL_NEED(1, "Ts");
      gs.SetTextRise(NumAt(b1));
      return true;
    case 'f':
      return DoTf();
    case 'd':
      ZEL_NEED(2, "Td");
      return e.Td(NumAt(b2), NumAt(b2 + 1));
    case 'D':
      ZEL_NEED(2, "TD");
      return e.TD(NumAt(b2), NumAt(b2 + 1));
    case '*':
      return e.TStar();
    case 'm':
      ZEL_NEED(6, "Tm");
      return e.Tm(NumAt(b6), NumAt(b6 + 1), NumAt(b6 + 2), NumAt(b6 + 3), NumAt(b6 + 4), NumAt(b6 + 5));
    case 'j':
      // TakeTextOperand reads entry Count() - 1, which wraps to a huge index on an empty stack, so
      // this check has to come first. ShowString has no parameters: the string must be in the
      // element before the call.
      ZEL_NEED(1, "Tj");
      TakeTextOperand(false);
      return e.ShowString();
    case 'J':
      ZEL_NEED(1, "TJ");
      TakeTextOperand(true);
      return e.ShowArray();
    default:
      return Unrecognised(op);
  }
}

// ' and ": a line move, then the string.
bool ElementReaderImpl::NextLineAndShow(bool with_spacing) {
  if (!with_spacing) {
    ZEL_NEED(1, "Special1 '");
    TakeTextOperand(false);
    return mp_element->ShowOnNextLine();
  }
  ZEL_NEED(3, "Special2 \"");
  // For a stack holding 2, 0.5 and (Hi), b is 0: word spacing 2, character spacing 0.5, with the
  // string on top.
  const UInt32 b = Base(3);
  // Both numbers are read before TakeTextOperand pops the string, while the count on which b rests
  // still holds.
  const double aw = NumAt(b), ac = NumAt(b + 1);
  TakeTextOperand(false);
  GStateImpl& gs = *mp_element->CurrentGState();
  // Both spacings are set before the string is shown, so they already apply to it; they are not
  // restored afterwards.
  gs.SetWordSpacing(aw);
  gs.SetCharSpacing(ac);
  return mp_element->ShowOnNextLine();
}

namespace {

// Accepts a number stored in the entry or a direct number object; an indirect object is refused
// even if it is a number.
bool IsNumberEntry(const SDF::OperandStack::Entry& e) {
  return e.m_type == SDF::OperandStack::eNumber ||
         (e.m_type == SDF::OperandStack::eObject && e.obj && !e.obj->IsIndirect() && e.obj->IsNumber());
}

// Call only after IsNumberEntry has accepted the entry: for anything but a stored number it uses
// obj without testing it.
double NumberOfEntry(const SDF::OperandStack::Entry& e) {
  return e.m_type == SDF::OperandStack::eNumber ? e.num : e.obj->GetNumber();
}

}  // namespace

// One item of a TJ array into the element's text operand.
void ElementReaderImpl::AddTextItem(const SDF::OperandStack::Entry& item) {
  using Stack = SDF::OperandStack;
  ElementBuilderImpl& e = *mp_element;
  switch (item.m_type) {
    case Stack::eString:
      e.AddTextString(item.bytes, item.m_len);
      return;
    case Stack::eNumber:
      e.AddTextNumber(item.num);
      return;
    case Stack::eArray: {
      // Two or three items starting with two numbers form a placement, and a third is accepted but
      // not used. The length is tested first, so parts[0] and parts[1] exist when they are looked
      // at. Any other array is noted as such.
      const Stack::Entry* parts = m_operand_stack.ItemsOf(item);
      if ((item.m_len == 2 || item.m_len == 3) && IsNumberEntry(parts[0]) && IsNumberEntry(parts[1]))
        e.AddTextPlacement(NumberOfEntry(parts[0]), NumberOfEntry(parts[1]));
      else
        e.AddTextOtherArray();
      return;
    }
    // The same choices as above for an item held as an object. Every access is guarded, so a null
    // or unexpected item, such as a name, is marked bad and the rest of the TJ array is still
    // read.
    case Stack::eObject: {
      SDF::Obj* o = item.obj;
      if (o && o->IsString()) {
        e.AddTextString(o->GetBuffer(), o->Size());
      } else if (o && o->IsNumber()) {
        e.AddTextNumber(o->GetNumber());
      } else if (o && o->IsArray() && (o->Size() == 2 || o->Size() == 3) && o->GetAt(0) && o->GetAt(0)->IsNumber() &&
                 o->GetAt(1) && o->GetAt(1)->IsNumber()) {
        e.AddTextPlacement(o->GetAt(0)->GetNumber(), o->GetAt(1)->GetNumber());
      } else if (o && o->IsArray()) {
        e.AddTextOtherArray();
      } else {
        e.AddTextBadItem();
      }
      return;
    }
    default:
      e.AddTextBadItem();
      return;
  }
}

// The top operand becomes the element's text operand (its bytes copied) and
// leaves the stack: for TJ the items of an array, else a string, an operand
// of another kind giving no items or an empty string.
void ElementReaderImpl::TakeTextOperand(bool as_array) {
  using Stack = SDF::OperandStack;
  ElementBuilderImpl& e = *mp_element;
  // This reference, and the item pointers taken from it, are used until the end of the method, so
  // the pop must stay the last step.
  const Stack::Entry& top = m_operand_stack.EntryAt(Count() - 1);
  SDF::Obj* obj = top.m_type == Stack::eObject ? top.obj : nullptr;
  if (as_array) {
    if (top.m_type == Stack::eArray) {
      e.ClearTextOperand(true);
      const Stack::Entry* items = m_operand_stack.ItemsOf(top);
      for (UInt32 i = 0; i < top.m_len; ++i) AddTextItem(items[i]);
    } else if (obj && obj->IsArray()) {
      e.ClearTextOperand(true);
      for (UInt32 i = 0; i < obj->Size(); ++i) {
        // Each element of an array object is wrapped in a temporary entry, so that AddTextItem
        // serves both forms of array. The entry only borrows the element.
        Stack::Entry item{};
        item.m_type = Stack::eObject;
        item.obj = obj->GetAt(i);
        AddTextItem(item);
      }
    } else {
      e.ClearTextOperand(false);
    }
  } else {
    e.ClearTextOperand(false);
    if (top.m_type == Stack::eString) e.AddTextString(top.bytes, top.m_len);
    else if (obj && obj->IsString()) e.AddTextString(obj->GetBuffer(), obj->Size());
    else e.AddTextString(nullptr, 0);
  }
  m_operand_stack.Pop();
}

// d0 has two operands; d1 has the same two followed by four for the glyph's bounding box. They are
// read from the top of the stack in that order.
bool ElementReaderImpl::Type3Metrics(bool with_box) {
  if (!with_box) {
    ZEL_NEED(2, "d0");
    const UInt32 b = Base(2);
    return mp_element->d0(NumAt(b), NumAt(b + 1));
  }
  ZEL_NEED(6, "d1");
  const UInt32 b = Base(6);
  return mp_element->d1(NumAt(b), NumAt(b + 1), NumAt(b + 2), NumAt(b + 3), NumAt(b + 4), NumAt(b + 5));
}

// The marked-content points and begins without properties: MP and BMC.
bool ElementReaderImpl::MarkedContentTag(Element::Type kind, const char* op) {
  ZEL_NEED(1, op);
  // The tag is popped, not just read, and nothing here frees it afterwards: it passes to the
  // element. There are no properties, hence null and false.
  mp_element->SetMarkedContent(kind, m_operand_stack.PopObj(), nullptr, false);
  return false;
}

// A counter rather than a flag, so that sections can nest: after BX BX EX the depth is still 1.
bool ElementReaderImpl::CompatibilitySection(bool begin) {
  if (begin) ++mp_element->m_compat_depth;
  else --mp_element->m_compat_depth;
  return true;
}

// W and W*: the clip takes effect with the next painting operator.
bool ElementReaderImpl::Clip(bool nonzero) {
  mp_element->SetClip(nonzero);
  return true;
}

// Closes what BMC or BDC opened: first the optional-content entry, then the element's own mark.
// Returns false, as the opening operators do on success.
bool ElementReaderImpl::EndMarkedContent() {
  OCPop();
  mp_element->EndMarkedContent();
  return false;
}

bool ElementReaderImpl::SetRenderingIntent(const char* op) {
  const UInt32 n = Count();
  // Without a name on top, ri is recorded like an unknown operator and the current intent is kept.
  if (n < 1 || !m_operand_stack.IsNameAt(n - 1)) return Unrecognised(op);
  mp_element->CurrentGState()->SetRenderingIntent(RenderingIntentFromName(m_operand_stack.GetNameAt(n - 1)));
  return true;
}

// The PostScript is not run. The operand is required but left unread, and the operator is recorded
// as not processed.
bool ElementReaderImpl::IgnorePostScript() {
  ZEL_NEED(1, "PS");
  Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
  return true;
}

// A two-level character switch: the first character, then the rest by
// exact comparison, so that no keyword is looked up in a table.
bool ElementReaderImpl::OprDispatch(const char* op) {
  // Counts operators at depth 1 only, not those of forms, patterns or glyphs nested deeper. It
  // stands before the switch, so unknown keywords count too.
  if (m_depth == 1) ++m_operator_count;
  ElementBuilderImpl& e = *mp_element;
  const char c0 = op[0];
  // Each character is read only if the one before it is not the terminator, so a short keyword is
  // never read past its end: for "q", c1 and c2 are both 0 and op[2] is not touched.
  const char c1 = c0 ? op[1] : 0;
  const char c2 = c1 ? op[2] : 0;
  // These fix the exact length, so that a prefix does not match: "scn" has three set and two
  // clear, and cannot be taken for "sc".
  const bool one = !c1, two = c1 && !c2, three = c2 && !op[3];
  switch (c0) {
    case 'w': case 'J': case 'j': case 'i':
      if (one) return StateParameter(c0);
      break;
    case 'M':
      if (one) return StateParameter(c0);
      if (c1 == 'P' && two) return MarkedContentTag(Element::e_marked_content_point, "MP");
      break;
    case 'd':
      if (one) return SetDash();
      if (c1 == '0' && two) return Type3Metrics(false);
      if (c1 == '1' && two) return Type3Metrics(true);
      break;
    case 'r':
      if (c1 == 'i' && two) return SetRenderingIntent(op);
      if (c1 == 'e' && two) return PathSegment(op);
      if (c1 == 'g' && two) return DoColor("rg", false);
      break;
    case 'R':
      if (c1 == 'G' && two) return DoColor("RG", true);
      break;
    case 'g':
      if (one) return DoColor("g", false);
      if (c1 == 's' && two) return DoGS();
      break;
    case 'G':
      if (one) return DoColor("G", true);
      break;
    case 'k':
      if (one) return DoColor("k", false);
      break;
    case 'K':
      if (one) return DoColor("K", true);
      break;
    case 'q':
      if (one) return e.q();
      break;
    case 'Q':
      if (one) return e.Q();
      break;
    case 'c':
      if (one) return PathSegment(op);
      if (c1 == 'm' && two) return ConcatMatrix();
      if (c1 == 's' && two) return DoColorSpace(false, "cs");
      break;
    case 'C':
      if (c1 == 'S' && two) return DoColorSpace(true, "CS");
      break;
    case 's':
      // The Paint arguments are close, stroke and fill, then the fill rule: 1 for nonzero, 0 for
      // even-odd, -1 when nothing is filled. The last is true only for n, which ends the path
      // unpainted.
      if (one) return e.Paint(true, true, false, -1, false);
      if (c1 == 'c' && two) return SetComponents(false);
      if (c1 == 'c' && c2 == 'n' && three) return DoSCN(false, "scn");
      if (c1 == 'h' && two) return DoSh();
      break;
    case 'S':
      if (one) return e.Paint(false, true, false, -1, false);
      if (c1 == 'C' && two) return SetComponents(true);
      if (c1 == 'C' && c2 == 'N' && three) return DoSCN(true, "SCN");
      break;
    case 'm': case 'v': case 'y':
      if (one) return PathSegment(op);
      break;
    case 'l':
      if (one) return LineTo();
      break;
    case 'h':
      if (one) return e.h();
      break;
    case 'f':
      if (one) return e.Paint(false, false, true, 1, false);
      if (c1 == '*' && two) return e.Paint(false, false, true, 0, false);
      break;
    case 'F':
      if (one) return e.Paint(false, false, true, 1, false);
      break;
    case 'B':
      // Every keyword that starts with BM opens an optional-content entry,
      // which EMC closes.
      if (c1 == 'M' && mp_oc) OCPush(nullptr);
      if (one) return e.Paint(false, true, true, 1, false);
      if (c1 == '*' && two) return e.Paint(false, true, true, 0, false);
      if (c1 == 'T' && two) return e.BT();
      // BI has nothing to do itself. The key/value pairs after it gather on the operand stack,
      // where InlineImage reads them when ID arrives.
      if (c1 == 'I' && two) return true;
      if (c1 == 'X' && two) return CompatibilitySection(true);
      if (c1 == 'M' && c2 == 'C' && three) return MarkedContentTag(Element::e_marked_content_begin, "BMC");
      if (c1 == 'D' && c2 == 'C' && three) return DoMarkedContent("BDC");
      break;
    case 'b':
      if (one) return e.Paint(true, true, true, 1, false);
      if (c1 == '*' && two) return e.Paint(true, true, true, 0, false);
      break;
    case 'n':
      if (one) return e.Paint(false, false, false, -1, true);
      break;
    case 'W':
      if (one) return Clip(true);
      if (c1 == '*' && two) return Clip(false);
      break;
    case 'T':
      if (two) return TextOperator(op);
      break;
    case '\'':
      if (one) return NextLineAndShow(false);
      break;
    case '"':
      if (one) return NextLineAndShow(true);
      break;
    case 'D':
      if (c1 == 'o' && two) return DoDo();
      if (c1 == 'P' && two) return DoMarkedContent("DP");
      break;
    case 'E':
      if (c1 == 'T' && two) return e.ET();
      // InlineImage may consume just the white space after the data, and the EI behind it then
      // arrives here as an ordinary operator with nothing left to do.
      if (c1 == 'I' && two) return true;
      if (c1 == 'X' && two) return CompatibilitySection(false);
      if (c1 == 'M' && c2 == 'C' && three) return EndMarkedContent();
      break;
    case 'I':
      // The image data follows ID directly, and InlineImage takes it from the stream itself, so
      // the stream must still stand right behind the keyword at this call.
      if (c1 == 'D' && two) return InlineImage();
      break;
    case 'P':
      if (c1 == 'S' && two) return IgnorePostScript();
      break;
    default:
      break;
  }
  // Every case that breaks ends here, including longer keywords with a known beginning, such as
  // "qq".
  return Unrecognised(op);
}

}  // namespace PDF
}  // namespace zel
