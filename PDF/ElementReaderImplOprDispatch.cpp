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
std::shared_ptr<SDF::Obj> Hold(SDF::Obj* o) { return std::shared_ptr<SDF::Obj>(o, SDF::ObjDeleter()); }
}  // namespace

double ElementReaderImpl::NumAt(UInt32 i) {
  if (m_operand_stack.IsNumberAt(i)) return m_operand_stack.GetNumberAt(i);
  SDF::Obj* o = m_operand_stack.GetObjAt(i);
  if (!o) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
  return o->GetNumber();  // throws the object layer's type error
}

bool ElementReaderImpl::ReportErrorAndSkip(const char* text) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "ReportErrorAndSkip", text);
  Record(SDF::Finding::e_reported_content, SDF::kCheckedLevels);
  return true;
}

Font ElementReaderImpl::MakeFont(SDF::Obj* font_dict) {
  if (!font_dict) return Font();
  auto it = m_font_cache.find(font_dict);
  if (it != m_font_cache.end()) return it->second;
  Font f(font_dict);
  m_font_cache.emplace(font_dict, f);
  return f;
}

#define ZEL_NEED(n, text) \
  if (Count() < (n)) return ReportErrorAndSkip(text)

bool ElementReaderImpl::DoColor(const char* op, bool stroke) {
  const char c = op[0] | 0x20;  // lower case
  const Int32 n = c == 'g' ? 1 : c == 'r' ? 3 : 4;
  ZEL_NEED(static_cast<UInt32>(n), op);
  const UInt32 b = Count() - static_cast<UInt32>(n);
  double comps[4];
  for (Int32 i = 0; i < n; ++i) comps[i] = NumAt(b + static_cast<UInt32>(i));
  const ColorSpace::Type fam = n == 1 ? ColorSpace::e_device_gray : n == 3 ? ColorSpace::e_device_rgb
                                                                           : ColorSpace::e_device_cmyk;
  return mp_element->SetDeviceColor(stroke, fam, comps, n);
}

bool ElementReaderImpl::DoColorSpace(bool stroke, const char* op) {
  ZEL_NEED(1, op);
  try {
    const UInt32 last = Count() - 1;
    if (m_operand_stack.IsNameAt(last)) {
      const char* name = m_operand_stack.GetNameAt(last);
      if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "DeviceGray") || !std::strcmp(name, "DeviceCMYK") ||
          !std::strcmp(name, "Pattern")) {
        std::shared_ptr<SDF::Obj> held = Hold(m_operand_stack.PopObj());
        if (stroke) PDF::SetStrokeColorSpace(*mp_element, std::move(held));
        else PDF::SetFillColorSpace(*mp_element, std::move(held));
        return true;
      }
      SDF::Obj* res = m_resources.FindResource("ColorSpace", name);
      if (!res) {
        Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
        return true;
      }
      mp_element->SetColorSpace(stroke, ColorSpace(res));
      return true;
    }
    SDF::Obj* top = m_operand_stack.GetObjAt(last);
    if (top && top->IsArray()) {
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

bool ElementReaderImpl::DoSCN(bool stroke, const char* op) {
  ZEL_NEED(1, op);
  const UInt32 n = Count();
  ColorPt color;
  if (n > 4) color.SetColorantNum(static_cast<Int32>(n));
  for (UInt32 i = 0; i + 1 < n; ++i) color.Set(static_cast<Int32>(i), NumAt(i));
  GStateImpl& gs = *mp_element->CurrentGState();
  if (m_operand_stack.IsNameAt(n - 1)) {
    try {
      Int32 level = -1;
      SDF::Obj* pattern = m_resources.GetResource("Pattern", m_operand_stack.GetNameAt(n - 1), &level);
      if (IsOpenLevel(pattern)) {
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "DoSCN",
                                stroke ? "SCN: Recursive Patterns are Invalid." : "scn: Recursive Patterns are Invalid.");
        const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
        if (stroke) gs.SetStrokeColorSpace(rgb), gs.SetStrokeColor(ColorPt(1, 1, 1));
        else gs.SetFillColorSpace(rgb), gs.SetFillColor(ColorPt(1, 1, 1));
        return true;
      }
      PatternColor pc(pattern, ConvertResourceId2DisplistId(level));
      if (stroke) gs.SetStrokeColor(pc, color);
      else gs.SetFillColor(pc, color);
      return true;
    } catch (const Common::Exception&) {
      return ReportErrorAndSkip(op);
    }
  }
  color.Set(static_cast<Int32>(n - 1), NumAt(n - 1));
  if (stroke) gs.SetStrokeColor(color);
  else gs.SetFillColor(color);
  return true;
}

