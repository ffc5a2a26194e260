/*
 * Builds PDF image XObject streams from raw samples. IMPL_ZEL_ImageCreate is the centre: the first
 * name in the hints, together with the bit depth, picks an encoder, and an encoder that cannot
 * take the image returns null so that the same rows go to Flate instead. The image keys (size,
 * depth, colour space) are written last, onto whichever stream came out. The constructors and most
 * factories just wrap their input in a reader and hand it over; CreateFromEncoded bypasses the
 * choice, since its data is already compressed.
 */
#include "Image/ImageCreate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/CCITTFaxEncode.h"
#include "Filters/DeflateWhole.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FlateEncode.h"
#include "Filters/JPEGCompress.h"
#include "Filters/JPXEncode.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGCompress.h"
#include "Filters/StrideFilter.h"
#include "Image/PaletteReduction.h"
#include "Image/SampleUtils.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Image/Image.h"
#include "SDF/DocJBIG2State.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {

namespace {
constexpr const char* kSource = "PDF/Image/ImageCreate";

// Accepts null, so callers can pass the result of Element() without a check of their own.
bool IsName(SDF::Obj* o, const char* text) { return o && o->IsName() && !std::strcmp(o->GetName(), text); }

// The hint's deciding name: the name itself or an array's first element.
bool HintIs(SDF::Obj* hints, const char* text, bool bare_allowed) {
  if (!hints || hints->IsFree()) return false;
  SDF::Obj* h = hints->Resolve();
  if (!h) return false;
  // Where bare names are not allowed, a lone /Flate matches no branch, and an 8-bit image then
  // takes the automatic JPEG route; [/Flate] in an array is needed.
  if (h->IsName()) return bare_allowed && IsName(h, text);
  return h->IsArray() && h->Size() > 0 && IsName(h->GetAt(0)->Resolve(), text);
}

// `hints` must not be null here, unlike in ArraySize; an index past the end gives null.
SDF::Obj* Element(SDF::Obj* hints, UInt32 i) {
  SDF::Obj* h = hints->Resolve();
  return h && h->IsArray() && i < h->Size() ? h->GetAt(i)->Resolve() : nullptr;
}
UInt32 ArraySize(SDF::Obj* hints) {
  SDF::Obj* h = hints ? hints->Resolve() : nullptr;
  return h && h->IsArray() ? h->Size() : 0;
}

// The third element of [name key n] when the array has exactly three
// elements and the second is `key`; -1 otherwise.
Int32 KeyedNumber(SDF::Obj* hints, const char* key) {
  // For example [/JPEG /Quality 80] with key "Quality" gives 80, while [/JPEG] gives -1.
  if (ArraySize(hints) != 3 || !IsName(Element(hints, 1), key)) return -1;
  SDF::Obj* n = Element(hints, 2);
  if (!n || !n->IsNumber()) return -1;
  const double v = std::trunc(n->GetNumber());
  // Clamped before the cast, because a double outside the Int32 range has no defined conversion:
  // 3e9 becomes 2147483647 and -7 becomes -1.
  return v < -1 ? -1 : v > 2147483647.0 ? 2147483647 : static_cast<Int32>(v);
}

// An invalid colour space, or one reporting no components, counts as one component, so row sizes
// never come out as zero for a real width.
Int32 Components(const ColorSpace& cs) { return cs.IsValid() ? std::max(cs.GetComponentNum(), 1) : 1; }

// Rows end on a whole byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The width is widened
// first so that the product is formed in 64 bits.
UInt64 RowBytes(Int32 width, Int32 comps, Int32 bpc) { return (UInt64(width) * comps * bpc + 7) / 8; }

// The source filter of a reader, positioned at its first unread byte.
Filters::Filter* Source(Filters::FilterReader& reader) {
  reader.Commit();
  return reader.GetFilter();
}

// With a null encoder the bytes go in as they are; the caller must then name any filter they are
// already compressed with.
SDF::Indirect* StreamFrom(SDF::SDFDoc& doc, Filters::FilterReader& reader, Filters::Filter::Ptr encoder) {
  return SDF::FileStream::CreateIndirectHelper(doc, Source(reader), nullptr, 0, std::move(encoder),
                                               nullptr, nullptr);
}

SDF::Indirect* FlateStream(SDF::SDFDoc& doc, Filters::FilterReader& reader, int level, bool tuning) {
  const Byte* data = nullptr;
  UInt64 size = 0;
  // Decoded samples and caller buffers are in memory as a whole.
  if (Img::InMemoryRest(reader, data, size)) {
    // Everything left in the reader is compressed, whatever the image size says. The bytes are
    // consumed afterwards, which leaves the source at its end, as reading it through would.
    std::vector<Byte> z = Filters::DeflateWhole(data, size, level);
    reader.GetFilter()->Consume(size);
    // An empty stream made the ordinary way takes over the compressed bytes;
    // a document that keeps new streams in its temporary file gets a copy.
    SDF::Indirect* stm =
        SDF::FileStream::CreateIndirectHelper(doc, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    auto* fs = dynamic_cast<SDF::FileStream*>(stm->GetRefObj());
    if (fs && fs->IsInMemory()) {
      // The size is taken before the move, since the vector gives up its contents on the next
      // line.
      const UInt64 n = z.size();
      fs->SetMemoryData(std::move(z));
      SDF::PutNumber(stm, "Length", static_cast<double>(n));
    } else {
      // The same stream object is filled here, passed as the last argument, so its object number
      // stays the same on both paths.
      SDF::FileStream::CreateIndirectHelper(doc, nullptr, z.data(), z.size(), nullptr, nullptr, stm);
    }
    SDF::PutName(stm, "Filter", "FlateDecode");
    return stm;
  }
  // Source that is not in memory is encoded as it is read; `tuning` has an effect on this path
  // alone.
  return StreamFrom(doc, reader, std::make_unique<Filters::FlateEncode>(nullptr, level, 4096, false, tuning));
}

// Rows read whole, so that an encoder that gives up can leave them to Flate.
std::vector<Byte> ReadRows(Filters::FilterReader& reader, Int32 width, Int32 height, Int32 comps, Int32 bpc) {
  // A negative height counts as zero, which gives an empty buffer instead of a huge unsigned size.
  const UInt64 need = RowBytes(width, comps, bpc) * UInt64(std::max(height, 0));
  ZEL_VERIFY_AT(need <= kMaxBufferBytes, __LINE__, kSource, "IMPL_ZEL_ImageCreate", "Image is too large");
  std::vector<Byte> rows(static_cast<std::size_t>(need), 0);
  const std::size_t got = reader.Read(rows.data(), rows.size());
  // Short input gives a shorter buffer, not zero-filled rows; a caller that needs full rows must
  // pad it.
  rows.resize(got);
  return rows;
}

void PutImageKeys(SDF::SDFDoc& doc, SDF::Obj* stm, Int32 width, Int32 height, Int32 bpc, const ColorSpace& cs) {
  SDF::PutName(stm, "Type", "XObject");
  SDF::PutName(stm, "Subtype", "Image");
  SDF::PutNumber(stm, "Width", width);
  SDF::PutNumber(stm, "Height", height);
  SDF::PutNumber(stm, "BitsPerComponent", bpc);
  PutColorSpace(doc, cs, stm);
}

ColorSpace::Type TypeOf(const ColorSpace& cs) { return cs.IsValid() ? cs.GetType() : ColorSpace::e_null; }
}  // namespace

void PutColorSpace(SDF::SDFDoc& doc, const ColorSpace& cs, SDF::Obj* image_dict) {
  // No ColorSpace key is written for an invalid space.
  if (!cs.IsValid()) return;
  SDF::Obj* o = cs.GetSDFObj();
  // Device spaces may have no object of their own and are written by name; another type without an
  // object leaves the key out.
  if (!o) {
    switch (cs.GetType()) {
      case ColorSpace::e_device_gray: SDF::PutName(image_dict, "ColorSpace", "DeviceGray"); return;
      case ColorSpace::e_device_rgb: SDF::PutName(image_dict, "ColorSpace", "DeviceRGB"); return;
      case ColorSpace::e_device_cmyk: SDF::PutName(image_dict, "ColorSpace", "DeviceCMYK"); return;
      default: return;
    }
  }
  // An object of another document must be imported first, because its references mean something
  // only among that document's own objects.
  if (!o->GetDoc() || o->GetDoc() == &doc) {
    SDF::Put(image_dict, "ColorSpace", o);
  } else {
    SDF::Put(image_dict, "ColorSpace", doc.ImportObj(o, true));
  }
}

// Null means the image does not suit JPEG or the encoder failed. The reader may be partly used by
// then, so callers pass one over held rows. Naming the Filter is left to them.
SDF::Obj* JPEGCompress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
                       const ColorSpace& cs, Int32 quality) {
  Int32 comps;
  switch (TypeOf(cs)) {
    case ColorSpace::e_device_gray:
    case ColorSpace::e_cal_gray:
    case ColorSpace::e_separation: comps = 1; break;
    case ColorSpace::e_device_rgb:
    case ColorSpace::e_cal_rgb: comps = 3; break;
    case ColorSpace::e_device_cmyk: comps = 4; break;
    // A profile can have another number of components, such as 2, which the next check turns away.
    case ColorSpace::e_icc: comps = cs.GetComponentNum(); break;
    default: return nullptr;
  }
  if (!(comps == 1 || comps == 3 || comps == 4) || bpc != 8 || width <= 0 || height <= 0) return nullptr;
  const UInt64 capacity = std::max<UInt64>(UInt64(height) * width * comps, 64);
  auto out = std::make_unique<Filters::MemoryFilter>(std::min<UInt64>(capacity, kMaxBufferBytes), false);
  try {
    Filters::JPEGCompress(*out, reader, height, width, static_cast<UInt32>(UInt64(width) * comps),
                          comps == 1 ? 0 : comps == 3 ? 1 : 2, 0, 8, quality, false);
  } catch (const Common::Exception&) {
    return nullptr;
  }
  // The filter was written to so far; it has to be switched before the stream can read the data
  // back.
  out->SwitchToInput();
  return SDF::FileStream::CreateIndirectHelper(doc, out.get(), nullptr, 0, nullptr, nullptr, nullptr);
}

