/*
 * Gathers what is needed to draw one image or its mask: size, depth, colour space, mask kind and
 * channel counts, and on request the decoded data. A record is filled in a fixed order, colour
 * flags, mask flags, then the counts that depend on them, and data after that, because a JPEG may
 * turn out to be gray and change the rest. ImageRecordTable keeps one record without data per
 * XObject under a mutex. LookupCachedImage builds a fresh record, chooses its levels and reserves
 * memory from a budget whose blocks give their bytes back when destroyed.
 */
#include "PDF/Render/Images/CachedImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/DCTDecode.h"
#include "Filters/LimitFilter.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageSamples.h"
#include "Common/ColorPt.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

bool BitDepthIsOk(Int32 bpc) noexcept { return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16; }

Int32 KindOf(const ColorSpace& cs) { return cs.IsValid() ? static_cast<Int32>(cs.GetType()) : -1; }

// DeviceRGB, or an ICC space of three components: the spaces a soft mask
// is kept apart for.
bool RGBLike(const ColorSpace& cs) {
  if (!cs.IsValid()) return false;
  const Int32 kind = cs.GetType();
  return kind == ColorSpace::e_device_rgb || (kind == ColorSpace::e_icc && cs.GetComponentNum() == 3);
}

// An empty array passes, while a missing one, or an entry that is not a number, fails.
bool AllZeroArray(SDF::Obj* a) {
  if (!a || !a->IsArray()) return false;
  for (UInt32 i = 0; i < a->Size(); ++i) {
    SDF::Obj* v = a->GetAt(i);
    if (!v || !v->IsNumber() || v->GetNumber() != 0) return false;
  }
  return true;
}

}  // namespace

// The JPEG decoder that delivers the image's samples, through the byte caps
// the stream layer puts around a decoded stream; null when the last decoder
// is another.
Filters::DCTDecode* FindSampleDecoder(Filters::Filter* f) {
  while (f) {
    if (auto* dct = dynamic_cast<Filters::DCTDecode*>(f)) return dct;
    if (!dynamic_cast<Filters::LimitFilter*>(f)) return nullptr;
    f = f->GetAttachedFilter();
  }
  return nullptr;
}

std::shared_ptr<ImageCacheBudget::Block> ImageCacheBudget::Reserve(Int64 bytes) {
  if (bytes <= 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    // Comparing with what is left avoids the sum of used and bytes, which could overflow. With a
    // limit of 100 and 70 used, 30 fits and 31 is refused with null.
    if (bytes > m_limit - m_state->used) return nullptr;
    m_state->used += bytes;
  }
  return std::make_shared<Block>(m_state, bytes);
}

Int64 ImageCacheBudget::Used() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->used;
}

ImageCacheBudget::Block::~Block() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->used -= m_bytes;
}

// The budget is charged in Reserve, but the memory is taken only here, at the first call, and
// starts as zeros.
Byte* ImageCacheBudget::Block::Data() {
  if (!m_data) m_data = std::make_unique<Byte[]>(static_cast<size_t>(m_bytes));
  return m_data.get();
}

// Picks the stream the record describes, sets the flags that Init and InitMask read, then runs one
// of the two. A mask record takes the soft mask first and the /Mask stream next; a /Mask array is
// not a stream, so with no soft mask it makes the constructor throw, as does having neither.
CachedImage::CachedImage(Element& e, Int32 device_channels, bool main_record, bool spot_output, bool open_data)
    : m_device_channels(device_channels), m_mutex(std::make_shared<std::recursive_mutex>()) {
  m_cs = e.GetImageColorSpace();
  m_cs_kind = KindOf(m_cs);
  SDF::Obj* xobject = e.GetType() == Element::e_inline_image ? nullptr : e.GetImageXObject();
  if (main_record) {
    m_image_obj = xobject;
  } else {
    SDF::Obj* smask = e.GetSoftMask();
    m_image_obj = smask && smask->IsStream() ? smask : nullptr;
    if (!m_image_obj) {
      SDF::Obj* mask = e.GetMask();
      m_image_obj = mask && mask->IsStream() ? mask : nullptr;
    }
    ZEL_VERIFY(m_image_obj != nullptr, "The image has no mask stream");
  }
  if (spot_output) m_flags |= ImageFlags::kSpotOutput;
  if (e.IsImageMask()) {
    m_flags |= ImageFlags::kImageMask;
  } else if (!main_record) {
    // A mask record gets one of these two flags whichever branch runs, which is why InitMask
    // replaces the image's colour space with DeviceGray.
    m_flags |= Image(m_image_obj).IsImageMask() ? ImageFlags::kImageMask : ImageFlags::kSoftMaskImage;
  }
  // The transfer function of the state goes with the record when it is one
  // (a name is /Identity or /Default).
  if (GState* gs = e.GetGState()) {
    SDF::Obj* transfer = gs->GetTransfer();
    if (transfer && !transfer->IsName()) m_gstate_obj = transfer;
  }
  if (main_record) {
    Init(e, open_data);
  } else {
    Image mask(m_image_obj);
    InitMask(mask, open_data);
  }
}