bool ElementReaderImpl::DoDo() {
  ZEL_NEED(1, "Do");
  SDF::Obj* xobj = nullptr;
  try {
    xobj = m_resources.GetResource("XObject", m_operand_stack.GetNameAt(Count() - 1));
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("Do");
  }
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
    SDF::Obj* oc = xobj->FindObj("OC");
    OCPush(oc && oc->IsDict() ? oc : nullptr);
    mp_element->m_visible = OCVisible();
  }
  if (!mp_element->m_ready) Record(SDF::Finding::e_unusual_xobject, SDF::kAnyPdfALevel);
  return go_on;
}

bool ElementReaderImpl::DoGS() {
  ZEL_NEED(1, "gs");
  try {
    SDF::Obj* dict = m_resources.FindResource("ExtGState", m_operand_stack.GetNameAt(Count() - 1));
    if (!dict || !dict->IsDict()) return ReportErrorAndSkip("gs");
    SDF::Obj* smask = dict->FindObj("SMask");
    if (smask && IsOpenLevel(smask)) return ReportErrorAndSkip("gs: Recursive Soft Masks are Invalid.");
    return mp_element->ApplyExtGState(dict, mp_sdfdoc, [this](SDF::Obj* fd) { return MakeFont(fd); });
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("gs: Skipping Invalid GState");
  }
}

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

bool ElementReaderImpl::DoTf() {
  ZEL_NEED(2, "Tf");
  const UInt32 b = Count() - 2;
  try {
    SDF::Obj* fd = m_resources.GetFont(m_operand_stack.GetNameAt(b), false);
    const double size = NumAt(b + 1);
    return mp_element->SetTextFont(MakeFont(fd), size);
  } catch (const Common::Exception&) {
    return ReportErrorAndSkip("Tf");
  }
}

bool ElementReaderImpl::DoMarkedContent(const char* op) {
  const bool bdc = op[0] == 'B';
  ZEL_NEED(2, op);
  SDF::Obj* looked_up = nullptr;
  if (m_operand_stack.IsNameAt(Count() - 1)) {
    try {
      looked_up = m_resources.GetResource("Properties", m_operand_stack.GetNameAt(Count() - 1));
    } catch (const Common::Exception& e) {
      if (!bdc) return ReportErrorAndSkip(op);
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "DoMarkedContent", e.GetMessage());
    }
  }
  SDF::ObjPtr props(m_operand_stack.PopObj());
  SDF::Obj* tag = m_operand_stack.PopObj();
  if (bdc && mp_oc) {
    const bool oc = tag && tag->IsName() && !std::strcmp(tag->GetName(), "OC") && looked_up && looked_up->IsDict();
    OCPush(oc ? looked_up : nullptr);
    if (oc) mp_element->m_visible = OCVisible();
  }
  const Element::Type kind = bdc ? Element::e_marked_content_begin : Element::e_marked_content_point;
  if (looked_up) mp_element->SetMarkedContent(kind, tag, looked_up, false);
  else mp_element->SetMarkedContent(kind, tag, props.release(), true);
  return false;
}

