// Inline images: the BI key/value pairs, the data after ID (decoded on the
// fly when the image names filters) and the EI that follows.
#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/BorrowedFilter.h"
#include "PDF/ElementReaderImpl.h"
#include "SDF/DecodeChain.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/ElementReaderImplIImage";
// Decoded bytes drained after the image before the rest is abandoned.
constexpr UInt64 kMaxDrainBytes = 64u << 20;
// An image whose data ends early is zero-filled up to this many missing bytes.
constexpr UInt64 kMaxZeroFill = 64u << 20;

[[noreturn]] void Fail(const char* cond, Int32 line, const char* msg) {
  throw Common::Exception(cond, line, kSource, "InlineImage", "%s", msg);
}

bool KeyIs(const char* k, const char* full, const char* abbr) {
  return !std::strcmp(k, full) || (abbr && !std::strcmp(k, abbr));
}

// The component count of a colour-space resource by its family.
Int32 ComponentsOfResource(SDF::Obj* cs) {
  SDF::Obj* fam = cs;
  if (cs->IsArray()) fam = cs->Size() > 0 ? cs->GetAt(0) : nullptr;
  if (!fam || !fam->IsName()) return 1;
  const char* n = fam->GetName();
  if (!std::strcmp(n, "DeviceGray") || !std::strcmp(n, "Indexed") || !std::strcmp(n, "CalGray")) return 1;
  if (!std::strcmp(n, "DeviceRGB") || !std::strcmp(n, "CalRGB") || !std::strcmp(n, "Lab")) return 3;
  if (!std::strcmp(n, "DeviceCMYK")) return 4;
  if (!std::strcmp(n, "ICCBased") && cs->IsArray() && cs->Size() > 1) {
    SDF::Obj* stm = cs->GetAt(1);
    SDF::Obj* nn = stm && stm->IsStream() ? stm->FindObj("N") : nullptr;
    return nn && nn->IsNumber() ? static_cast<Int32>(SDF::ToUnsignedOr(nn->GetNumber(), 32, 1)) : 1;
  }
  if (!std::strcmp(n, "DeviceN") && cs->IsArray() && cs->Size() > 1) {
    SDF::Obj* names = cs->GetAt(1);
    return names && names->IsArray() ? static_cast<Int32>(std::min<UInt32>(names->Size(), 32)) : 1;
  }
  return 1;
}

}  // namespace

// What the key/value pairs between BI and ID say; operands are stack indexes.
struct ElementReaderImpl::InlineImageParams {
  Int32 width = -1, height = -1, bpc = -1;
  bool mask = false, interpolate = false;
  Int32 intent = 0;
  Int64 cs_at = -1, decode_at = -1, parms_at = -1, filter_at = -1;
  // Worked out from the colour space.
  Int32 comps = 3;
  SDF::Obj* cs_resource = nullptr;
  UInt64 size = 0;  // bytes of image data
};

void ElementReaderImpl::ReadInlineImageParams(InlineImageParams& p) {
  p.intent = mp_element->CurrentGState()->GetRenderingIntent();
  const UInt32 n = Count();
  if (n == 0) Fail("width>=0", __LINE__, "Inline image is missing W");
  for (UInt32 i = 0; i < n; i += 2) {
    const char* key = m_operand_stack.GetNameAt(i);
    static const char* const kKeys[][2] = {{"Width", "W"},      {"Height", "H"},     {"BitsPerComponent", "BPC"},
                                           {"ColorSpace", "CS"}, {"Decode", "D"},     {"DecodeParms", "DP"},
                                           {"Filter", "F"},      {"ImageMask", "IM"}, {"Interpolate", "I"},
                                           {"Intent", nullptr}};
    Int32 which = -1;
    for (Int32 k = 0; k < 10 && which < 0; ++k)
      if (KeyIs(key, kKeys[k][0], kKeys[k][1])) which = k;
    if (i + 1 >= n) {
      if (which >= 0) Fail("index != sz", __LINE__, "Invalid inline image dictionary.");
      break;
    }
    const UInt32 v = i + 1;
    switch (which) {
      case 0: p.width = SDF::SaturateToInt32(NumAt(v)); break;
      case 1: p.height = SDF::SaturateToInt32(NumAt(v)); break;
      case 2: p.bpc = SDF::SaturateToInt32(NumAt(v)); break;
      case 3: p.cs_at = v; break;
      case 4: p.decode_at = v; break;
      case 5: p.parms_at = v; break;
      case 6: p.filter_at = v; break;
      case 7:
        p.mask = m_operand_stack.GetObjAt(v)->GetBool();
        if (p.mask) p.bpc = 1;
        break;
      case 8: p.interpolate = m_operand_stack.GetObjAt(v)->GetBool(); break;
      case 9:
        if (m_operand_stack.IsNameAt(v)) p.intent = RenderingIntentFromName(m_operand_stack.GetNameAt(v));
        break;
      default: break;
    }
  }
  if (p.width < 0) Fail("width>=0", __LINE__, "Inline image is missing W");
  if (p.height < 0) Fail("height>=0", __LINE__, "Inline image is missing H");
  if (p.bpc <= 0) Fail("bpc>0", __LINE__, "Inline image is missing BPC");
  if (!(p.bpc == 1 || p.bpc == 2 || p.bpc == 4 || p.bpc == 8 || p.bpc == 16))
    Fail("bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16", __LINE__,
         "Inline image has an invalid BitsPerComponent");
}