SDF::Obj* JPEG2000Compress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
                           const ColorSpace& cs, bool jp2_file) {
  ColorSpace::Type type = TypeOf(cs);
  // A profile-based space is judged by its alternate. Without a valid alternate the type stays
  // e_icc and the switch below returns null.
  if (type == ColorSpace::e_icc) {
    const ColorSpace alt = cs.GetAlternateColorSpace();
    if (alt.IsValid()) type = alt.GetType();
  }
  Int32 comps, code;
  switch (type) {
    case ColorSpace::e_device_gray:
    case ColorSpace::e_cal_gray: comps = 1; code = 0; break;
    case ColorSpace::e_device_cmyk: comps = 4; code = 4; break;
    case ColorSpace::e_device_rgb:
    case ColorSpace::e_cal_rgb: comps = 3; code = 2; break;
    default: return nullptr;
  }
  if (bpc != 8) return nullptr;
  Filters::Filter::Ptr file = Filters::JPXEncode(reader, width, height, static_cast<UInt32>(UInt64(width) * comps),
                                                 code, 0, comps, jp2_file);
  if (!file) return nullptr;
  return SDF::FileStream::CreateIndirectHelper(doc, file.get(), nullptr, 0, nullptr, nullptr, nullptr);
}

// Reads the rows as 8-bit RGB, three bytes a pixel, whatever the colour space of the image.
SDF::Obj* PalettePNGCompress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height) {
  if (width <= 0 || height <= 0) return nullptr;
  const UInt64 row = UInt64(width) * 3;
  // The row length is stored as an Int32 below, so larger rows are refused before the cast.
  if (row > 0x7FFFFFFF) return nullptr;
  // The palette builder works on its own copy of the rows.
  std::vector<Byte> rgb = ReadRows(reader, width, height, 3, 8);
  // Short input is padded with zeros, so that the palette builder finds height full rows.
  rgb.resize(static_cast<std::size_t>(row * UInt64(height)), 0);
  PaletteImage pal;
  // The source reads straight from `rgb`, which must therefore stay alive and unresized until the
  // PNG is written.
  pal.source = std::make_unique<Filters::ExtBufInputFilter>(rgb.data(), rgb.size());
  pal.width = width;
  pal.rows = height;
  pal.bytes_per_row = static_cast<Int32>(row);
  std::vector<Byte> packed;
  const Int32 entries = ReduceToPalette(pal, packed);
  auto out = std::make_unique<Filters::MemoryFilter>(std::max<UInt64>(rgb.size() / 4, 64), false);
  {
    // The inner scope ends the writer before `out` is switched to reading below.
    Filters::FilterWriter w(out.get());
    Filters::FilterReader r(*pal.source);
    try {
      if (entries > 0) {
        // Indices are packed as tightly as the entry count allows: 16 entries need 4 bits, so a
        // row 10 pixels wide takes (40 + 7) / 8 = 5 bytes.
        const Int32 bits = entries == 2 ? 1 : entries == 16 ? 4 : 8;
        Filters::PNGCompress(w, r, height, width, static_cast<Int32>((UInt64(width) * bits + 7) / 8), 4, 96, bits,
                             pal.palette, nullptr, entries, -1);
      } else {
        Filters::PNGCompress(w, r, height, width, static_cast<Int32>(row), 2, 96, 8, nullptr, nullptr, 0, -1);
      }
    } catch (const Common::Exception&) {
      return nullptr;
    }
  }
  out->SwitchToInput();
  return SDF::FileStream::CreateIndirectHelper(doc, out.get(), nullptr, 0, nullptr, nullptr, nullptr);
}

