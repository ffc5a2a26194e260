// The rasterizer's record of one image as it will be decoded: the image of
// an image element (the main record) or the mask that goes with it (the
// mask record: the element's soft mask, else its stencil mask). It keeps the
// colour space, geometry and depth, the shared data filter and the colour
// flags (ImageRenderChoice.h) that tell the slice renderers how to treat the
// samples, plus the error text of a failed render.
//
// Records are handed out through holders (`CachedImageHold`) that keep the
// record's mutex locked while they live, so one thread decodes a record at a
// time. The mutex is recursive: a second holder of one record on the same
// thread does not deadlock.
//
// Construction throws "Disallowed bit depth" for depths other than 1, 2, 4,
// 8 and 16.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImageRenderChoice.h"

namespace zel {
namespace Filters {
class DCTDecode;
}
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class ImageBase;

// A byte budget the image records reserve their decoded levels from. A
// block gives its bytes back when the last record holding it goes away.
class ImageCacheBudget {
 public:
  explicit ImageCacheBudget(Int64 limit) noexcept : m_limit(limit) {}
  ImageCacheBudget(const ImageCacheBudget&) = delete;
  ImageCacheBudget& operator=(const ImageCacheBudget&) = delete;

  class Block;
  // A block of `bytes`, or null when the budget has no room for it.
  std::shared_ptr<Block> Reserve(Int64 bytes);
  Int64 Used() const;
  Int64 Limit() const noexcept { return m_limit; }

 private:
  friend class Block;
  struct State;
  Int64 m_limit;
  std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Memory reserved in an image cache budget; its storage is allocated when
// first asked for.
class ImageCacheBudget::Block {
 public:
  Block(std::shared_ptr<State> state, Int64 bytes) noexcept : m_state(std::move(state)), m_bytes(bytes) {}
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();
  Int64 Size() const noexcept { return m_bytes; }
  Byte* Data();

 private:
  std::shared_ptr<State> m_state;
  Int64 m_bytes;
  std::unique_ptr<Byte[]> m_data;
};

struct ImageCacheBudget::State {
  mutable std::mutex mutex;
  Int64 used = 0;
};

class CachedImage {
 public:
  // Builds the record for `e`: the main record (the element's image) or
  // the mask record (its /SMask, else its /Mask stream). `device_channels`
  // is the renderer's output channel count; `spot_output` sets kSpotOutput.
  // Without `open_data` the record describes the image without opening its
  // samples (GetData is null, no DCT gray check).
  CachedImage(Element& e, Int32 device_channels, bool main_record, bool spot_output, bool open_data = true);
  CachedImage(const CachedImage&) = delete;
  CachedImage& operator=(const CachedImage&) = delete;
  ~CachedImage();

  // Recomputes the sample-dependent colour flags (kIndexed, kGray, kOneBit,
  // kNoneColorant) from `image` over the record's colour space.
  void SetColorFlags(ImageBase& image);
  // A record read back from a cache gets its colour space again: DeviceGray
  // for masks and gray-decoded DCT data, else the element's.
  void RestoreColorSpace(Element& e);
  // Lets go of the data filter and the colour space (kReleased).
  void ReleaseData() noexcept;
  // Opens the decoded data of the record's image stream as its data filter
  // (the one before let go once the new one is in place) and raises the
  // highest requested level to `level`. Does nothing for a record without
  // an image stream (an inline image) or one whose data was released.
  void AttachDecodedFilter(Int32 level);
  // The largest level any attach asked for; it only grows.
  Int32 GetHighestLevel() const noexcept { return m_highest_level; }

  // The error text of a failed render of the record.
  void SetErrorText(const std::string& text) { m_error_text = text; }
  const std::string& GetErrorText() const noexcept { return m_error_text; }

