/*
 * Turns the bytes of an image file into an image XObject of a document. Image::Create reads the
 * options, has Img::Image::Create build a format reader and passes it to CreateFromImportImage;
 * both constructors arrive there through CreateImageStream. The colour space is made first, while
 * the reader still exists. JPEG and JPEG 2000 bytes are then embedded as they are, while other
 * formats are decoded, relieved of their transparency and encoded anew. Transparency travels in a
 * separate mask buffer, which ends up as the image's SMask.
 */
#include "Image/ImageImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/ImageCreate.h"
#include "Image/SampleUtils.h"
#include "Image/TIFFImage.h"
#include "PDF/Color/DeviceNForChannels.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {

namespace {
constexpr const char* kSource = "PDF/Image/ImageImport";

// The DeviceN space of an image's named channels.
ColorSpace DeviceNFromChannels(SDF::SDFDoc& doc, Img::Image& reader, UInt32 count) {
  // The two lists run in step: entry i of each describes channel i. A null colorant is passed on,
  // since the base reader has none to offer.
  std::vector<std::string> names;
  std::vector<const double*> labs;
  for (UInt32 i = 0; i < count; ++i) {
    names.emplace_back(reader.GetChannelName(i));
    labs.push_back(reader.GetChannelColorant(i));
  }
  return Color::CreateDeviceNForChannels(doc, names, labs);
}

std::vector<Byte> ReadAllRows(Filters::Filter& data, UInt64 need) {
  // The size is checked before the buffer is allocated, and a short read throws, so callers can
  // index all `need` bytes without checking again.
  Img::CheckDecodedSize(need, "CreateFromImportImage");
  std::vector<Byte> rows(static_cast<std::size_t>(need), 0);
  Filters::FilterReader r(data);
  const std::size_t got = r.Read(rows.data(), rows.size());
  ZEL_VERIFY_AT(got == rows.size(), __LINE__, kSource, "SeparateES",
                "The image is invalid because it does not contain enough data.");
  return rows;
}

UInt32 SampleAt(const Byte* row, UInt64 i, UInt32 bpc) {
  if (bpc > 8) return UInt32(row[2 * i]) << 8 | row[2 * i + 1];
  if (bpc == 8) return row[i];
  // Packed samples start at the high bits and must not straddle a byte, which holds for depths 1,
  // 2 and 4. At 2 bits, sample 5 starts at bit 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and
  // masked with 3.
  const UInt64 bit = i * bpc;
  return (row[bit / 8] >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1);
}
}  // namespace

Img::ImportOptions ReadImportOptions(SDF::Obj* hints) {
  Img::ImportOptions o;
  SDF::Obj* d = hints && !hints->IsFree() ? hints->Resolve() : nullptr;
  // Reader options need a dictionary, whereas CreateFromImportImage takes only a name or an array
  // as encoder hint, so one hints object can serve just one of the two.
  if (!d || !d->IsDict()) return o;
  SDF::Obj* xps = d->FindObj("XPS_SPEC");
  if (xps && !xps->IsFree() && xps->Resolve()->IsBool()) o.m_xps_spec = xps->Resolve()->GetBool() ? 1 : 0;
  SDF::Obj* page = d->FindObj("PageNumber");
  if (page && !page->IsFree() && page->Resolve()->IsNumber()) {
    const double p = std::trunc(page->Resolve()->GetNumber());
    // The clamp comes before the cast because converting an out-of-range double to Int32 is
    // undefined: 1e12 becomes INT32_MAX, while 2.9 has already been truncated to 2.
    o.m_page_number = p < -2147483648.0 ? INT32_MIN : p > 2147483647.0 ? INT32_MAX : static_cast<Int32>(p);
  }
  return o;
}