SDF::Obj* IMPL_ZEL_ImageCreate(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height,
                               Int32 bpc, const ColorSpace& cs, SDF::Obj* hints) {
  // Height is not checked here: JPEG refuses one below 1, and ReadRows treats a negative one as
  // zero.
  ZEL_VERIFY_AT(width > 0 && bpc > 0, __LINE__, kSource, "IMPL_ZEL_ImageCreate", "Invalid Arguments");
  if (hints && hints->IsFree()) hints = nullptr;
  const Int32 comps = Components(cs);
  const ColorSpace::Type type = TypeOf(cs);
  SDF::Obj* stm = nullptr;
  // Encoders that may give up read the rows first; what they leave goes to
  // Flate level 9 from the same bytes.
  std::vector<Byte> held;
  // A flag of its own, since `held` may be empty even after the reader has been read.
  bool holding = false;
  const auto flate9_of_held = [&]() -> SDF::Obj* {
    // No encoder has touched the reader yet, so it can be compressed directly without a copy of
    // the rows.
    if (!holding) return FlateStream(doc, reader, 9, false);
    Filters::ExtBufInputFilter f(held.data(), held.size());
    Filters::FilterReader r(f);
    return FlateStream(doc, r, 9, false);
  };
  const auto try_held = [&](auto&& encode) -> SDF::Obj* {
    // The caller's reader can be read once. Each attempt gets a fresh reader over the held rows,
    // so a failed one costs nothing to the next.
    if (!holding) {
      held = ReadRows(reader, width, height, comps, bpc);
      holding = true;
    }
    Filters::ExtBufInputFilter f(held.data(), held.size());
    Filters::FilterReader r(f);
    return encode(r);
  };
  const auto automatic_jpeg = [&]() -> SDF::Obj* {
    // JPEG is lossy: a changed palette index would pick an unrelated colour. Returning before
    // try_held also leaves the reader untouched for Flate.
    if (type == ColorSpace::e_lab || type == ColorSpace::e_indexed || type == ColorSpace::e_pattern ||
        type == ColorSpace::e_device_n)
      return nullptr;
    return try_held([&](Filters::FilterReader& r) { return JPEGCompress(doc, r, width, height, 8, cs, -1); });
  };

  if (!hints) {
    if (bpc == 8) stm = automatic_jpeg();
    if (stm) SDF::PutName(stm, "Filter", "DCTDecode");
  } else if (HintIs(hints, "JBIG2", true) && bpc == 1 && comps == 1) {
    // The stream is stored with Flate for now, and its object number is queued so that the JBIG2
    // encoding can find it later.
    stm = FlateStream(doc, reader, 9, false);
    SDF::DocJBIG2State& state = doc.GetJBIG2State();
    state.Queue(stm->GetObjNum());
    // Keys come in pairs after the name: in [/JBIG2 /Threshold 0.8 /SharePages 4], index 1 matches
    // and the inner ++i steps over 0.8, so the loop goes on at 3. A key with no value after it is
    // ignored. A bare /JBIG2 has size 0 and skips the loop.
    for (UInt32 i = 1, n = ArraySize(hints); i < n; ++i) {
      SDF::Obj* e = Element(hints, i);
      if (IsName(e, "Threshold") && i + 1 < n) {
        SDF::Obj* v = Element(hints, ++i);
        if (v && v->IsNumber()) state.SetThreshold(v->GetNumber());
      } else if (IsName(e, "SharePages") && i + 1 < n) {
        SDF::Obj* v = Element(hints, ++i);
        if (v && v->IsNumber()) {
          const double t = std::trunc(v->GetNumber());
          state.SetSharePages(t < -2147483648.0 ? INT32_MIN : t > 2147483647.0 ? INT32_MAX : static_cast<Int32>(t));
        }
      }
    }
    // The save must run the queued encoding.
    Fnt::InstallFontSaveHook();
  } else if (HintIs(hints, "Flate", false)) {
    // Without a Level, KeyedNumber's -1 is passed on. Tuning is asked for when a pixel takes 24
    // bits, such as three components of 8.
    stm = FlateStream(doc, reader, KeyedNumber(hints, "Level"), comps * bpc == 24);
  } else if (HintIs(hints, "CCITT", false)) {
    stm = StreamFrom(doc, reader, std::make_unique<Filters::CCITTFaxEncode>(nullptr, width, 65536));
    SDF::Obj* parms = SDF::PutDict(stm, "DecodeParms");
    SDF::PutNumber(parms, "Columns", width);
    SDF::PutNumber(parms, "Rows", height);
    // With no end-of-block mark promised, a decoder stops by the Rows count, so Rows must be
    // present and correct.
    SDF::PutBool(parms, "EndOfBlock", false);
    // A negative K means pure two-dimensional (Group 4) coding in PDF.
    SDF::PutNumber(parms, "K", -1);
    SDF::PutBool(parms, "BlackIs1", true);
  } else if (bpc == 8 && HintIs(hints, "JPEG", false)) {
    const Int32 quality = KeyedNumber(hints, "Quality");
    stm = try_held([&](Filters::FilterReader& r) { return JPEGCompress(doc, r, width, height, 8, cs, quality); });
    // The name is written after success only; on null, FlateStream below makes another stream and
    // names its own filter.
    if (stm) SDF::PutName(stm, "Filter", "DCTDecode");
  } else if (bpc == 8 && (HintIs(hints, "JP2", false) || HintIs(hints, "JPEG2000", false))) {
    const bool jp2 = HintIs(hints, "JP2", false);
    stm = try_held([&](Filters::FilterReader& r) { return JPEG2000Compress(doc, r, width, height, 8, cs, jp2); });
    if (stm) SDF::PutName(stm, "Filter", "JPXDecode");
  } else if (bpc == 8 && HintIs(hints, "TMPPNG", false)) {
    stm = try_held([&](Filters::FilterReader& r) { return PalettePNGCompress(doc, r, width, height); });
    if (stm) SDF::PutName(stm, "Filter", "PNGCompress");
  } else if (HintIs(hints, "RAW", true)) {
    // Stored uncompressed at any bit depth, with no Filter key.
    stm = StreamFrom(doc, reader, nullptr);
  } else if (bpc == 8) {
    // Hints that match nothing are treated at 8 bits as if there were none.
    stm = automatic_jpeg();
    if (stm) SDF::PutName(stm, "Filter", "DCTDecode");
  }
  // Reached when an encoder gave up, and for other bit depths with no matching hint, such as
  // 16-bit samples with a JPEG hint.
  if (!stm) stm = flate9_of_held();
  PutImageKeys(doc, stm, width, height, bpc, cs);
  return stm;
}

