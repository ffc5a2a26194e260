// Images of a page as SVG: every image is an `image` element over the unit
// square whose picture is a PNG of the decoded samples or, for plain JPEG
// images, the JPEG data as stored; masks become `mask` elements holding a
// grey PNG. Pictures are embedded as data URLs or written once per document
// beside the pages.
#include "converter/ImageWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Common/Exception.h"
#include "Filters/AtomicFileWriter.h"
#include "Filters/DeflateWhole.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FilterWriterSink.h"
#include "Filters/ImageByteNormalizer.h"
#include "Filters/MemoryFilter.h"
#include "Filters/PNGCompress.h"
#include "PDF/Image/ImageSamples.h"
#include "PDF/Element.h"
#include "PDF/Image/Image.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "converter/ConverterState.h"
#include "converter/ElementWriters.h"
#include "converter/PngPassthrough.h"
#include "converter/XmlText.h"

namespace zel {
namespace dravik {

namespace {

const char* const kRendering[2] = {" image-rendering=\"optimizeSpeed\"", " image-rendering=\"optimizeQuality\""};

std::string Format(const char* format, long long n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, n);
  return buf;
}

// Bytes of a picture of the given figures, refused when not positive or
// too large.
UInt64 PictureBytes(Int64 width, Int64 height, Int64 channels) {
  ZEL_VERIFY(width > 0 && height > 0, "Bad image size: %lld x %lld", static_cast<long long>(width),
             static_cast<long long>(height));
  const double bytes = static_cast<double>(width) * static_cast<double>(height) * static_cast<double>(channels);
  ZEL_VERIFY(bytes <= static_cast<double>(kMaxImageBytes), "Image is too large: %lld x %lld",
             static_cast<long long>(width), static_cast<long long>(height));
  return static_cast<UInt64>(width) * static_cast<UInt64>(height) * static_cast<UInt64>(channels);
}

// The deflate level of the pictures, whose rows take the Paeth filter (Up
// where a row repeats the one above) and are deflated whole: most pictures
// are photographs, scans or masks. Masks and scans, mostly zeros after the
// filter, go to the zero-run encoder at the fast levels; on photographs
// the fastest level takes about two thirds of level 2's time for about the
// same size, the pictures of the corpus 2.6% larger in all (flat drawings
// lose the most).
constexpr Int32 kPNGLevel = 1;

// A PNG of 8-bit samples from a filter, as bytes.
std::vector<Byte> EncodePNG(Filters::Filter& samples, Int32 width, Int32 height, Int32 channels) {
  static const Int32 kKinds[5] = {0, 0, 1, 2, 3};
  auto out = std::make_unique<Filters::MemoryFilter>(4096, false);
  Filters::MemoryFilter* mem = out.get();
  {
    Filters::FilterWriter w(*mem);
    Filters::FilterReader r(samples);
    Filters::PNGCompress(w, r, height, width, width * channels, kKinds[channels], 0, 8, nullptr, nullptr, 0,
                         kPNGLevel, Filters::kPNGPaethOrUp);
  }
  mem->SwitchToInput();
  std::vector<Byte> bytes;
  Filters::FilterReader back(*mem);
  back.ReadAll(bytes);
  return bytes;
}

// Writes a picture to its file under a temporary name, renamed on success,
// so that a failed picture leaves no file behind.
void WriteFile(const std::string& path, const std::vector<Byte>& bytes) {
  Filters::AtomicFileWriter out(path);
  try {
    Filters::FilterWriter w(out.File());
    w.WriteBuffer(bytes.data(), bytes.size());
    w.Flush();
  } catch (...) {
    out.Discard();
    throw;
  }
  if (!out.Close()) ZEL_THROW("Could not write the image file %s", path.c_str());
}

// Places a picture: as a data URL into the page, or as a file beside it
// whose name is written (and kept for the document once written). A
// picture too large for an XML reader as a data URL goes beside the page
// too; one of an inline image, which has no object to be kept by, is named
// after its page.
void PlacePicture(ConverterState& state, SDF::Obj* key, const std::string& id, const char* ext, bool embed,
                  const std::vector<Byte>& picture) {
  Filters::FilterWriter& w = state.Writer();
  static const char kDataStart[] = "data:image/";
  static const char kBase64[] = ";base64,\n";
  const std::size_t url_bytes = sizeof kDataStart + std::strlen(ext) + sizeof kBase64 + Base64Bytes(picture.size());
  if (embed && url_bytes <= state.m_max_data_url_bytes) {
    w.WriteString(kDataStart);
    w.WriteString(ext);
    w.WriteString(kBase64);
    Filters::WriteBase64Through(w, picture.data(), picture.size());
    return;
  }
  std::string name = state.GetPrefixBytes() + "_";
  if (!key) name += std::to_string(state.CurrentPageNumber()) + "_";
  name += id + "." + ext;
  const std::string path = state.OutputPath(name);
  state.NoteOutputFile(path, key);
  WriteFile(path, picture);
  if (key) state.m_image_files[key] = name;
  w.WriteString(FileNameUrl(name).c_str());
}

void ReportFailure(ConverterState& state, const std::exception* e) {
  std::string msg = "Error: ";
  const Common::Exception* ce = dynamic_cast<const Common::Exception*>(e);
  const char* text = ce ? ce->GetMessage() : (e ? e->what() : nullptr);
  msg += text && *text ? text : "Unknown Exception";
  state.Report(msg);
}

// Runs a picture step; its failures are reported, not thrown.
template <typename F>
void Guarded(ConverterState& state, F&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    ReportFailure(state, &e);
  } catch (...) {
    ReportFailure(state, nullptr);
  }
}

bool IsJpegSpace(PDF::ColorSpace::Type t) {
  return t == PDF::ColorSpace::e_device_gray || t == PDF::ColorSpace::e_device_rgb ||
         t == PDF::ColorSpace::e_cal_gray || t == PDF::ColorSpace::e_cal_rgb;
}

// A DCT image whose stored data a viewer shows as it is.
bool IsPlainJpeg(SDF::Obj* xobject) {
  SDF::Obj* filter = xobject->FindObj("Filter");
  if (!filter || !filter->IsName() || std::string(filter->GetName()) != "DCTDecode") return false;
  if (xobject->FindObj("Decode")) return false;
  SDF::Obj* cs_obj = xobject->FindObj("ColorSpace");
  if (!cs_obj) return false;
  try {
    PDF::ColorSpace cs(cs_obj);
    const PDF::ColorSpace::Type t = cs.GetType();
    if (IsJpegSpace(t)) return true;
    if (t == PDF::ColorSpace::e_icc) {
      PDF::ColorSpace alt = cs.GetAlternateColorSpace();
      return alt.IsValid() && IsJpegSpace(alt.GetType());
    }
  } catch (const std::exception&) {
  }
  return false;
}

std::vector<Byte> RawData(SDF::Obj* xobject) {
  Filters::Filter::Ptr raw = xobject->GetRawStream(true);
  ZEL_VERIFY(raw != nullptr, "The image has no data");
  std::vector<Byte> bytes;
  Filters::FilterReader r(*raw);
  r.ReadAll(bytes);
  return bytes;
}

// One-bit rows widened to a byte a sample into `buffer`, as
// PDF::ImageByteNormalizer widens them (the unused bits after each row's
// last sample skipped) and then mapped, a clear bit to `off` and a set one
// to `on`, without the normalizer's buffer in between: the packed bytes
// are read in large pieces and each goes through a table of its eight
// samples. Answers the samples written; data that ends early leaves the
// rest of the `size` bytes at `buffer` as they are.
std::size_t ReadOneBitSamples(Byte* buffer, std::size_t size, Filters::Filter& samples, UInt32 width, Byte off,
                              Byte on) {
  // The eight samples of every byte as 0 or 255, in memory order, made
  // once; a byte's samples are then `off` where its mask byte is 0 and
  // `on` where it is 255.
  struct Masks {
    UInt64 of[256];
    Masks() {
      for (int b = 0; b < 256; ++b) {
        Byte bytes[8];
        for (int i = 0; i < 8; ++i) bytes[i] = (b >> (7 - i)) & 1 ? 255 : 0;
        std::memcpy(&of[b], bytes, 8);
      }
    }
  };
  static const Masks kMasks;
  const UInt64 off8 = UInt64{off} * 0x0101010101010101u;
  const UInt64 flip8 = (UInt64{off} ^ UInt64{on}) * 0x0101010101010101u;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) + 7) / 8;
  const std::size_t full_bytes = width / 8;
  const std::size_t last_samples = width % 8;
  Filters::FilterReader r(samples);
  Byte* out = buffer;
  std::size_t left = size;
  std::size_t column = 0;  // the next packed byte's place in its row
  std::vector<Byte> packed(std::min<std::size_t>(row_bytes * 64, std::size_t{1} << 16));
  while (left > 0) {
    const std::size_t got = r.Read(packed.data(), packed.size());
    if (got == 0) break;
    const Byte* in = packed.data();
    std::size_t remaining = got;
    while (remaining > 0 && left > 0) {
      // The bytes of the current row read so far; those before the row's
      // last partial byte give eight samples each, in one store.
      const std::size_t span = std::min(row_bytes - column, remaining);
      const std::size_t whole = column < full_bytes ? std::min(full_bytes - column, span) : 0;
      const std::size_t fast = std::min(whole, left / 8);
      for (std::size_t k = 0; k < fast; ++k) {
        const UInt64 eight = off8 ^ (flip8 & kMasks.of[in[k]]);
        std::memcpy(out + 8 * k, &eight, 8);
      }
      out += 8 * fast;
      left -= 8 * fast;
      for (std::size_t k = fast; k < span && left > 0; ++k) {
        const UInt64 eight = off8 ^ (flip8 & kMasks.of[in[k]]);
        Byte widened[8];
        std::memcpy(widened, &eight, 8);
        std::size_t take = column + k < full_bytes ? 8 : last_samples;
        if (take > left) take = left;
        for (std::size_t i = 0; i < take; ++i) out[i] = widened[i];
        out += take;
        left -= take;
      }
      column += span;
      if (column == row_bytes) column = 0;
      in += span;
      remaining -= span;
    }
  }
  return size - left;
}

}  // namespace

