// The style manager interface of a flow document and the handles through
// which elements name its text, paragraph and list styles.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iParagraphStyle;
class iStyleManager;
class iTextStyle;

// (manager, index); the empty handle is (null, -1). Text, paragraph and
// list styles have separate index spaces. A handle keeps nothing alive.
struct StyleHandle {
  iStyleManager* manager = nullptr;
  Int32 index = -1;

  bool IsEmpty() const noexcept { return manager == nullptr || index < 0; }
  bool operator==(const StyleHandle& o) const noexcept {
    return manager == o.manager && index == o.index;
  }
};

using NamedStyles = std::vector<std::pair<std::string, StyleHandle>>;

// Walks the distinct interned text contents.
class iTextStyleIterator {
 public:
  virtual ~iTextStyleIterator();
  // The next content, or null at the end.
  virtual const iTextStyle* Next() = 0;
};

class iStyleManager {
 public:
  virtual ~iStyleManager();

  virtual StyleHandle CreateTextStyle() = 0;
  virtual StyleHandle CreateTextStyleFrom(const iTextStyle& source) = 0;
  virtual std::unique_ptr<iTextStyleIterator> GetTextStyleIterator() = 0;
  virtual StyleHandle CreateParagraphStyle() = 0;
  virtual StyleHandle CreateParagraphStyleFrom(const iParagraphStyle& source) = 0;
  virtual UInt32 GetParagraphStyleCount() const = 0;
  // "Default" gives the root; "Style N" (decimal, from 1) the paragraph
  // style at index N - 1; anything else null.
  virtual iTextStyle* GetStyleByReference(const StringRef& reference) = 0;
  virtual StyleHandle FindNamedTextStyle(const StringRef& name) const = 0;
  virtual StyleHandle FindNamedParagraphStyle(const StringRef& name) const = 0;
  virtual StyleHandle GetOrCreateNamedTextStyle(const StringRef& name) = 0;
  virtual StyleHandle GetOrCreateNamedParagraphStyle(const StringRef& name) = 0;
  virtual NamedStyles GetNamedTextStyles() const = 0;
  virtual NamedStyles GetNamedParagraphStyles() const = 0;
  virtual const iTextStyle& GetDefaultTextStyle() const = 0;
  virtual void SetDefaultParagraphStyle(const iParagraphStyle& style) = 0;
  virtual const iParagraphStyle& GetDefaultParagraphStyle() const = 0;
  virtual void SetDefaultTextStyle(const iTextStyle& style) = 0;
  virtual void AddRefTextStyle(Int32 index) = 0;
  virtual void ReleaseTextStyle(Int32 index) = 0;
  // Out-of-range indexes throw LayoutAssertException.
  virtual iTextStyle& GetTextStyle(Int32 index) = 0;
  virtual void AddRefParagraphStyle(Int32 index) = 0;
  virtual void ReleaseParagraphStyle(Int32 index) = 0;
  virtual iParagraphStyle& GetParagraphStyle(Int32 index) = 0;

  // The content behind a handle of this manager, for inheritance links.
  virtual iTextStyle* ResolveTextStyle(const StyleHandle& handle) = 0;
  // A paragraph style's handle, seen as the text style it also is.
  virtual iTextStyle* ResolveParagraphStyle(const StyleHandle& handle) = 0;
};

}  // namespace Layout
}  // namespace zel