CachedImage::~CachedImage() = default;

void CachedImage::Init(Element& e, bool open_data) {
  if (m_flags & (ImageFlags::kImageMask | ImageFlags::kSoftMaskImage)) {
    m_cs = ColorSpace::CreateDeviceGray();
    m_cs_kind = KindOf(m_cs);
  }
  if (e.IsImageInterpolate()) m_flags |= ImageFlags::kInterpolate;
  m_width = e.GetImageWidth();
  m_height = e.GetImageHeight();
  SetColorFlags(e);
  SetMaskFlags(e);
  SetDerivedCounts();
  m_raw_bits_per_comp = e.GetBitsPerComponent();
  // Checked before the data are opened, so a depth such as 3 throws without starting a decoder.
  ZEL_VERIFY_AT(BitDepthIsOk(m_raw_bits_per_comp), __LINE__, "CachedImage", "Init", "Disallowed bit depth");
  if (open_data) {
    // An inline image has no stream to decode: its data come with the element.
    if (m_image_obj)
      AttachDecodedFilter(m_last_level);
    else
      m_data = e.GetImageData();
    ApplyDctGray(e);
  }
  m_decode = e.GetDecodeArray();
}

void CachedImage::InitMask(ImageBase& mask, bool open_data) {
  if (m_flags & (ImageFlags::kImageMask | ImageFlags::kSoftMaskImage)) {
    m_cs = ColorSpace::CreateDeviceGray();
    m_cs_kind = KindOf(m_cs);
  }
  if (mask.IsImageInterpolate()) m_flags |= ImageFlags::kInterpolate;
  m_width = mask.GetImageWidth();
  m_height = mask.GetImageHeight();
  SetColorFlags(mask);
  // A mask has no masks of its own.
  m_flags &= ~(ImageFlags::kColorKey | ImageFlags::kStencilMask | ImageFlags::kSoftMask | ImageFlags::kZeroMatte);
  SetDerivedCounts();
  // 1 for a stencil, 8 for JPEG 2000 data, else /BitsPerComponent or 1.
  m_raw_bits_per_comp = mask.GetBitsPerComponent();
  ZEL_VERIFY_AT(BitDepthIsOk(m_raw_bits_per_comp), __LINE__, "CachedImage", "Init", "Disallowed bit depth");
  if (open_data) {
    AttachDecodedFilter(m_last_level);
    ApplyDctGray(mask);
  }
  m_decode = mask.GetDecodeArray();
}

void CachedImage::SetColorFlags(ImageBase& image) {
  // Cleared first, because ApplyDctGray calls this again after changing the colour space.
  m_flags &= ~(ImageFlags::kIndexed | ImageFlags::kNoneColorant | ImageFlags::kGray | ImageFlags::kOneBit);
  const bool image_mask = image.IsImageMask();
  Int32 kind = image_mask ? -1 : m_cs_kind;
  Int32 base_kind = -1;
  bool none = false;
  if (!image_mask && m_cs.IsValid()) {
    ColorSpace base = m_cs;
    if (kind == ColorSpace::e_indexed) {
      base = m_cs.GetBaseColorSpace();
      base_kind = KindOf(base);
    }
    // For an Indexed space the base decides: Indexed over Separation is tested for the None
    // colorant through its base.
    const Int32 k = base_kind >= 0 ? base_kind : kind;
    if (k == ColorSpace::e_separation || k == ColorSpace::e_device_n) none = base.IsNone();
  }
  m_flags |= ImageColorFlags(image_mask, image.GetBitsPerComponent(), kind, base_kind, none);
}

