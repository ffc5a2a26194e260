// The key of an open font: the data provider that yields its bytes, the
// path the provider understands, and the face specification ("2" or
// "0 Bold": face index in a collection and a named-instance style name).
#pragma once

#include <memory>

#include "Common/StackBackedString.h"
#include "Filters/iDataProvider.h"

namespace zel::FontSupport {

class FontData {
 public:
  // An empty path with the process-wide file provider.
  FontData();
  explicit FontData(StringRef path);
  FontData(StringRef path, const std::shared_ptr<Filters::iDataProvider>& provider);
  FontData(const FontData&) = default;
  FontData(FontData&&) noexcept = default;
  FontData& operator=(const FontData&) = default;
  FontData& operator=(FontData&&) noexcept = default;

  std::shared_ptr<Filters::iDataProvider> GetProvider() const { return m_provider.lock(); }
  bool ProviderExpired() const noexcept { return m_provider.expired(); }
  StringRef GetPath() const noexcept { return m_path.View(); }
  StringRef GetSpec() const noexcept { return m_spec.View(); }
  void SetSpec(StringRef spec);
  // The decimal number `spec` starts with; 0 for other forms.
  UInt32 GetFaceIndex() const noexcept;
  // The style name after the first space of `spec`, or empty.
  StringRef GetInstanceName() const noexcept;
  // Frees the texts and drops the provider.
  void Release() noexcept;

  // By path, spec, then provider: the same path of two providers is two fonts.
  bool operator<(const FontData& other) const noexcept;

 private:
  std::weak_ptr<Filters::iDataProvider> m_provider;
  StackBackedString<64> m_path;
  StackBackedString<16> m_spec;
};

}  // namespace zel::FontSupport
