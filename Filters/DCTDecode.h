// JPEG (baseline and progressive) decoding over libjpeg: an input filter
// that delivers one scan line of interleaved 8-bit samples per refill.
//
// The library's error exit never returns into it: it jumps back to the
// operation that called in, which destroys the decompressor, marks the
// filter failed and throws Common::Exception with the library's message.
// Every later call throws the same message without touching the library.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class DCTDecode : public BufFilter {
 public:
  // color_transform: the DecodeParms ColorTransform entry, or -1 when absent.
  DCTDecode(Ptr source, Int32 color_transform = -1);
  ~DCTDecode() override;

  // The most memory the JPEG library may take for whole-image buffers of
  // progressive and multi-scan data, process-wide (1 GiB by default).
  static void SetMaxDecoderMemory(UInt64 bytes) noexcept;
  static UInt64 GetMaxDecoderMemory() noexcept;

  const char* GetName() const override { return "DCTDecode"; }
  void Flush() override {}
  UInt64 Process() override;

  // Reads the header and starts decompression when that has not happened,
  // then returns the components per delivered pixel (1, 3 or 4).
  Int32 GetOutputComponents();
  // The ColorTransform value in use (settled once the header is read).
  Int32 GetColorTransform() const noexcept { return m_ColorTransform; }

  // Reads the header when that has not happened and gives the size the
  // data declares, before any scaling.
  void GetHeaderSize(UInt32& width, UInt32& height);
  // Decodes at 1/denominator of the size (1, 2, 4 or 8; others are held to
  // the nearest below), each side rounded up: the library scales in its
  // inverse transform, far cheaper than decoding whole and reducing. Only
  // before the first scan line is read; false (nothing changed) after.
  bool SetScaleDenominator(UInt32 denominator);
  // The size of the delivered scan lines (decompression starts if needed).
  void GetOutputSize(UInt32& width, UInt32& height);

  // The decoder's state behind the library's callbacks.
  struct Impl;

 private:
  void ReadHeader();
  void Initialize();
  [[noreturn]] void Fail(const char* function);

  std::unique_ptr<Impl> m_impl;
  std::unique_ptr<Byte[]> m_line;
  Int32 m_ColorTransform;
  UInt32 m_scale_denom = 1;
  bool m_header_read = false;
  bool m_initialized = false;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