// A soft mask stream hides any /Mask. It is flagged only for RGB-like spaces, so a DeviceCMYK
// image with a soft mask gets none of these flags. This must run after SetColorFlags, since a
// colour key takes back the one-bit flag set there.
void CachedImage::SetMaskFlags(Element& e) {
  m_flags &= ~(ImageFlags::kColorKey | ImageFlags::kStencilMask | ImageFlags::kSoftMask | ImageFlags::kZeroMatte);
  m_color_key = nullptr;
  SDF::Obj* smask = e.GetSoftMask();
  const bool has_smask = smask && smask->IsStream();
  if (RGBLike(m_cs) && has_smask) {
    m_flags |= ImageFlags::kSoftMask;
    if (AllZeroArray(smask->FindObj("Matte"))) m_flags |= ImageFlags::kZeroMatte;
  } else if (!has_smask && !e.IsImageMask()) {
    SDF::Obj* mask = e.GetMask();
    if (mask && mask->IsStream()) {
      m_flags |= ImageFlags::kStencilMask;
    } else if (mask && mask->IsArray()) {
      m_color_key = mask;
      m_flags = (m_flags | ImageFlags::kColorKey) & ~ImageFlags::kOneBit;
    }
  }
}

// For an Indexed space the spot channels come from its base: DeviceN with 3 colorants gives 3,
// Separation 1, DeviceRGB 0. ImageChannelsPerPixel reads the flags, so they must be set before
// this runs.
void CachedImage::SetDerivedCounts() noexcept {
  m_components = m_cs.IsValid() ? m_cs.GetComponentNum() : 1;
  m_spot_channels = 0;
  if (m_cs.IsValid()) {
    ColorSpace cs = m_cs;
    if (cs.GetType() == ColorSpace::e_indexed) cs = cs.GetBaseColorSpace();
    if (cs.IsValid()) {
      if (cs.GetType() == ColorSpace::e_device_n)
        m_spot_channels = cs.GetComponentNum();
      else if (cs.GetType() == ColorSpace::e_separation)
        m_spot_channels = 1;
    }
  }
  m_channels_per_pixel = ImageChannelsPerPixel(m_flags, m_device_channels, m_spot_channels);
}

// When the JPEG decoder delivers one component but the colour space has more, such as DeviceRGB,
// the record turns to DeviceGray and recomputes its flags and counts. kDctGray then makes
// RestoreColorSpace choose gray again instead of the element's space.
void CachedImage::ApplyDctGray(ImageBase& image) {
  Filters::DCTDecode* dct = FindSampleDecoder(m_data.get());
  if (!dct || m_components == 1) return;
  if (dct->GetOutputComponents() != 1) return;
  m_cs = ColorSpace::CreateDeviceGray();
  m_cs_kind = KindOf(m_cs);
  SetColorFlags(image);
  m_flags |= ImageFlags::kDctGray;
  SetDerivedCounts();
}

// Gives back the space that ReleaseData dropped, but only to gray and spot-output records; for
// others m_cs stays as it is.
void CachedImage::RestoreColorSpace(Element& e) {
  if (!(m_flags & (ImageFlags::kGray | ImageFlags::kSpotOutput))) return;
  if (m_flags & (ImageFlags::kImageMask | ImageFlags::kSoftMaskImage | ImageFlags::kDctGray))
    m_cs = ColorSpace::CreateDeviceGray();
  else
    m_cs = e.GetImageColorSpace();
  m_cs_kind = KindOf(m_cs);
}

void CachedImage::AttachDecodedFilter(Int32 level) {
  if (!m_image_obj || (m_flags & ImageFlags::kReleased)) return;
  // The new stream is in place before the old one, swapped into this local, is let go at the end
  // of the call.
  std::shared_ptr<Filters::Filter> decoded = m_image_obj->GetDecodedStream();
  m_data.swap(decoded);
  if (level > m_highest_level) m_highest_level = level;
}

void CachedImage::ReleaseData() noexcept {
  m_data.reset();
  m_cs = ColorSpace();
  m_flags |= ImageFlags::kReleased;
}