SDF::Obj* CreateSoftMaskImage(SDF::SDFDoc& doc, const Byte* bytes, UInt64 length, Int32 width, Int32 height,
                              Int32 bpc, SDF::Obj* hints) {
  Filters::ExtBufInputFilter f(bytes, length);
  Filters::FilterReader r(f);
  return IMPL_ZEL_ImageCreate(doc, r, width, height, bpc, ColorSpace::CreateDeviceGray(), hints);
}

void ScaleSoftMask(SDF::Obj* image_dict, double divisor) {
  // Written as !(divisor > 0) so that NaN is refused along with zero and negative values.
  if (!image_dict || !(divisor > 0)) return;
  SDF::Obj* dict = image_dict->Resolve();
  SDF::Obj* smask = dict ? dict->FindObj("SMask") : nullptr;
  if (!smask || smask->IsFree() || !smask->Resolve() || !smask->Resolve()->IsStream()) return;
  Image mask(smask->Resolve());
  if (mask.BitsPerComponent() != 8) return;
  const Int32 w = mask.GetImageWidth(), h = mask.GetImageHeight();
  if (w <= 0 || h <= 0) return;
  // One byte a pixel: no more is read, whatever the stream holds.
  const UInt64 need = Img::MulSat(UInt64(w), UInt64(h));
  Img::CheckDecodedSize(need, "ScaleSoftMask");
  // Zero-filled, so pixels missing from a short stream end up fully transparent.
  std::vector<Byte> data(static_cast<std::size_t>(need), 0);
  {
    Filters::Filter::Ptr f = mask.GetImageData();
    Filters::FilterReader r(*f);
    r.Read(data.data(), data.size());
  }
  for (Byte& b : data) {
    // A divisor of 0.5 takes 200 to 400, held at 255; a divisor of 2 takes 101 to 50.5, cut to 50.
    const double q = b / divisor;
    b = q >= 255 ? 255 : static_cast<Byte>(q);
  }
  SDF::SDFDoc* doc = dict->GetDoc();
  if (!doc) return;
  SDF::Array flate(1);
  // Flate is asked for by name, because without hints an 8-bit grey mask would go to lossy JPEG.
  SDF::PushBackName(&flate, "Flate", 5);
  SDF::Obj* fresh = CreateSoftMaskImage(*doc, data.data(), data.size(), w, h, 8, &flate);
  // The entry is pointed at a new stream and the old one is not altered, so another image sharing
  // that mask keeps its values.
  SDF::Put(dict, "SMask", fresh);
}

