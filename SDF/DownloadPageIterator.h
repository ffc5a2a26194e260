// Walks the pages of a linearized file while it downloads, in page order:
// each step answers the page object once its bytes have arrived and asks
// for the next page's bytes ahead, so reading and receiving overlap.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class LinearizedDownload;
class Obj;

class DownloadPageIterator {
 public:
  // Starts at page `index` (0-based) and asks for its bytes.
  explicit DownloadPageIterator(LinearizedDownload& download, UInt32 index = 0);

  bool HasNext() const noexcept;
  UInt32 GetIndex() const noexcept { return m_index; }
  // True when the current page's bytes are all there (no waiting).
  bool IsAvailable() const;
  // Waits for the current page and answers its page object; null past the
  // last page or when its bytes did not arrive in time.
  Obj* Current();
  // Moves on one page and asks for the page after it.
  void Next();

 private:
  LinearizedDownload& m_download;
  UInt32 m_index;
};

}  // namespace SDF
}  // namespace zel