// Maps sample values to gray bytes through the decode range and the colour space. At 2 bits top is
// 3, so with a decode of 0 to 1 the sample 2 enters the conversion as 0.667. When the result is
// false, out may be partly filled.
bool GrayValueTable(const ColorSpace& cs, Int32 bpc, double d0, double d1, Byte out[256]) {
  const UInt32 top = bpc >= 8 ? 255u : (1u << bpc) - 1;
  for (UInt32 v = 0; v < 256; ++v) {
    if (v > top) {
      // Only the fill bytes of missing rows land here: they stay as they are.
      out[v] = static_cast<Byte>(v);
      continue;
    }
    ColorPt in, rgb;
    in.Set(0, d0 + v * (d1 - d0) / top);
    cs.Convert2RGB(in, rgb);
    Byte c[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<Byte>(std::clamp(rgb.Get(k), 0.0, 1.0) * 255 + 0.5);
    // Neighbouring channels may differ by 1, as rounding can cause: 100, 101, 102 passes and
    // stores 101, while 100, 102, 102 counts as a colour and ends the table.
    if (std::abs(c[0] - c[1]) > 1 || std::abs(c[1] - c[2]) > 1) return false;
    out[v] = c[1];
  }
  return true;
}

bool CachedImage::BilevelValueTable(Byte out[256]) const {
  if (!(m_flags & ImageFlags::kOneBit)) return false;
  const std::vector<double> d = ReadNumbers(m_decode);
  if (m_flags & ImageFlags::kImageMask) {
    const bool reversed = d.size() >= 2 && d[0] > d[1];
    // Without reversal a sample of 0 gives 255, as a PDF stencil paints where its samples are 0; a
    // decode of 1 0 turns this round.
    for (int i = 0; i < 256; ++i) out[i] = static_cast<Byte>(reversed ? i : 255 - i);
    return true;
  }
  if (!(m_flags & ImageFlags::kGray) || !m_cs.IsValid() || m_cs.GetComponentNum() != 1 ||
      m_cs.GetType() == ColorSpace::e_indexed)
    return false;
  const double d0 = d.size() >= 2 ? d[0] : 0.0, d1 = d.size() >= 2 ? d[1] : 1.0;
  if (!std::isfinite(d0) || !std::isfinite(d1)) return false;
  // A colour conversion that throws means there is no table, not that the image fails.
  try {
    return GrayValueTable(m_cs, 1, d0, d1, out);
  } catch (const Common::Exception&) {
    return false;
  }
}

ImageRecordInfo CachedImage::Info() const noexcept {
  ImageRecordInfo info;
  info.flags = m_flags;
  info.width = m_width;
  info.height = m_height;
  info.components = m_components;
  info.bits_per_component = m_raw_bits_per_comp;
  info.channels_per_pixel = m_channels_per_pixel;
  info.first_level = m_first_level;
  info.last_level = m_last_level;
  info.has_cache_block = m_cache_block != nullptr;
  return info;
}

// Both callers hold m_mutex, which also guards the entry returned. An XObject is tried once: a
// failed build stays as a null record with its message, and a later call with other
// device_channels gets the record made first.
ImageRecordTable::Entry* ImageRecordTable::Lookup(Element& e, Int32 device_channels) {
  if (e.GetType() != Element::e_image) return nullptr;
  SDF::Obj* key = e.GetImageXObject();
  if (!key) return nullptr;
  auto [it, added] = m_entries.try_emplace(key);
  if (added) {
    try {
      it->second.record = std::make_shared<CachedImage>(e, device_channels, true, false, false);
    } catch (const Common::Exception& x) {
      it->second.build_error = x.GetMessage();
    }
  }
  return &it->second;
}

std::shared_ptr<CachedImage> ImageRecordTable::Find(Element& e, Int32 device_channels) {
  std::lock_guard<std::mutex> hold(m_mutex);
  Entry* entry = Lookup(e, device_channels);
  return entry ? entry->record : nullptr;
}

// The first call for an XObject returns true and later ones false, so a caller can report it once;
// an element without an entry gets true each time. The record keeps the first text it is given.
bool ImageRecordTable::NoteError(Element& e, Int32 device_channels, const std::string& text) {
  std::lock_guard<std::mutex> hold(m_mutex);
  Entry* entry = Lookup(e, device_channels);
  if (!entry) return true;
  if (entry->record && entry->record->GetErrorText().empty()) entry->record->SetErrorText(text);
  if (entry->reported) return false;
  entry->reported = true;
  return true;
}

CachedImageHold LookupCachedImage(Element& e, bool main_record, const CachedImageRequest& request) {
  auto image =
      std::make_shared<CachedImage>(e, request.device_channels, main_record, request.spot_output, request.open_data);
  CachedImageHold hold(image);
  if (!hold->m_cache_block) {
    // Info returns a copy, so the chosen levels must be written back to the record; the byte
    // estimate below needs them in info first.
    ImageRecordInfo info = hold->Info();
    ChooseImageLevels(info, request.sample_scale);
    hold->m_first_level = info.first_level;
    hold->m_last_level = info.last_level;
    if (request.cache) {
      const Int64 bytes = EstimateImageBytes(info);
      // Nothing is reserved at or above the limit, and Reserve can refuse as well, so the record
      // may be returned without a block.
      if (bytes < kImageCacheBlockLimit) hold->m_cache_block = request.cache->Reserve(bytes);
    }
  }
  return hold;
}

}  // namespace PDF
}  // namespace zel