ColorSpace ColorSpaceForImportImage(SDF::SDFDoc& doc, Img::Image& reader) {
  const UInt32 c = reader.GetNumComps() - (reader.HasAlpha() && reader.GetNumComps() > 0 ? 1 : 0);
  switch (reader.GetColorKind()) {
    case Img::e_kind_gray: return ColorSpace::CreateDeviceGray();
    case Img::e_kind_rgb: return ColorSpace::CreateDeviceRGB();
    case Img::e_kind_cmyk: return ColorSpace::CreateDeviceCMYK();
    case Img::e_kind_palette: {
      const std::vector<Byte>& pal = reader.GetPalette();
      const std::size_t step = reader.HasAlpha() ? 4 : 3;
      const std::size_t n = pal.size() / step;
      // An Indexed space holds 1 to 256 entries.
      ZEL_VERIFY_AT(n >= 1 && n <= 256, __LINE__, kSource, "ColorSpaceForImportImage",
                    "The image's palette has %u entries", static_cast<unsigned>(n));
      // With alpha, the fourth byte of an entry is left out here and read later for the mask. A
      // 64-byte palette with alpha gives n = 16 and a 48-byte lookup string.
      std::vector<Byte> rgb(n * 3);
      for (std::size_t i = 0; i < n; ++i) std::memcpy(rgb.data() + 3 * i, pal.data() + step * i, 3);
      SDF::Obj* cs = doc.CreateIndirectArray();
      SDF::PushBackName(cs, "Indexed", 7);
      SDF::PushBackName(cs, "DeviceRGB", 9);
      // Indexed stores its highest index rather than its count, so 16 entries are written as 15.
      SDF::PushBackNumber(cs, static_cast<double>(n - 1));
      SDF::PushBackString(cs, rgb.data(), static_cast<UInt32>(rgb.size()));
      return ColorSpace(cs);
    }
    case Img::e_kind_named:
      ZEL_VERIFY_AT(c >= 1 && c <= 32, __LINE__, kSource, "ColorSpaceForImportImage",
                    "new_size is over the maximum capacity of AlignedBuffer.");
      return DeviceNFromChannels(doc, reader, c);
    case Img::e_kind_icc: {
      std::vector<Byte> profile;
      {
        Filters::Filter::Ptr f = reader.GetICCProfile();
        Filters::FilterReader r(*f);
        r.ReadAll(profile);
      }
      SDF::Obj* stm = doc.CreateIndirectStream(profile.data(), profile.size());
      // N must equal the samples left per pixel once an interleaved alpha has been moved into the
      // mask, hence the count without alpha.
      SDF::PutNumber(stm, "N", c);
      SDF::Obj* cs = doc.CreateIndirectArray();
      SDF::PushBackName(cs, "ICCBased", 8);
      cs->PushBack(stm);
      return ColorSpace(cs);
    }
    // PutColorSpace writes no entry for an empty space.
    default: return ColorSpace();
  }
}