// ---- the Image constructors and factories ----

Image::Image(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
             const ColorSpace& cs, SDF::Obj* hints)
    : mp_obj(IMPL_ZEL_ImageCreate(doc, reader, width, height, bpc, cs, hints)) {}

Image::Image(SDF::SDFDoc& doc, const Byte* bytes, UInt64 length, Int32 width, Int32 height, Int32 bpc,
             const ColorSpace& cs, SDF::Obj* hints) {
  Filters::ExtBufInputFilter f(bytes, length);
  Filters::FilterReader r(f);
  mp_obj = IMPL_ZEL_ImageCreate(doc, r, width, height, bpc, cs, hints);
}

Image Image::CreateFromStridedBuffer(SDF::SDFDoc& doc, const Byte* bytes, Int32 width, Int32 height, UInt32 stride,
                                     Int32 bpc, const ColorSpace& cs, SDF::Obj* hints) {
  // Checked before RowBytes, where a negative width would turn into a huge unsigned number.
  ZEL_VERIFY_AT(width > 0 && bpc > 0, __LINE__, kSource, "IMPL_ZEL_ImageCreate", "Invalid Arguments");
  const UInt64 row = RowBytes(width, Components(cs), bpc);
  // This also keeps stride - row below from wrapping around.
  ZEL_VERIFY_AT(row <= stride && row <= 0xFFFFFFFFu, __LINE__, kSource, "Image", "Bad params");
  // The buffer must hold stride * height bytes, the padding of the last row included.
  auto whole = std::make_unique<Filters::ExtBufInputFilter>(bytes, UInt64(stride) * UInt64(std::max(height, 0)));
  // For 10 RGB pixels of 8 bits with a stride of 32, each row gives 30 bytes and the next 2 are
  // skipped.
  StrideFilter rows(std::move(whole), static_cast<UInt32>(row), static_cast<UInt32>(stride - row));
  Filters::FilterReader r(rows);
  return Image(IMPL_ZEL_ImageCreate(doc, r, width, height, bpc, cs, hints));
}