  UInt32 GetFlags() const noexcept { return m_flags; }
  const ColorSpace& GetColorSpace() const noexcept { return m_cs; }
  Int32 GetColorSpaceKind() const noexcept { return m_cs_kind; }
  Int32 GetComponents() const noexcept { return m_components; }
  Int32 GetDeviceChannels() const noexcept { return m_device_channels; }
  Int32 GetSpotChannels() const noexcept { return m_spot_channels; }
  Int32 GetChannelsPerPixel() const noexcept { return m_channels_per_pixel; }
  Int32 GetBitsPerComponent() const noexcept { return m_raw_bits_per_comp; }
  Int32 GetWidth() const noexcept { return m_width; }
  Int32 GetHeight() const noexcept { return m_height; }
  SDF::Obj* GetImageObject() const noexcept { return m_image_obj; }
  SDF::Obj* GetDecodeArray() const noexcept { return m_decode; }
  SDF::Obj* GetColorKeyArray() const noexcept { return m_color_key; }
  // The transfer function of the drawing state (a function or an array of
  // them; null for none, /Identity or /Default).
  SDF::Obj* GetGStateObject() const noexcept { return m_gstate_obj; }
  // The byte each converted sample of a bilevel record reads as: a stencil
  // mask's expanded bytes (0 and 255) as coverage, painting where the
  // sample is 0 unless the decode array reverses it; a one-bit gray image's
  // widened values (0 and 1) as their gray through the colour space and the
  // decode array, other bytes as themselves. False for other records, and
  // for a gray that is not neutral.
  bool BilevelValueTable(Byte out[256]) const;
  // The decoded samples, shared with whoever reads them (null once released).
  const std::shared_ptr<Filters::Filter>& GetData() const noexcept { return m_data; }

  // Levels chosen by the renderer, and the cache block reserved for them.
  Int32 m_first_level = 0;
  Int32 m_last_level = 0;
  std::shared_ptr<ImageCacheBudget::Block> m_cache_block;
  // Storage a page cache gave the decoded levels (null: none), kept
  // reachable by `m_level_keep` while the record lives; valid while the
  // reader that asked for the record stays on its page.
  Byte* m_level_data = nullptr;
  UInt64 m_level_bytes = 0;
  std::shared_ptr<void> m_level_keep;

  // The numbers the renderer's rules read (ImageRenderChoice.h).
  ImageRecordInfo Info() const noexcept;
  std::recursive_mutex& Mutex() const noexcept { return *m_mutex; }

 private:
  void Init(Element& e, bool open_data);
  void InitMask(ImageBase& mask, bool open_data);
  // Soft-mask and stencil-mask bits of a main record.
  void SetMaskFlags(Element& e);
  void SetDerivedCounts() noexcept;
  // DCT data that decodes to one component for a space of more: gray.
  void ApplyDctGray(ImageBase& image);