SDF::Obj* CreateFromImportImage(SDF::SDFDoc& doc, std::unique_ptr<Img::Image>& reader, SDF::Obj* hints) {
  Img::Image& img = *reader;
  const ColorSpace cs = ColorSpaceForImportImage(doc, img);
  ZEL_VERIFY_AT(img.GetWidth() <= 0x7FFFFFFF && img.GetHeight() <= 0x7FFFFFFF, __LINE__, kSource,
                "CreateFromImportImage", "Image width is too large for this architecture");
  const Int32 width = static_cast<Int32>(img.GetWidth()), height = static_cast<Int32>(img.GetHeight());
  // These values are copied out now because the reader may be destroyed before the encoding
  // starts.
  const double x_res = img.GetXRes(), y_res = img.GetYRes();
  Int32 bpc = img.GetBitsPerComponent();
  const UInt32 comps = img.GetNumComps();
  const UInt16 orientation = img.GetOrientation();
  const bool alpha = img.HasAlpha();
  const std::vector<UInt16> key = img.GetColorKey();
  const UInt32 kind = img.GetColorKind();
  // Alpha comes as an extra sample per pixel, as a colour key, or as the fourth byte of palette
  // entries. This flag marks the first form; a colour key takes precedence over palette alpha.
  const bool separate = alpha && key.empty() && kind != Img::e_kind_palette;
  const bool halve = cs.IsValid() && cs.GetType() == ColorSpace::e_device_n && bpc == 16;
  const Img::ImageType type = img.GetType();

  SDF::Obj* image = nullptr;
  if (type == Img::e_jpeg || type == Img::e_jpeg2000) {
    // The reader has to stay alive in this branch, as its colour transform is still asked for
    // after embedding.
    Filters::Filter::Ptr data = img.GetEncodedData();
    Filters::FilterReader r(*data);
    image = Image::CreateFromEncoded(doc, r, width, height, bpc, cs, type == Img::e_jpeg ? 1 : 2);
    if (type == Img::e_jpeg) {
      if (kind == Img::e_kind_cmyk) {
        // Decode becomes [1 0 1 0 1 0 1 0], which inverts each ink: a stored 255 reads as 0.
        SDF::Obj* decode = SDF::PutArray(image, "Decode");
        for (int i = 0; i < 4; ++i) {
          SDF::PushBackNumber(decode, 1);
          SDF::PushBackNumber(decode, 0);
        }
      }
      if (img.GetColorTransform() != -1) {
        SDF::Obj* parms = image->FindObj("DecodeParms");
        // An existing parameter dictionary is extended; anything else under that key gives way to
        // a new one.
        if (!parms || !parms->IsDict()) parms = SDF::PutDict(image, "DecodeParms");
        SDF::PutNumber(parms, "ColorTransform", img.GetColorTransform());
      }
    }
  } else {
    SDF::Array default_hint(1);
    SDF::Obj* hint = hints && !hints->IsFree() ? hints->Resolve() : nullptr;
    // A dictionary, which carries reader options, counts as no encoder hint. The default then
    // keeps CCITT-compressed TIFF data in CCITT and gives everything else Flate.
    if (!hint || !(hint->IsArray() || hint->IsName())) {
      bool ccitt = false;
      // The cast relies on e_tiff being reported by TIFFImage readers alone. The rfind from
      // position 0 is a prefix test.
      if (type == Img::e_tiff) ccitt = static_cast<Img::TIFFImage&>(img).GetCompressionName().rfind("CCITT", 0) == 0;
      const char* name = ccitt ? "CCITT" : "Flate";
      SDF::PushBackName(&default_hint, name, static_cast<UInt32>(std::strlen(name)));
      hint = &default_hint;
    }
    std::vector<Byte> palette = img.GetPalette();
    Filters::Filter::Ptr data = img.GetDecodedData();
    // Releases the reader's memory before encoding. The palette copy and the data filter have to
    // be taken first, and `img` must not be used from here on.
    reader.reset();
    // Without alpha or halving, the samples go straight from the decoder to the encoder, with no
    // buffer for the whole image here.
    if (!halve && !alpha) {
      Filters::FilterReader r(*data);
      image = IMPL_ZEL_ImageCreate(doc, r, width, height, bpc, cs, hint);
    } else {
      // Rows are padded to whole bytes: 10 one-bit pixels of one component take (10 + 7) / 8 = 2
      // bytes.
      const UInt64 row = (UInt64(bpc) * UInt64(width) * comps + 7) / 8;
      std::vector<Byte> rows = ReadAllRows(*data, row * UInt64(height));
      data.reset();
      std::vector<Byte> mask;
      Int32 mask_bpc = bpc;
      bool opaque = true;
      UInt64 length = rows.size();
      if (alpha && separate) {
        // Takes the alpha samples out of `rows` into `mask` and updates `length`, which the resize
        // and the later halving depend on. The result decides whether a mask is attached at all.
        opaque = Img::SeparateES(mask, rows.data(), length, static_cast<UInt32>(width), static_cast<UInt32>(height),
                                 static_cast<UInt32>(bpc), comps, 1, false);
        rows.resize(static_cast<std::size_t>(length));
        if (bpc == 16) {
          UInt64 n = mask.size();
          Img::KeepHighBytes(mask.data(), n);
          mask.resize(static_cast<std::size_t>(n));
          mask_bpc = 8;
        }
      } else if (alpha && !key.empty()) {
        const UInt64 mrow = (UInt64(width) + 7) / 8;
        // The mask starts fully opaque with one bit per pixel; pixels equal to the key are cleared
        // below. For x = 10 that is bit 0x80 >> 2 = 0x20 of the row's byte 1. The comparison needs
        // full-depth samples, so it has to run before the halving.
        mask.assign(static_cast<std::size_t>(mrow * UInt64(height)), 0xFF);
        mask_bpc = 1;
        opaque = false;
        for (UInt64 y = 0; y < UInt64(height); ++y) {
          const Byte* r = rows.data() + y * row;
          for (UInt64 x = 0; x < UInt64(width); ++x) {
            bool match = true;
            for (UInt32 c = 0; c < comps && match; ++c)
              match = c < key.size() && SampleAt(r, x * comps + c, static_cast<UInt32>(bpc)) == key[c];
            if (match) mask[y * mrow + x / 8] = static_cast<Byte>(mask[y * mrow + x / 8] & ~(0x80 >> (x % 8)));
          }
        }
      } else if (alpha) {
        mask.assign(static_cast<std::size_t>(UInt64(width) * UInt64(height)), 0);
        mask_bpc = 8;
        opaque = false;
        for (UInt64 y = 0; y < UInt64(height); ++y) {
          Byte* r = rows.data() + y * row;
          for (UInt64 x = 0; x < UInt64(width); ++x) {
            const UInt32 index = SampleAt(r, x, static_cast<UInt32>(bpc));
            // Alpha is the last of an entry's four bytes, so index 5 looks at byte 23. An index
            // beyond the palette counts as fully transparent.
            const UInt64 at = UInt64(index) * 4 + 3;
            const Byte a = at < palette.size() ? palette[static_cast<std::size_t>(at)] : 0;
            mask[static_cast<std::size_t>(y * UInt64(width) + x)] = a;
            if (bpc == 8 && a == 0 && index == 0) r[x] = 255;
          }
        }
      }
      // Halving comes last because the mask code above reads the samples at their original depth.
      // From here on `bpc` describes the shortened buffer.
      if (halve) {
        Img::KeepHighBytes(rows.data(), length);
        rows.resize(static_cast<std::size_t>(length));
        bpc = 8;
      }
      Filters::ExtBufInputFilter f(rows.data(), rows.size());
      Filters::FilterReader r(f);
      image = IMPL_ZEL_ImageCreate(doc, r, width, height, bpc, cs, hint);
      // An opaque alpha channel is dropped without an SMask; colour keys and palette alpha always
      // get one.
      if (alpha && !opaque) {
        SDF::Obj* smask = CreateSoftMaskImage(doc, mask.data(), mask.size(), width, height, mask_bpc, hint);
        SDF::Put(image, "SMask", smask);
      }
    }
  }
  SDF::PutNumber(image, "HRes", x_res);
  SDF::PutNumber(image, "VRes", y_res);
  // Orientation 1 is the EXIF default, so it is left unrecorded.
  if (orientation != 1) SDF::PutNumber(image, "__vornial_exif_orientation", orientation);
  return image;
}