SDF::Obj* Image::CreateFromEncoded(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height,
                                   Int32 bpc, const ColorSpace& cs, Int32 kind) {
  SDF::Obj* stm = StreamFrom(doc, reader, nullptr);
  // Indexed by `kind`; the empty first slot keeps the two in step. Kinds 4 and 5 share a filter
  // and differ in K.
  static const char* const kFilters[] = {nullptr,          "DCTDecode",      "JPXDecode",    "FlateDecode",
                                         "CCITTFaxDecode", "CCITTFaxDecode", "ASCIIHexDecode"};
  // Any other kind writes no Filter, so the stream reads as uncompressed samples.
  if (kind >= 1 && kind <= 6) SDF::PutName(stm, "Filter", kFilters[kind]);
  if (kind == 4 || kind == 5) {
    SDF::Obj* parms = SDF::PutDict(stm, "DecodeParms");
    // In PDF, K of 0 is one-dimensional Group 3 coding and -1 is Group 4; a wrong value makes the
    // data undecodable.
    SDF::PutNumber(parms, "K", kind == 4 ? 0 : -1);
    SDF::PutNumber(parms, "Columns", width);
    SDF::PutNumber(parms, "Rows", height);
    SDF::PutBool(parms, "EndOfBlock", false);
  }
  PutImageKeys(doc, stm, width, height, bpc, cs);
  return stm;
}