bool ElementReaderImpl::OprDispatch(const char* op) {
  if (m_depth == 1) ++m_operator_count;
  ElementBuilderImpl& e = *mp_element;
  GStateImpl& gs = *e.CurrentGState();
  const UInt32 n = Count();
  const UInt32 b1 = n >= 1 ? n - 1 : 0, b2 = n >= 2 ? n - 2 : 0, b3 = n >= 3 ? n - 3 : 0, b4 = n >= 4 ? n - 4 : 0,
               b6 = n >= 6 ? n - 6 : 0;
  const char c0 = op[0];
  const char c1 = c0 ? op[1] : 0;
  const char c2 = c1 ? op[2] : 0;
  auto unrecognised = [&]() {
    if (!std::strcmp(op, "endstream")) return false;
    Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
    return true;
  };
  switch (c0) {
    case 'w':
      if (c1) break;
      ZEL_NEED(1, "w");
      gs.SetLineWidth(NumAt(b1));
      return true;
    case 'J':
      if (c1) break;
      ZEL_NEED(1, "J");
      gs.SetLineCap(SDF::SaturateToInt32(NumAt(b1)));
      return true;
    case 'j':
      if (c1) break;
      ZEL_NEED(1, "j");
      gs.SetLineJoin(SDF::SaturateToInt32(NumAt(b1)));
      return true;
    case 'M':
      if (!c1) {
        ZEL_NEED(1, "M");
        gs.SetMiterLimit(NumAt(b1));
        return true;
      }
      if (c1 == 'P' && !c2) {
        ZEL_NEED(1, "MP");
        e.SetMarkedContent(Element::e_marked_content_point, m_operand_stack.PopObj(), nullptr, false);
        return false;
      }
      break;
    case 'd':
      if (!c1) {
        ZEL_NEED(2, "d");
        SDF::Obj* arr = m_operand_stack.GetObjAt(b2);
        std::vector<double> dashes;
        if (arr && arr->IsArray())
          for (UInt32 i = 0; i < arr->Size(); ++i) {
            SDF::Obj* item = arr->GetAt(i);
            if (!item) SDF::Obj::IllegalFunctionException(nullptr, "GetNumber");
            dashes.push_back(item->GetNumber());
          }
        else if (!arr || !arr->IsArray())
          SDF::Obj::IllegalFunctionException(arr, "GetAt");
        gs.SetDashPattern(dashes, NumAt(b1));
        return true;
      }
      if (c1 == '0' && !c2) {
        ZEL_NEED(2, "d0");
        return e.d0(NumAt(b2), NumAt(b2 + 1));
      }
      if (c1 == '1' && !c2) {
        ZEL_NEED(6, "d1");
        return e.d1(NumAt(b6), NumAt(b6 + 1), NumAt(b6 + 2), NumAt(b6 + 3), NumAt(b6 + 4), NumAt(b6 + 5));
      }
      break;
    case 'r':
      if (c1 == 'i' && !c2) {
        if (n < 1 || !m_operand_stack.IsNameAt(b1)) return unrecognised();
        gs.SetRenderingIntent(RenderingIntentFromName(m_operand_stack.GetNameAt(b1)));
        return true;
      }
      if (c1 == 'e' && !c2) {
        ZEL_NEED(4, "re");
        return e.re(NumAt(b4), NumAt(b4 + 1), NumAt(b4 + 2), NumAt(b4 + 3));
      }
      if (c1 == 'g' && !c2) return DoColor("rg", false);
      break;
    case 'R':
      if (c1 == 'G' && !c2) return DoColor("RG", true);
      break;
    case 'i':
      if (c1) break;
      ZEL_NEED(1, "i");
      gs.SetFlatness(NumAt(b1));
      return true;
    case 'g':
      if (!c1) return DoColor("g", false);
      if (c1 == 's' && !c2) return DoGS();
      break;
    case 'G':
      if (!c1) return DoColor("G", true);
      break;
    case 'k':
      if (!c1) return DoColor("k", false);
      break;
    case 'K':
      if (!c1) return DoColor("K", true);
      break;
    case 'q':
      if (!c1) return e.q();
      break;
    case 'Q':
      if (!c1) return e.Q();
      break;
    case 'c':
      if (!c1) {
        ZEL_NEED(6, "c");
        return e.c(NumAt(b6), NumAt(b6 + 1), NumAt(b6 + 2), NumAt(b6 + 3), NumAt(b6 + 4), NumAt(b6 + 5));
      }
      if (c1 == 'm' && !c2) {
        ZEL_NEED(6, "cm");
        const double a = NumAt(b6), bb = NumAt(b6 + 1), cc = NumAt(b6 + 2), d = NumAt(b6 + 3), h = NumAt(b6 + 4),
                     v = NumAt(b6 + 5);
        e.m_last_pos_adjust = e.m_pending_adjust = 0;
        gs.Concat(a, bb, cc, d, h, v);
        return true;
      }
      if (c1 == 's' && !c2) return DoColorSpace(false, "cs");
      break;
    case 'C':
      if (c1 == 'S' && !c2) return DoColorSpace(true, "CS");
      break;
    case 's':
      if (!c1) return e.Paint(true, true, false, -1, false);
      if (c1 == 'c' && !c2) {
        if (n == 1 || n == 3 || n == 4) {
          ColorPt color;
          for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<Int32>(i), NumAt(i));
          gs.SetFillColor(color);
          return true;
        }
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "OprDispatch", "Invalid number of arguments for sc operator.");
        return DoSCN(false, "scn");
      }
      if (c1 == 'c' && c2 == 'n' && !op[3]) return DoSCN(false, "scn");
      if (c1 == 'h' && !c2) return DoSh();
      break;
    case 'S':
      if (!c1) return e.Paint(false, true, false, -1, false);
      if (c1 == 'C' && !c2) {
        if (n == 1 || n == 3 || n == 4) {
          ColorPt color;
          for (UInt32 i = 0; i < n; ++i) color.Set(static_cast<Int32>(i), NumAt(i));
          gs.SetStrokeColor(color);
          return true;
        }
        Common::OnSoftAssertion("false", __LINE__, __FILE__, "OprDispatch", "Invalid number of arguments for SC operator.");
        return DoSCN(true, "SCN");
      }
      if (c1 == 'C' && c2 == 'N' && !op[3]) return DoSCN(true, "SCN");
      break;
    case 'm':
      if (c1) break;
      ZEL_NEED(2, "m");
      return e.m(NumAt(b2), NumAt(b2 + 1));
    case 'l':
      if (c1) break;
      if (n < 2 || !m_operand_stack.IsNumberAt(b2) || !m_operand_stack.IsNumberAt(b2 + 1))
        return ReportErrorAndSkip("l");
      return e.l(NumAt(b2), NumAt(b2 + 1));
    case 'v':
      if (c1) break;
      ZEL_NEED(4, "v");
      return e.v(NumAt(b4), NumAt(b4 + 1), NumAt(b4 + 2), NumAt(b4 + 3));
    case 'y':
      if (c1) break;
      ZEL_NEED(4, "y");
      return e.y(NumAt(b4), NumAt(b4 + 1), NumAt(b4 + 2), NumAt(b4 + 3));
    case 'h':
      if (c1) break;
      return e.h();
    case 'f':
      if (!c1) return e.Paint(false, false, true, 1, false);
      if (c1 == '*' && !c2) return e.Paint(false, false, true, 0, false);
      break;
    case 'F':
      if (!c1) return e.Paint(false, false, true, 1, false);
      break;
    case 'B':
      if (c1 == 'M' && mp_oc) OCPush(nullptr);
      if (!c1) return e.Paint(false, true, true, 1, false);
      if (c1 == '*' && !c2) return e.Paint(false, true, true, 0, false);
      if (c1 == 'T' && !c2) return e.BT();
      if (c1 == 'I' && !c2) return true;
      if (c1 == 'X' && !c2) {
        ++e.m_compat_depth;
        return true;
      }
      if (c1 == 'M' && c2 == 'C' && !op[3]) {
        ZEL_NEED(1, "BMC");
        e.SetMarkedContent(Element::e_marked_content_begin, m_operand_stack.PopObj(), nullptr, false);
        return false;
      }
      if (c1 == 'D' && c2 == 'C' && !op[3]) return DoMarkedContent("BDC");
      break;
    case 'b':
      if (!c1) return e.Paint(true, true, true, 1, false);
      if (c1 == '*' && !c2) return e.Paint(true, true, true, 0, false);
      break;
    case 'n':
      if (!c1) return e.Paint(false, false, false, -1, true);
      break;
    case 'W':
      if (!c1) {
        e.SetClip(true);
        return true;
      }
      if (c1 == '*' && !c2) {
        e.SetClip(false);
        return true;
      }
      break;
    case 'T':
      if (c1 && c2) break;
      switch (c1) {
        case 'c':
          if (n < 1 || !m_operand_stack.IsNumberAt(b1)) return ReportErrorAndSkip("Tc");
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
          ZEL_NEED(1, "Tj");
          return e.Tj(m_operand_stack.PopObj(), true);
        case 'J':
          ZEL_NEED(1, "TJ");
          return e.TJ(m_operand_stack.PopObj(), true);
        default:
          break;
      }
      break;
    case '\'':
      if (c1) break;
      ZEL_NEED(1, "Special1 '");
      return e.Quote(m_operand_stack.PopObj(), true);
    case '"':
      if (c1) break;
      {
        ZEL_NEED(3, "Special2 \"");
        const double aw = NumAt(b3), ac = NumAt(b3 + 1);
        return e.DoubleQuote(aw, ac, m_operand_stack.PopObj(), true);
      }
    case 'D':
      if (c1 == 'o' && !c2) return DoDo();
      if (c1 == 'P' && !c2) return DoMarkedContent("DP");
      break;
    case 'E':
      if (c1 == 'T' && !c2) return e.ET();
      if (c1 == 'I' && !c2) return true;
      if (c1 == 'X' && !c2) {
        --e.m_compat_depth;
        return true;
      }
      if (c1 == 'M' && c2 == 'C' && !op[3]) {
        OCPop();
        e.EndMarkedContent();
        return false;
      }
      break;
    case 'I':
      if (c1 == 'D' && !c2) return InlineImage();
      break;
    case 'P':
      if (c1 == 'S' && !c2) {
        ZEL_NEED(1, "PS");
        Record(SDF::Finding::e_operator_not_processed, SDF::kAnyPdfALevel);
        return true;
      }
      break;
    default:
      break;
  }
  return unrecognised();
}

}  // namespace PDF
}  // namespace zel