SDF::Obj* Image::Create(SDF::SDFDoc& doc, Filters::Filter::Ptr source, SDF::Obj* hints, Filters::Filter::Ptr second) {
  ZEL_VERIFY_AT(source != nullptr, __LINE__, kSource, "Create", "Corrupt Image: Input file is 0 bytes.");
  source->Begin();
  if (!source->Size())
    throw Common::Exception("flt->Size()", __LINE__, kSource, "Create", "Corrupt Image: Input file is 0 bytes.");
  const Img::ImportOptions options = ReadImportOptions(hints);
  std::unique_ptr<Img::Image> reader = Img::Image::Create(std::move(source), std::move(second), &options);
  // A null reader means an unrecognised format. A recognised but unreadable file has already
  // thrown.
  if (!reader)
    throw Common::Exception("false", __LINE__, kSource, "Create",
                            "The image format is not directly supported on this platform.");
  return CreateFromImportImage(doc, reader, hints);
}

SDF::Obj* CreateImageStream(SDF::SDFDoc& doc, Filters::Filter::Ptr source, SDF::Obj* hints) {
  return Image::Create(doc, std::move(source), hints, nullptr);
}

Image::Image(SDF::SDFDoc& doc, const Byte* file, UInt64 size, SDF::Obj* hints)
    : mp_obj(CreateImageStream(doc, std::make_unique<Filters::ExtBufInputFilter>(file, size), hints)) {}

Image::Image(iMetafileBitmapConverter& converter, SDF::SDFDoc& doc, const Byte* header, UInt64 header_size,
             const Byte* bits, UInt64 bits_size, UInt32 usage, SDF::Obj* hints) {
  // Little-endian fields of the header: bit count at 14, image size at 20.
  const auto field = [&](UInt64 at, int bytes) {
    UInt32 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | header[at + static_cast<UInt64>(i)];
    return v;
  };
  // Each length check covers the field read after it: the core bit count ends at byte 12, the
  // other at byte 16. A header that fails, or has a zero bit count, creates no image.
  if (!header || header_size < 12) return;
  // A 12-byte core header keeps its bit count at 10 and has no image size.
  const bool core = field(0, 4) == 12;
  if (!core && header_size < 16) return;
  if (field(core ? 10 : 14, 2) == 0) return;
  // The size field fills bytes 20 to 23, so a shorter header passes 0 instead.
  const UInt32 image_size = !core && header_size >= 24 ? field(20, 4) : 0;
  const std::vector<Byte> bmp = converter.BitmapToBmp(header, header_size, bits, bits_size, image_size, usage);
  if (bmp.empty()) return;
  // The converted bitmap goes through format detection like any other file, and `bmp` outlives the
  // whole import.
  mp_obj = CreateImageStream(doc, std::make_unique<Filters::ExtBufInputFilter>(bmp.data(), bmp.size()), hints);
}

}  // namespace PDF
}  // namespace zel