namespace {

// ReadMaskSamples into `n` bytes at `buffer`, which need not be cleared:
// every byte is written.
void ReadMaskSamplesInto(Byte* buffer, std::size_t n, Filters::Filter::Ptr samples, SDF::Obj* decode, Int32 width,
                         Int32 bpc, bool invert) {
  ZEL_VERIFY(samples != nullptr, "The image has no data");

  // The decode mapping and the inversion in one: through a table, or as
  // an inversion alone (twice is none).
  const std::vector<double> d = PDF::ReadNumbers(decode);
  bool inverted = invert;
  bool mapped = false;
  Byte table[256];
  if (d.size() >= 2) {
    if (d[0] == 1 && d[1] == 0) {
      inverted = !inverted;
    } else if (!(d[0] == 0 && d[1] == 1)) {
      mapped = true;
      for (int i = 0; i < 256; ++i) {
        const double v = (d[0] + i * (d[1] - d[0]) / 255.0) * 255.0;
        const Byte b = v < 0 ? 0 : v > 255 ? 255 : static_cast<Byte>(v);
        table[i] = invert ? static_cast<Byte>(255 - b) : b;
      }
    }
  }
  const auto map = [&](Byte b) { return mapped ? table[b] : inverted ? static_cast<Byte>(255 - b) : b; };

  if (bpc == 1 && width > 0 && static_cast<UInt64>(width) <= kMaxBufferBytes) {
    // One-bit samples are 0 or 255: they are mapped as they are widened,
    // and what the data leaves out is a mapped 0.
    const std::size_t written = ReadOneBitSamples(buffer, n, *samples, static_cast<UInt32>(width), map(0), map(255));
    std::fill(buffer + written, buffer + n, map(0));
    return;
  }
  std::fill(buffer, buffer + n, Byte{0});
  if (bpc != 8) {
    ZEL_VERIFY(width > 0 && bpc > 0, "Bad image size");
    samples = std::make_unique<PDF::ImageByteNormalizer>(std::move(samples), static_cast<UInt32>(width), 1u,
                                                         static_cast<UInt32>(bpc), true);
  }
  Filters::FilterReader r(*samples);
  r.Read(buffer, n);

  Byte* p = buffer;
  const std::size_t size = n;
  if (mapped) {
    for (std::size_t i = 0; i < size; ++i) p[i] = table[p[i]];
  } else if (inverted) {
    // 255 - b is b with every bit flipped: eight samples at a time.
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      UInt64 v;
      std::memcpy(&v, p + i, 8);
      v = ~v;
      std::memcpy(p + i, &v, 8);
    }
    for (; i < size; ++i) p[i] = static_cast<Byte>(255 - p[i]);
  }
}

}  // namespace