// The component count, and the colour-space resource a name stands for.
void ElementReaderImpl::WorkOutInlineImageColour(InlineImageParams& p) {
  p.comps = 3;
  SDF::Obj* cs_operand = p.cs_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(p.cs_at)) : nullptr;
  if (p.mask) {
    p.comps = 1;
  } else if (cs_operand) {
    SDF::Obj* fam = cs_operand->IsArray() && cs_operand->Size() > 0 ? cs_operand->GetAt(0) : cs_operand;
    const char* nm = fam && fam->IsName() ? fam->GetName() : "";
    if (!std::strcmp(nm, "G") || !std::strcmp(nm, "DeviceGray") || !std::strcmp(nm, "I") || !std::strcmp(nm, "Indexed"))
      p.comps = 1;
    else if (!std::strcmp(nm, "RGB") || !std::strcmp(nm, "DeviceRGB"))
      p.comps = 3;
    else if (!std::strcmp(nm, "CMYK") || !std::strcmp(nm, "DeviceCMYK"))
      p.comps = 4;
    else if (cs_operand->IsName()) {
      p.cs_resource = m_resources.LookupResource("ColorSpace", nm);
      if (p.cs_resource) {
        p.comps = ComponentsOfResource(p.cs_resource);
      } else {
        const std::string msg = std::string("Unable to find color space ") + nm + ", assuming 3 components";
        Common::OnSoftAssertion("false", __LINE__, kSource, "InlineImage", msg.c_str());
        p.comps = 3;
      }
    }
  }
  const UInt64 row =
      (static_cast<UInt64>(p.width) * static_cast<UInt64>(p.bpc) * static_cast<UInt64>(p.comps) + 7) / 8;
  p.size = row * static_cast<UInt64>(p.height);
  if (p.size > kMaxBufferBytes) Fail("size <= kMaxBufferBytes", __LINE__, "Inline image is too large");
}

// The decoders the image names, stacked over the content stream (borrowed);
// null when it names none.
Filters::Filter::Ptr ElementReaderImpl::OpenInlineImageDecoders(const InlineImageParams& p, Filters::Filter* source) {
  SDF::Obj* filter = p.filter_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(p.filter_at)) : nullptr;
  SDF::Obj* parms = p.parms_at >= 0 ? m_operand_stack.GetObjAt(static_cast<UInt32>(p.parms_at)) : nullptr;
  if (!filter || !(filter->IsName() || (filter->IsArray() && filter->Size() > 0))) return nullptr;
  const bool is_array = filter->IsArray();
  if (is_array && parms && !(parms->IsArray() && parms->Size() == filter->Size()))
    Fail("inline_filter_params->Size() == inline_filter->Size()", __LINE__, "DP doesn't match filters");
  Filters::Filter::Ptr chain = std::make_unique<Filters::BorrowedFilter>(source);
  const UInt32 count = is_array ? filter->Size() : 1;
  for (UInt32 k = 0; k < count; ++k) {
    SDF::Obj* fname = is_array ? filter->GetAt(k) : filter;
    if (!fname || !fname->IsName()) continue;
    const char* name = fname->GetName();
    if (!std::strcmp(name, "LZWDecode") || !std::strcmp(name, "LZW"))
      Record(SDF::Finding::e_lzw_inline_image, SDF::kAnyPdfALevel);
    else if (!(KeyIs(name, "ASCIIHexDecode", "AHx") || KeyIs(name, "ASCII85Decode", "A85") ||
               KeyIs(name, "FlateDecode", "Fl") || KeyIs(name, "RunLengthDecode", "RL") ||
               KeyIs(name, "CCITTFaxDecode", "CCF") || KeyIs(name, "DCTDecode", "DCT")))
      Record(SDF::Finding::e_inline_image_filter, SDF::kAnyPdfALevel);
    if (!std::strcmp(name, "JBIG2Decode")) {
      if (is_array) Fail("strcmp(fname->GetName(), \"JBIG2Decode\")", __LINE__, "JBIG2 filter is not allowed for inline images.");
      Fail("strcmp(inline_filter->GetName(), \"JBIG2Decode\")", __LINE__, "JBIG2 filter is not allowed for inline images.");
    }
    SDF::Obj* dp = is_array ? (parms && parms->IsArray() ? parms->GetAt(k) : nullptr) : parms;
    if (dp && !dp->IsDict()) dp = nullptr;
    chain = SDF::StreamCreateDecodeFilter(name, dp, nullptr, std::move(chain));
  }
  return chain;
}

