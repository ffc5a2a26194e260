/*
 * Wraps a chain in the decoder its filter name selects, so that a stream with several filters can
 * be built by passing each result into the next call. Parameters go through helpers that replace
 * absent or unusable values with a default, and some image codecs also consult the stream
 * dictionary for size, colour space or depth. Decoding the globals of a JBIG2 image can lead back
 * into this code on the same thread, which is why a thread-local counter bounds the nesting.
 */
#include "SDF/DecodeChain.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/CCITTFaxDecode.h"
#include "Filters/DCTDecode.h"
#include "Filters/FlateDecode.h"
#include "Filters/JBIG2Decode.h"
#include "Filters/JPXDecode.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZWDecode.h"
#include "Filters/RunLengthDecode.h"
#include "SDF/NumberConvert.h"
#include "SDF/PNGFileDecode.h"
#include "SDF/ParseSupport.h"

namespace zel {
namespace SDF {

namespace {

// A decode parameter as an integer, truncated toward zero and clamped to
// the 32-bit range; `def` when absent or not a number.
Int32 IntParam(Obj* parms, const char* key, Int32 def) {
  if (!parms) return def;
  Obj* v = parms->FindObj(key);
  if (!Obj::IsNumber(v)) return def;
  const double d = v->GetNumber();
  // NaN compares false with both bounds below and would reach the cast, so it is sorted out first.
  if (std::isnan(d)) return def;
  // Clamping comes before the cast because converting a double outside the Int32 range is
  // undefined behaviour. 3e9 gives 2147483647, while -2.7 passes both tests and truncates to -2.
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return std::numeric_limits<Int32>::min();
  return static_cast<Int32>(d);
}

bool BoolParam(Obj* parms, const char* key, bool def) {
  if (!parms) return def;
  Obj* v = parms->FindObj(key);
  if (!v) return def;
  Obj* r = v->Resolve();
  if (r && r->IsBool()) return r->GetBool();
  if (Obj::IsNumber(r)) return r->GetNumber() != 0;
  return def;
}

// The parameters as a dictionary, or null when they are none (missing, not
// a dictionary, or a free reference).
Obj* AsDict(Obj* parms) {
  return IsValidDict(parms) ? parms : nullptr;
}

bool Is(const char* name, const char* full, const char* abbrev = nullptr) {
  return std::strcmp(name, full) == 0 || (abbrev && std::strcmp(name, abbrev) == 0);
}

// A dictionary value as an unsigned 32-bit number: truncated, 0 when absent,
// negative or too large.
Int32 DimensionParam(Obj* dict, const char* key) {
  Obj* v = dict ? dict->FindObj(key) : nullptr;
  UInt32 out = 0;
  // 3000000000 fits 32 unsigned bits and is clamped to 2147483647, whereas 5000000000 does not fit
  // and gives 0, the same as a missing entry.
  if (!Obj::IsNumber(v) || !TryToUInt32(v->GetNumber(), out)) return 0;
  // The decoder takes signed sizes; anything past the signed range is
  // refused there as too large rather than wrapping negative here.
  return out > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<Int32>(out);
}

constexpr int kMaxColorSpaceDepth = 8;

// The number of colour components of a colour space as an image names it
// (a name, or an array whose first element is the family), 1 when it is
// absent or unknown. Indexed, Separation and Pattern images have one.
Int32 ColorSpaceComponents(Obj* cs, int depth = 0) {
  // The depth limit ends a chain of Alternate entries that leads back to itself: depths 0 to 8 are
  // examined and depth 9 answers 1.
  if (!cs || depth > kMaxColorSpaceDepth) return 1;
  cs = cs->Resolve();
  if (!cs) return 1;
  Obj* family = cs;
  Obj* second = nullptr;
  if (cs->IsArray()) {
    if (cs->Size() == 0) return 1;
    family = cs->GetAt(0);
    family = family ? family->Resolve() : nullptr;
    if (cs->Size() > 1) second = cs->GetAt(1);
  }
  if (cs->IsStream()) {  // an ICC profile stream given directly
    const Int32 n = DimensionParam(cs, "N");
    return n > 0 ? n : 1;
  }
  if (!family || !family->IsName()) return 1;
  const char* n = family->GetName();
  if (Is(n, "DeviceRGB", "RGB") || Is(n, "CalRGB") || Is(n, "Lab")) return 3;
  if (Is(n, "DeviceCMYK", "CMYK")) return 4;
  if (Is(n, "ICCBased")) {
    Obj* profile = second ? second->Resolve() : nullptr;
    // The profile's own N wins, and Alternate is consulted only when N is missing or unusable. A
    // profile with N 4 gives 4; one without N whose Alternate is DeviceRGB gives 3 through the
    // recursive call.
    const Int32 comps = profile && profile->IsStream() ? DimensionParam(profile, "N") : 0;
    if (comps > 0) return comps;
    Obj* alt = profile && profile->IsStream() ? profile->FindObj("Alternate") : nullptr;
    return alt ? ColorSpaceComponents(alt, depth + 1) : 1;
  }
  if (Is(n, "DeviceN")) {
    Obj* names = second ? second->Resolve() : nullptr;
    return names && names->IsArray() && names->Size() > 0 ? static_cast<Int32>(names->Size()) : 1;
  }
  return 1;
}

// Global segments are decoded while the page's chain is built; a globals
// stream that is itself JBIG2 with globals could chain back without end.
thread_local int t_globals_depth = 0;
constexpr int kMaxGlobalsDepth = 4;

// Holds one level of globals nesting for its lifetime. The destructor lowers the count even when
// an exception passes through; otherwise later images on the thread would run into the limit.
struct GlobalsDepth {
  GlobalsDepth() { ++t_globals_depth; }
  ~GlobalsDepth() { --t_globals_depth; }
  GlobalsDepth(const GlobalsDepth&) = delete;
  GlobalsDepth& operator=(const GlobalsDepth&) = delete;
};

bool IsIndexedSpace(Obj* cs) {
  cs = cs ? cs->Resolve() : nullptr;
  if (cs && cs->IsArray() && cs->Size() > 0) cs = cs->GetAt(0) ? cs->GetAt(0)->Resolve() : nullptr;
  return cs && cs->IsName() && Is(cs->GetName(), "Indexed", "I");
}

}  // namespace

// The two overloads take `stream` and `chain` in opposite order.
Filters::Filter::Ptr StreamCreateDecodeFilter(Obj* filter_name, Obj* decode_parms,
                                              Filters::Filter::Ptr chain, Obj* stream) {
  const char* name = (filter_name && filter_name->IsName()) ? filter_name->GetName() : "";
  return StreamCreateDecodeFilter(name, decode_parms, stream, std::move(chain));
}

Filters::Filter::Ptr StreamCreateDecodeFilter(const char* name, Obj* decode_parms, Obj* stream,
                                              Filters::Filter::Ptr chain) {
  if (!name) name = "";
  Obj* parms = AsDict(decode_parms);

  if (Is(name, "FlateDecode", "Fl")) {
    Filters::Filter::Ptr f = std::make_unique<Filters::FlateDecode>(std::move(chain), 4096, false);
    // The predictor is undone after decompression, so its filter wraps the decompressor and reads
    // from it. Without a parameter dictionary the decompressor itself is the new end of the chain.
    return parms ? StreamCreatePredictorFilter(parms, std::move(f)) : std::move(f);
  }
  if (Is(name, "_zelLZMA")) return std::make_unique<Filters::LZMADecode>(std::move(chain), 16384);
  if (Is(name, "ASCII85Decode", "A85")) return std::make_unique<Filters::ASCII85Decode>(std::move(chain), 256);
  if (Is(name, "ASCIIHexDecode", "AHx")) return std::make_unique<Filters::ASCIIHexDecode>(std::move(chain), 256);
  if (Is(name, "RunLengthDecode", "RL")) return std::make_unique<Filters::RunLengthDecode>(std::move(chain), 256);
  // An absent ColorTransform is passed on as -1, which keeps it distinct from the 0 and 1 that the
  // PDF format defines.
  if (Is(name, "DCTDecode", "DCT"))
    return std::make_unique<Filters::DCTDecode>(std::move(chain), IntParam(parms, "ColorTransform", -1));
  if (Is(name, "CCITTFaxDecode", "CCF")) {
    Int32 k = 0, columns = 1728, rows = 0, damaged = 0;
    bool eol = false, align = false, eob = true, black = false;
    if (parms) {
      k = IntParam(parms, "K", 0);
      eol = BoolParam(parms, "EndOfLine", false);
      align = BoolParam(parms, "EncodedByteAlign", false);
      columns = IntParam(parms, "Columns", 1728);
      eob = BoolParam(parms, "EndOfBlock", true);
      black = BoolParam(parms, "BlackIs1", false);
      damaged = IntParam(parms, "DamagedRowsBeforeError", 0);
      // A negative Columns gives way to a larger image Width: Columns -1 with Width 1728 decodes
      // at 1728. With no usable Width the lookup returns `columns` itself, which stays negative
      // and is refused by the next check.
      if (columns < 0 && stream) {
        const Int32 width = IntParam(stream, "Width", columns);
        if (width > columns) columns = width;
      }
      if (!(columns >= 0))
        throw Common::Exception("Columns >= 0", __LINE__, __FILE__, "StreamCreateDecodeFilter",
                                "CCITTFaxDecode Columns is negative");
      if (!((columns % 8) == 0))
        Common::OnSoftAssertion("(Columns % 8) == 0", __LINE__, __FILE__, "StreamCreateDecodeFilter",
                                "CCITTFaxDecode Columns not a multiple of 8");
      // Height counts only when Rows is present, and the larger of the two is taken: Rows 100 with
      // Height 120 gives 120. Without a Rows entry `rows` stays 0.
      if (parms->FindObj("Rows")) {
        rows = IntParam(parms, "Rows", 0);
        if (stream) {
          Obj* h = stream->FindObj("Height");
          if (Obj::IsNumber(h)) rows = std::max(rows, IntParam(stream, "Height", 0));
        }
      }
    }
    return std::make_unique<Filters::CCITTFaxDecode>(std::move(chain), k, eol, align, columns, rows, eob,
                                                     black, damaged);
  }
  if (Is(name, "LZWDecode", "LZW")) {
    const Int32 early = IntParam(parms, "EarlyChange", 1);
    Filters::Filter::Ptr f = std::make_unique<Filters::LZWDecode>(std::move(chain), early, 256);
    return parms ? StreamCreatePredictorFilter(parms, std::move(f)) : std::move(f);
  }
  if (Is(name, "JBIG2Decode")) {
    Filters::Filter::Ptr globals;
    if (parms) {
      Obj* g = parms->FindObj("JBIG2Globals");
      if (g) g = g->Resolve();
      // A stream that names itself as its globals is decoded without them instead of recursing.
      if (g && g->IsStream() && g != stream) {
        if (!(t_globals_depth < kMaxGlobalsDepth))
          throw Common::Exception("t_globals_depth < kMaxGlobalsDepth", __LINE__, __FILE__,
                                  "StreamCreateDecodeFilter", "JBIG2Globals streams refer to each other");
        // The guard must be alive during GetDecodedStream, since decoding the globals can come
        // back to this branch. Counts 0 to 3 may go one level deeper, so a fifth nested globals
        // stream throws.
        GlobalsDepth depth;
        globals = g->GetDecodedStream();
      }
    }
    const Int32 width = stream ? DimensionParam(stream, "Width") : 0;
    const Int32 height = stream ? DimensionParam(stream, "Height") : 0;
    return std::make_unique<Filters::JBIG2Decode>(std::move(chain), std::move(globals), width, height);
  }
  if (Is(name, "JPXDecode")) {
    Int32 components = -1, bits = 8;
    bool upscale = false;
    if (stream) {
      Obj* cs = stream->FindObj("ColorSpace");
      components = ColorSpaceComponents(cs);
      Obj* bpc = stream->FindObj("BitsPerComponent");
      if (Obj::IsNumber(bpc)) bits = IntParam(stream, "BitsPerComponent", 8);
      // A BitsPerComponent of 4 turns upscaling on, while 8 or a missing entry leaves it off.
      if (bpc && bits != 8) upscale = IsIndexedSpace(cs) ? cs != nullptr : true;
    }
    return std::make_unique<Filters::JPXDecode>(std::move(chain), components, false, bits, upscale);
  }
  if (Is(name, "Crypt")) {
    // A Crypt entry adds no link: `chain` is handed back as it came on both paths, and only the
    // report differs.
    SDFDocImpl* doc = stream ? DocImplOf(stream) : nullptr;
    // The raw read already left Identity data undecrypted; other crypt
    // filters are read through the document's stream decryption.
    if (doc && doc->GetSecurityHandler()) return chain;
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "StreamCreateDecodeFilter", "Bad Crypt stm");
    return chain;
  }
  if (Is(name, "PNGCompress")) return DecodePNGFile(std::move(chain));
  throw Common::Exception("false", __LINE__, __FILE__, "StreamCreateDecodeFilter", "Unknown filter");
}

}  // namespace SDF
}  // namespace zel
