#include "SDF/DecodeChain.h"

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ASCII85Decode.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/CCITTFaxDecode.h"
#include "Filters/DCTDecode.h"
#include "Filters/FlateDecode.h"
#include "Filters/LZMADecode.h"
#include "Filters/LZWDecode.h"
#include "Filters/RunLengthDecode.h"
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
  if (std::isnan(d)) return def;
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

[[noreturn]] void NotAvailable(const char* name) {
  throw Common::Exception("false", __LINE__, __FILE__, "StreamCreateDecodeFilter",
                          "The %s decoder is not available in this build", name);
}

}  // namespace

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
    return parms ? StreamCreatePredictorFilter(parms, std::move(f)) : std::move(f);
  }
  if (Is(name, "_zelLZMA")) return std::make_unique<Filters::LZMADecode>(std::move(chain), 16384);
  if (Is(name, "ASCII85Decode", "A85")) return std::make_unique<Filters::ASCII85Decode>(std::move(chain), 256);
  if (Is(name, "ASCIIHexDecode", "AHx")) return std::make_unique<Filters::ASCIIHexDecode>(std::move(chain), 256);
  if (Is(name, "RunLengthDecode", "RL")) return std::make_unique<Filters::RunLengthDecode>(std::move(chain), 256);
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
  if (Is(name, "JBIG2Decode")) NotAvailable("JBIG2Decode");
  if (Is(name, "JPXDecode")) NotAvailable("JPXDecode");
  if (Is(name, "Crypt")) {
    SDFDocImpl* doc = stream ? DocImplOf(stream) : nullptr;
    if (doc && doc->GetSecurityHandler()) {
      if (parms) parms->FindObj("Name");
      chain.reset();
      return stream->GetRawStream(false);
    }
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "StreamCreateDecodeFilter", "Bad Crypt stm");
    return chain;
  }
  if (Is(name, "PNGCompress")) NotAvailable("PNGCompress");
  throw Common::Exception("false", __LINE__, __FILE__, "StreamCreateDecodeFilter", "Unknown filter");
}

}  // namespace SDF
}  // namespace zel