// Reads `size` bytes of image data (fewer when the data ends early), from
// the decoders when there are any, else from the content stream. The
// buffer grows as data arrives, so a declared size far beyond the data
// never allocates more than the data.
std::vector<Byte> ElementReaderImpl::ReadInlineImageData(Filters::Filter* chain, UInt64 size) {
  std::vector<Byte> data;
  Filters::FilterReader tmp;
  Filters::FilterReader& in = chain ? (tmp.AttachFilter(chain), tmp) : m_stream;
  const size_t kChunk = 64 * 1024;
  while (data.size() < size) {
    const size_t want = static_cast<size_t>(std::min<UInt64>(kChunk, size - data.size()));
    const size_t at = data.size();
    data.resize(at + want);
    const size_t got = in.Read(data.data() + at, want);
    data.resize(at + got);
    if (got == 0) break;
  }
  if (chain) {
    // The decoders consume the whole encoded image, so that the content
    // stream stands after it.
    Byte scratch[4096];
    UInt64 drained = 0;
    while (drained < kMaxDrainBytes) {
      const size_t got = tmp.Read(scratch, sizeof scratch);
      if (got == 0) break;
      drained += got;
    }
    tmp.Commit();
    // Decoders hand the bytes they read but did not use back to the
    // content stream, which then stands after the encoded image.
    try {
      for (Filters::Filter* f = chain; f; f = f->GetAttachedFilter()) f->Flush();
    } catch (const Common::Exception&) {
    }
  }
  return data;
}

// After the data: one white-space or delimiter byte, or an EI right behind
// it, which is consumed here; anything else is reported and left.
void ElementReaderImpl::SkipInlineImageEnd() {
  const int ch = m_stream.Peek();
  if (ch < 0 || SDF::IsPdfWhite(ch) || SDF::IsPdfDelimiter(ch)) {
    m_stream.Get();
  } else if (ch == 'E') {
    m_stream.Get();
    if (m_stream.Get() != 'I') Common::OnSoftAssertion("ch == 'I'", __LINE__, kSource, "InlineImage", "Bad IImage");
    if (!SDF::IsPdfSeparator(m_stream.Peek()) && m_stream.Peek() >= 0)
      Common::OnSoftAssertion("CharProperty::IsTerminatingChar(m_stream.Peek())", __LINE__, kSource, "InlineImage",
                              "Bad IImage");
  } else if (ch == 'I') {
    m_stream.Get();
    if (!SDF::IsPdfSeparator(m_stream.Peek()) && m_stream.Peek() >= 0)
      Common::OnSoftAssertion("CharProperty::IsTerminatingChar(m_stream.Peek())", __LINE__, kSource, "InlineImage",
                              "Bad IImage");
  } else {
    Common::OnSoftAssertion("false", __LINE__, kSource, "InlineImage", "Bad IImage");
  }
}

bool ElementReaderImpl::InlineImage() {
  InlineImageParams p;
  ReadInlineImageParams(p);
  WorkOutInlineImageColour(p);

  // The white-space byte after ID, then the source stands on the data.
  m_stream.Get();
  m_stream.Commit();
  Filters::Filter::Ptr chain = OpenInlineImageDecoders(p, InnermostSource());

  // The element takes the colour space and decode array it keeps.
  SDF::ObjPtr owned_cs, owned_decode;
  if (!p.cs_resource && p.cs_at >= 0) {
    owned_cs.reset(m_operand_stack.GetObjAt(static_cast<UInt32>(p.cs_at)));
    m_operand_stack.Release(static_cast<UInt32>(p.cs_at));
  }
  if (p.decode_at >= 0) {
    SDF::Obj* d = m_operand_stack.GetObjAt(static_cast<UInt32>(p.decode_at));
    if (d && d->IsArray()) {
      owned_decode.reset(d);
      m_operand_stack.Release(static_cast<UInt32>(p.decode_at));
    }
  }
  const std::vector<Byte> data = ReadInlineImageData(chain.get(), p.size);
  chain.reset();
  if (data.size() < p.size && p.size - data.size() > kMaxZeroFill)
    Fail("size - data.size() <= kMaxZeroFill", __LINE__, "Inline image data ends early");
  Byte* buf = mp_element->SetInlineImage(p.width, p.height, p.bpc, p.comps, p.cs_resource, std::move(owned_cs),
                                         std::move(owned_decode), p.mask, p.interpolate, p.intent,
                                         static_cast<UInt32>(p.size));
  std::copy(data.begin(), data.end(), buf);
  SkipInlineImageEnd();
  return false;
}

}  // namespace PDF
}  // namespace zel
