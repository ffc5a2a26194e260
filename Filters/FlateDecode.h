// Inflates a zlib stream (or raw deflate data) read from the filter below.
//
// Corrupt data never throws: it is reported to the soft check and the data
// ends after what could be decoded. A stream cut short ends quietly with
// everything it held; bytes after the stream's end stay in the source.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/ZStream.h"

namespace zel {
namespace Filters {

class FlateDecode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 4096;

  // raw: headerless deflate data instead of a zlib stream.
  FlateDecode(Ptr source, UInt64 buf_size = kDefaultBufferSize, bool raw = false);

  const char* GetName() const override { return "FlateDecode"; }
  void Flush() override {}
  UInt64 Process() override;

 private:
  // Where the reading stands. zlib inflates only the deflate data; the
  // zlib wrapper (two header bytes, a dictionary id, the Adler-32 sum
  // after the data) is read and checked here, where the sum is taken by a
  // faster routine than zlib's own.
  enum class Stage : UInt8 { e_header, e_dictionary, e_data, e_trailer };

  // Takes the wrapper bytes of the current stage from the window [in,
  // in + n) and answers how many it took; `done` tells whether the stage
  // has all it needs.
  UInt64 TakeWrapper(const Byte* in, UInt64 n, bool& done);
  // One window of the source through the stages; false when the data
  // ended (at its end or at damage).
  bool Step(UInt64& produced);
  void ReportCorrupt();
  // Decodes the whole stream at once when the source's window holds all of
  // it, complete and sound, and its data is not too large, and answers
  // whether it did; otherwise nothing is consumed and the stream is
  // inflated window by window. Either way the windows are the same.
  bool DecodeWhole();
  // The next window of the data decoded whole.
  UInt64 NextWholeWindow() noexcept;

  bool m_tried_whole = false;
  std::unique_ptr<Byte, FreeDeleter> m_whole;
  UInt64 m_whole_size = 0;
  UInt64 m_whole_pos = 0;

  Detail::InflateState m_z;
  bool m_finished = false;
  bool m_wrapped;
  Stage m_stage;
  UInt32 m_have = 0;  // wrapper bytes of the stage gathered so far
  Byte m_wrapper[4] = {};
  UInt32 m_adler = 1;
};

}  // namespace Filters
}  // namespace zel
