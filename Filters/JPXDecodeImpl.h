// Private to the JPX decode filter: its two forms of decoding.
#pragma once

#include <memory>
#include <vector>

#include "Filters/JPXDecode.h"
#include "Filters/JPXSourceBundle.h"

namespace zel {
namespace Filters {

namespace jpx {
struct ImageHolder;
}

class JP2Impl {
 public:
  virtual ~JP2Impl();
  // Fills `buf` with the next rows and sets `delivered` to their byte
  // count; returns whether more data follows.
  virtual bool Process(Byte* buf, UInt64& delivered) = 0;
  // The buffer size this form needs: one row by default.
  virtual UInt64 GetBufSize() const;

  std::shared_ptr<JPXSourceBundle> m_jpx_bundle;
  Int32 m_y = 0, m_x = 0, m_height = 0, m_width = 0;
  Int32 m_units_per_pixel = 0;
  bool m_usable = true;

 protected:
  explicit JP2Impl(std::shared_ptr<JPXSourceBundle> bundle);
  std::unique_ptr<jpx::ImageHolder> m_image;  // decoded on first use
};

// The code stream's components, `stripe height` rows per refill.
class JP2StripeImpl : public JP2Impl {
 public:
  JP2StripeImpl(std::shared_ptr<JPXSourceBundle> bundle, Int32 precision, bool upscale,
                const JPXImageProperties& props, Int32 components);
  ~JP2StripeImpl() override;
  bool Process(Byte* buf, UInt64& delivered) override;
  UInt64 GetBufSize() const override;

 private:
  Filter::Ptr m_input;  // own reader over the bundle's memory
  bool m_jp2 = false;
  Int32 m_rows_remaining = 0;
  Int32 m_stripe_height = 1;
  bool m_upscale;
  Int32 m_precision;
  bool m_failed = false;
};

// The picture converted to 8-bit RGB (RGBA with alpha), one row per
// refill: the first layer of the file, the first frame of its
// composition, or the first frame of a motion track's first accepted
// video track, with its colours brought to sRGB.
class JP2CompImpl : public JP2Impl {
 public:
  JP2CompImpl(bool alpha, std::shared_ptr<JPXSourceBundle> bundle);
  ~JP2CompImpl() override;
  bool Process(Byte* buf, UInt64& delivered) override;

  bool m_internal_kdu_error = false;

 private:
  // Decodes the picture into m_frame (RGBA rows).
  void Compose();

  bool m_alpha;
  bool m_jp2 = false;
  bool m_whole_file = true;
  Int32 m_rows_delivered = 0;
  std::vector<Byte> m_frame;
};

}  // namespace Filters
}  // namespace zel