  ColorSpace m_cs;
  Int32 m_cs_kind = 0;
  SDF::Obj* m_image_obj = nullptr;
  Int32 m_components = 0;
  Int32 m_device_channels = 0;
  Int32 m_spot_channels = 0;
  Int32 m_raw_bits_per_comp = 0;
  Int32 m_width = 0;
  Int32 m_height = 0;
  UInt32 m_flags = 0;
  std::string m_error_text;
  Int32 m_channels_per_pixel = 0;
  SDF::Obj* m_decode = nullptr;
  SDF::Obj* m_color_key = nullptr;
  std::shared_ptr<Filters::Filter> m_data;
  Int32 m_highest_level = 0;
  SDF::Obj* m_gstate_obj = nullptr;
  std::shared_ptr<std::recursive_mutex> m_mutex;
};

// The byte each widened sample value (0 to 2^bpc - 1, the high byte of 16-bit
// samples) of a one-component space reads as after the decode range d0..d1:
// its neutral gray; bytes above the top value stay as they are. False when
// some value converts to a colour that is not gray.
bool GrayValueTable(const ColorSpace& cs, Int32 bpc, double d0, double d1, Byte out[256]);

// A record and the lock on its mutex, for as long as the holder lives.
class CachedImageHold {
 public:
  CachedImageHold() = default;
  explicit CachedImageHold(std::shared_ptr<CachedImage> image)
      : m_image(std::move(image)), m_lock(m_image ? std::unique_lock(m_image->Mutex()) : std::unique_lock<std::recursive_mutex>()) {}
  CachedImageHold(CachedImageHold&&) noexcept = default;
  // The held record is let go of (Release) before the other's is taken.
  CachedImageHold& operator=(CachedImageHold&& other) noexcept {
    if (this != &other) {
      Release();
      m_image = std::move(other.m_image);
      m_lock = std::move(other.m_lock);
    }
    return *this;
  }
  ~CachedImageHold() { Release(); }
  // Gives up the lock, then the record: the mutex belongs to the record,
  // so it is unlocked while the record still exists. A second call does
  // nothing.
  void Release() noexcept {
    if (m_lock.owns_lock()) m_lock.unlock();
    m_lock = std::unique_lock<std::recursive_mutex>();
    m_image.reset();
  }
  CachedImage* operator->() const noexcept { return m_image.get(); }
  CachedImage& operator*() const noexcept { return *m_image; }
  CachedImage* Get() const noexcept { return m_image.get(); }
  explicit operator bool() const noexcept { return m_image != nullptr; }
  const std::shared_ptr<CachedImage>& Shared() const noexcept { return m_image; }

 private:
  std::shared_ptr<CachedImage> m_image;
  std::unique_lock<std::recursive_mutex> m_lock;
};

// The JPEG decoder that delivers an image's samples, through the byte caps
// the stream layer puts around a decoded stream; null when the last decoder
// is another.
Filters::DCTDecode* FindSampleDecoder(Filters::Filter* f);

// The image records of one page render, one per image object, kept so that
// a failed image is reported once however often the page draws it. Safe to
// share between the contexts of one render on several threads.
class ImageRecordTable {
 public:
  // The record of `e`'s image, built (without its samples) on first use;
  // null for an inline image or when no record can be built for it.
  std::shared_ptr<CachedImage> Find(Element& e, Int32 device_channels);
  // Records `text` as the failure of `e`'s image: true when it is the
  // image's first (to be reported), false when one is already recorded.
  // Inline images are their own records: always true.
  bool NoteError(Element& e, Int32 device_channels, const std::string& text);

 private:
  struct Entry {
    std::shared_ptr<CachedImage> record;
    std::string build_error;  // why no record could be built
    bool reported = false;
  };
  Entry* Lookup(Element& e, Int32 device_channels);
  std::mutex m_mutex;
  std::unordered_map<const SDF::Obj*, Entry> m_entries;
};

// What the record lookup takes from the renderer.
struct CachedImageRequest {
  Int32 device_channels = 3;
  bool spot_output = false;
  // 1.5 × the device distance between neighbouring samples (levels chosen
  // from it); see ComputeImageSampleScale.
  double sample_scale = 1;
  ImageCacheBudget* cache = nullptr;  // null: no block is reserved
  // For readers that keep the records of a page (the display-list cache):
  // the bytes the record's level buffer must hold at least (0: the estimate
  // of its chosen levels), and whether a new record gets a buffer at all
  // (false: none yet; a record that has one keeps it).
  UInt64 level_bytes = 0;
  bool with_buffer = true;
  // False: a new record describes the image without opening its samples.
  bool open_data = true;
  // Requests of one image under different tags get records of their own,
  // kept side by side (the renderer tags them with the device size).
  UInt64 tag = 0;
};

// A new record for `e` with its levels chosen and, when its estimate stays
// below kImageCacheBlockLimit and the budget has room, a cache block.
CachedImageHold LookupCachedImage(Element& e, bool main_record, const CachedImageRequest& request);

}  // namespace PDF
}  // namespace zel
