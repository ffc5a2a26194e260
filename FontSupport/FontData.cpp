#include "FontSupport/FontData.h"

#include <cstring>

#include "FontSupport/FileDataProvider.h"

namespace zel::FontSupport {

namespace {

int CompareText(StringRef a, StringRef b) noexcept {
  const UInt32 n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.Data(), b.Data(), n);
  if (c != 0) return c;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

FontData::FontData() : m_provider(FT::FileDataProvider::GetDefault()) {}

FontData::FontData(StringRef path) : m_provider(FT::FileDataProvider::GetDefault()), m_path(path) {}

FontData::FontData(StringRef path, const std::shared_ptr<Filters::iDataProvider>& provider)
    : m_provider(provider), m_path(path) {}

void FontData::SetSpec(StringRef spec) {
  if (m_spec.View() != spec) m_spec.Assign(spec);
}

UInt32 FontData::GetFaceIndex() const noexcept {
  UInt32 index = 0;
  return m_spec.View().ToUInt(index) ? index : 0;
}

StringRef FontData::GetInstanceName() const noexcept {
  const StringRef spec = m_spec.View();
  const UInt32 space = spec.FindChar(' ');
  return space == StringRef::npos ? StringRef() : spec.SubStr(static_cast<int>(space + 1));
}

void FontData::Release() noexcept {
  m_provider.reset();
  m_path = StackBackedString<64>();
  m_spec = StackBackedString<16>();
}

bool FontData::operator<(const FontData& other) const noexcept {
  const int c = CompareText(m_path.View(), other.m_path.View());
  if (c != 0) return c < 0;
  const int s = CompareText(m_spec.View(), other.m_spec.View());
  if (s != 0) return s < 0;
  // One path of two providers may name different fonts (two documents'
  // embedded "Arial"). The weak reference keeps its control block, so the
  // order stays fixed after the provider has gone.
  return m_provider.owner_before(other.m_provider);
}

}  // namespace zel::FontSupport
