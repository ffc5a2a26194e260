// The viewer prime data of a linearized save: the catalog's "__zelPrime"
// stream receives a compact JSON text with the pages' geometry runs and,
// for each thumbnail image marked "__zelPrimePg", where its stream data
// lies in the output. Offsets are known only once the file is laid out, so
// the text is first written at an estimate (every offset and size at its
// widest) and later rewritten in place, padded with spaces to that length.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class FileStream;
class Indirect;
class SDFDocImpl;
struct LinearizationInfo;

class ViewerPrimeData {
 public:
  // The largest offset or size the estimate leaves room for.
  static constexpr UInt64 kWidest = 9999999999ull;

  // Null when the catalog has no "__zelPrime" stream. Throws "Failed to
  // save viewer optimized PDF. There was a page data mismatch." when a
  // thumbnail names a page past the last (or before the previous one's).
  static std::unique_ptr<ViewerPrimeData> Find(SDFDocImpl& doc, const LinearizationInfo& li);

  Indirect* GetObject() const noexcept { return mp_prime; }
  FileStream* GetStream() const noexcept { return mp_stream; }

  struct Thumb {
    UInt32 page_number = 0;
    FileStream* stream = nullptr;
    UInt32 page_objnum = 0;
  };
  const std::vector<Thumb>& GetThumbs() const noexcept { return m_thumbs; }

  // The JSON text; `locate` gives a thumbnail's data start and size in the
  // output (the estimate passes kWidest for both).
  std::string BuildJson(const std::function<void(const Thumb&, UInt64& start, UInt64& size)>& locate) const;
  // The estimate, which also becomes the prime stream's data (unfiltered).
  std::string WriteEstimate();
  // The final text padded to the estimate's length; throws when it is longer.
  std::string Finish(const std::function<void(const Thumb&, UInt64& start, UInt64& size)>& locate) const;
  std::size_t GetEstimateSize() const noexcept { return m_estimate_size; }

 private:
  ViewerPrimeData(SDFDocImpl& doc, Indirect* prime, FileStream* stream)
      : m_doc(doc), mp_prime(prime), mp_stream(stream) {}

  SDFDocImpl& m_doc;
  Indirect* mp_prime;
  FileStream* mp_stream;
  std::vector<Thumb> m_thumbs;
  std::size_t m_estimate_size = 0;
};

}  // namespace SDF
}  // namespace zel