void ReadMaskSamples(std::vector<Byte>& buffer, Filters::Filter::Ptr samples, SDF::Obj* decode, Int32 width,
                     UInt64 n, Int32 bpc, bool invert) {
  ZEL_VERIFY(samples != nullptr, "The image has no data");
  buffer.resize(static_cast<std::size_t>(n));
  ReadMaskSamplesInto(buffer.data(), buffer.size(), std::move(samples), decode, width, bpc, invert);
}

// The PNG of mask samples read into storage that is not cleared first.
std::vector<Byte> EncodeMaskPNG(Filters::Filter::Ptr samples, SDF::Obj* decode, Int32 width, Int32 height, UInt64 n,
                                Int32 bpc, bool invert) {
  ZEL_VERIFY(samples != nullptr, "The image has no data");
  const std::size_t size = static_cast<std::size_t>(n);
  std::unique_ptr<Byte[]> own;
  Byte* const bytes = Filters::KeptStorage(Filters::kMaskSamples, size, own);
  ReadMaskSamplesInto(bytes, size, std::move(samples), decode, width, bpc, invert);
  Filters::ExtBufInputFilter in(bytes, size);
  return EncodePNG(in, width, height, 1);
}

std::string WriteMaskDefinition(ConverterState& state, SDF::Obj* mask, PDF::Element* inline_element, bool soft) {
  if (mask) {
    auto found = state.m_page.images.find(mask);
    if (found != state.m_page.images.end()) return found->second;
  }
  ZEL_VERIFY(mask || inline_element, "No mask");
  PDF::Image mask_image(mask);
  PDF::ImageBase& src = mask ? static_cast<PDF::ImageBase&>(mask_image) : *inline_element;
  const bool interpolate = src.IsImageInterpolate();
  const Int32 width = src.GetImageWidth(), height = src.GetImageHeight();
  const Int32 bpc = src.GetBitsPerComponent();
  const std::string id = mask ? Format("msk%lld", mask->GetObjNum()) : Format("inlmsk%lld", ++state.m_page.image_counter);

  Filters::FilterWriter& w = state.Writer();
  state.WriteFormatted(
      "<defs>\n  <mask id=\"%s\" maskUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" width=\"1\" height=\"1\">\n",
      id.c_str());
  w.WriteString("<image width=\"1\" height=\"1\" preserveAspectRatio=\"none\"");
  w.WriteString(kRendering[interpolate ? 1 : 0]);
  w.WriteString(" xlink:href=\"");
  if (mask) state.m_page.images[mask] = id;

  auto file = mask ? state.m_image_files.find(mask) : state.m_image_files.end();
  if (file != state.m_image_files.end()) {
    w.WriteString(FileNameUrl(file->second).c_str());
  } else {
    Guarded(state, [&] {
      const UInt64 n = PictureBytes(width, height, 1);
      const std::vector<Byte> png = EncodeMaskPNG(src.GetImageData(), src.GetDecodeArray(), width, height, n, bpc, !soft);
      PlacePicture(state, mask, id, "png", !mask || state.m_embed_images, png);
    });
  }
  w.WriteString("\"/>\n</mask></defs>\n");
  return id;
}