SDF::Obj* Image::CreateMaskFromBitmap(SDF::SDFDoc& doc, const Byte* pixels, SDF::Obj* hints, Int32 mode,
                                      Int32 width, Int32 height) {
  ZEL_VERIFY_AT(width > 0 && height >= 0, __LINE__, kSource, "IMPL_ZEL_ImageCreate", "Invalid Arguments");
  const UInt64 row = (UInt64(width) + 7) / 8;
  ZEL_VERIFY_AT(row * UInt64(height) <= kMaxBufferBytes, __LINE__, kSource, "CreateMaskFromBitmap",
                "Image is too large");
  std::vector<Byte> mask(static_cast<std::size_t>(row * UInt64(height)), 0);
  for (UInt64 y = 0; y < UInt64(height); ++y) {
    // Source pixels are four bytes each, with no padding between rows.
    const Byte* src = pixels + y * UInt64(width) * 4;
    Byte* dst = mask.data() + y * row;
    // Runs to the end of the last byte, not to the width. For a width of 10 a row has 2 bytes, and
    // columns 10 to 15 become filler ones (0x3F in the second byte).
    for (UInt64 x = 0; x < row * 8; ++x) {
      bool bit;
      if (x >= UInt64(width)) {
        bit = true;  // filler
      } else {
        // Just the second byte of each pixel decides. Modes 0 and 2 set the bit when it is
        // non-zero, mode 1 when it is zero; another mode sets filler bits alone.
        const Byte v = src[4 * x + 1];
        bit = (mode == 0 || mode == 2) ? v != 0 : mode == 1 ? v == 0 : false;
      }
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
      if (bit) dst[x / 8] = static_cast<Byte>(dst[x / 8] | (0x80 >> (x % 8)));
    }
  }
  // A soft mask is an ordinary grey image and keeps its ColorSpace, so it must leave before the
  // stencil mask keys are set.
  if (mode == 2) return CreateSoftMaskImage(doc, mask.data(), mask.size(), width, height, 1, hints);
  Filters::ExtBufInputFilter f(mask.data(), mask.size());
  Filters::FilterReader r(f);
  SDF::Obj* stm = IMPL_ZEL_ImageCreate(doc, r, width, height, 1, ColorSpace::CreateDeviceGray(), hints);
  SDF::PutBool(stm, "ImageMask", true);
  // PDF does not allow a ColorSpace on a stencil mask, and IMPL_ZEL_ImageCreate has just written
  // one.
  stm->Erase("ColorSpace");
  return stm;
}

}  // namespace PDF
}  // namespace zel