void WriteImageElement(ConverterState& state, PDF::Element& image) {
  Filters::FilterWriter& w = state.Writer();
  const bool is_inline = image.GetType() == PDF::Element::e_inline_image;
  SDF::Obj* xobject = is_inline ? nullptr : image.GetXObject();
  if (!is_inline && !xobject) return;
  state.m_page.groups.BeginContent(state);

  if (image.IsImageMask()) {
    std::string mask_id;
    try {
      mask_id = WriteMaskDefinition(state, xobject, is_inline ? &image : nullptr, false);
    } catch (const std::exception& e) {
      ReportFailure(state, &e);
      return;
    } catch (...) {
      ReportFailure(state, nullptr);
      return;
    }
    PDF::GState* gs = image.GetGState();
    PDF::ColorSpace cs = gs->GetFillColorSpace();
    const bool pattern_valid = gs->GetFillPattern().IsValid();
    const std::string fill = ColorToCss(state, cs, gs->GetFillColor(), pattern_valid);
    w.WriteString(
        "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" transform=\"matrix(1 0 0 -1 0 1)\" stroke=\"none\" fill=\"");
    w.WriteString(fill.c_str());
    w.WriteString("\" mask=\"url(#");
    w.WriteString(mask_id.c_str());
    w.WriteString(")\"/>\n");
    if (fill.rfind("url", 0) == 0 && pattern_valid) {
      const Common::Matrix2D inverse = gs->GetTransform().Inverse();
      WritePattern(state, *gs, true, state.m_page.pattern_counter, &inverse, nullptr, nullptr);
    }
    return;
  }

  if (xobject) {
    auto found = state.m_page.images.find(xobject);
    if (found != state.m_page.images.end()) {
      w.WriteString("<use xlink:href=\"#");
      w.WriteString(found->second.c_str());
      w.WriteString("\"/>");
      return;
    }
  }

  std::string id;
  bool interpolate = false;
  Int32 width = 0, height = 0;
  SDF::Obj* mask_stream = nullptr;
  bool soft = false, color_key = false;
  try {
    if (xobject) {
      PDF::Image img(xobject);
      interpolate = img.IsImageInterpolate();
      width = img.GetImageWidth();
      height = img.GetImageHeight();
      id = Format("img%lld", xobject->GetObjNum());
      // A soft mask entry decides alone; else the mask entry.
      if (SDF::Obj* smask = img.GetSoftMask()) {
        if (smask->IsStream()) mask_stream = smask, soft = true;
      } else if (SDF::Obj* m = img.GetMask()) {
        if (m->IsStream()) mask_stream = m;
        else if (m->IsArray()) color_key = true;
      }
    } else {
      interpolate = image.IsImageInterpolate();
      width = image.GetImageWidth();
      height = image.GetImageHeight();
      id = Format("inl%lld", ++state.m_page.image_counter);
      if (SDF::Obj* m = image.GetMask(); m && m->IsArray()) color_key = true;
    }
  } catch (const std::exception& e) {
    ReportFailure(state, &e);
    return;
  }

  std::string mask_id;
  if (mask_stream) {
    try {
      mask_id = WriteMaskDefinition(state, mask_stream, nullptr, soft);
    } catch (const std::exception& e) {
      ReportFailure(state, &e);
      mask_id.clear();
    }
  }

  state.WriteFormatted(
      "<image id=\"%s\" width=\"1\" height=\"1\" transform=\"matrix(1 0 0 -1 0 1)\" preserveAspectRatio=\"none\"",
      id.c_str());
  w.WriteString(kRendering[interpolate ? 1 : 0]);
  if (!mask_id.empty()) {
    w.WriteString(" mask=\"url(#");
    w.WriteString(mask_id.c_str());
    w.WriteString(")\"");
  }
  w.WriteString(" xlink:href=\"");
  if (xobject) state.m_page.images[xobject] = id;

  auto file = xobject ? state.m_image_files.find(xobject) : state.m_image_files.end();
  if (file != state.m_image_files.end()) {
    w.WriteString(FileNameUrl(file->second).c_str());
  } else {
    Guarded(state, [&] {
      const bool embed = is_inline || state.m_embed_images;
      if (xobject && IsPlainJpeg(xobject)) {
        PlacePicture(state, xobject, id, "jpg", embed, RawData(xobject));
        return;
      }
      std::vector<Byte> png;
      if (xobject && !color_key) {
        png = PassThroughPng(xobject, state.m_row_filtered_images.count(xobject) != 0);
        if (!png.empty()) {
          PlacePicture(state, xobject, id, "png", embed, png);
          return;
        }
      }
      if (color_key) {
        PictureBytes(width, height, 4);
        auto rgba = PDF::MakeImage2RGBA(image, false, false);
        png = EncodePNG(*rgba, width, height, 4);
      } else if (image.GetImageColorSpace().GetType() == PDF::ColorSpace::e_device_gray) {
        const UInt64 n = PictureBytes(width, height, 1);
        png = EncodeMaskPNG(image.GetImageData(), image.GetDecodeArray(), width, height, n,
                            image.GetBitsPerComponent(), false);
      } else {
        PictureBytes(width, height, 3);
        auto rgb = PDF::MakeImage2RGB(image);
        png = EncodePNG(*rgb, width, height, 3);
      }
      PlacePicture(state, xobject, id, "png", embed, png);
    });
  }
  w.WriteString("\"/>\n");
}

std::string ColorToCss(ConverterState& state, PDF::ColorSpace& cs, const ColorPt& color, bool fill_pattern_valid) {
  PDF::ColorSpace space = cs;
  // A pattern space without a usable pattern paints in its base space.
  for (int depth = 0; space.IsValid() && space.GetType() == PDF::ColorSpace::e_pattern; ++depth) {
    if (fill_pattern_valid) return Format("url(#pat%lld)", ++state.m_page.pattern_counter);
    if (depth >= PDF::ColorSpace::kMaxNesting) return "black";
    try {
      space = space.GetBaseColorSpace();
    } catch (const std::exception&) {
      return "black";
    }
  }
  if (!space.IsValid()) return "black";
  ColorPt rgb;
  space.Convert2RGB(color, rgb);
  int c[3];
  for (int k = 0; k < 3; ++k) {
    const double v = std::clamp(rgb.Get(k), 0.0, 1.0);
    c[k] = static_cast<int>(255 * v) & 0xFF;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c[0], c[1], c[2]);
  return buf;
}

}  // namespace dravik
}  // namespace zel
