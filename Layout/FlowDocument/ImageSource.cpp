/*
 * Finds the bytes of an image and limits which files a folder provider may open. LoadImageBytes
 * prefers bytes already stored, then asks the provider or opens the named file, and drains the
 * source into the caller's buffer with ReadAll. BoundedFolderProvider checks a name twice, first
 * as text and then as a resolved path below its base, and reports refusal as an empty name or a
 * null filter.
 */
#include "Layout/FlowDocument/ImageSource.h"

#include <cstring>

#include <boost/filesystem.hpp>

#include "Filters/Filter.h"
#include "Filters/StdFile.h"

namespace zel {
namespace Layout {

namespace fs = boost::filesystem;

UInt32 ReadAll(Filters::Filter& reader, ImageBuffer& buffer) {
  constexpr UInt32 kStep = 2048;
  UInt32 total = 0;
  for (;;) {
    // The sum is taken in 64 bits so that it cannot wrap. A whole step must fit under the limit,
    // even if the source has fewer bytes left.
    if (UInt64{total} + kStep > kMaxBufferBytes) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", 71,
                                     "Common/AlignedBufferStorage", "GrowHeapArray",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    }
    buffer.Resize(total + kStep);
    UInt32 got = 0;
    // A filter may offer its data in small pieces, so they are gathered until the step is full or
    // nothing is available. With 5000 bytes the rounds take 2048, 2048 and 904, and the short
    // round ends the loop; with exactly 4096 a third round takes 0.
    while (got < kStep) {
      const UInt64 available = reader.Size();
      if (available == 0) break;
      const UInt32 n = static_cast<UInt32>(available < kStep - got ? available : kStep - got);
      std::memcpy(buffer.Data() + total + got, reader.Begin(), n);
      reader.Consume(n);
      got += n;
    }
    total += got;
    if (got < kStep) break;
  }
  buffer.Resize(total);
  return total;
}

ImageBytes LoadImageBytes(ImageBytes stored, Filters::iDataProvider* provider, StringRef name, ImageBuffer& buffer) {
  // Stored bytes are returned as they are, and the buffer stays untouched.
  if (stored.size != 0) return stored;
  std::unique_ptr<Filters::Filter> source;
  try {
    if (provider != nullptr) {
      // A provider that returns null ends the search; the name is not then tried as a file.
      source = provider->GetDataForPath(name);
    } else if (!name.empty()) {
      source = std::make_unique<Filters::StdFile>(name.ToStdString(), Filters::StdFile::e_read_mode, 65536);
    }
  } catch (const std::exception&) {
    // A source that cannot be opened gives no bytes.
    source.reset();
  }
  if (!source) return {};
  // Reading happens outside the try block, so an oversized source throws to the caller, unlike one
  // that fails to open. The result points into the buffer and lasts only while the buffer is
  // unchanged.
  const UInt32 n = ReadAll(*source, buffer);
  if (n == 0) return {};
  return {buffer.Data(), n};
}

bool IsContainedRelativeName(StringRef name) noexcept {
  // An embedded NUL would end the name early in system calls that take C strings.
  if (name.empty() || name.Contains('\0')) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // drive letters
  UInt32 start = 0;
  // The loop runs one past the end so that the last segment is tested too. In "a/../b" the segment
  // from 2 to 4 is ".." and is refused, while "a..b" and "..." pass.
  for (UInt32 i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
      start = i + 1;
    }
  }
  return true;
}

BoundedFolderProvider::BoundedFolderProvider(std::string base_folder) {
  boost::system::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(base_folder), ec);
  // If the base is missing or is not a directory, m_base stays empty and ResolveName refuses all
  // names.
  if (!ec && fs::is_directory(canonical, ec)) m_base = canonical.string();
}

BoundedFolderProvider::~BoundedFolderProvider() = default;

std::string BoundedFolderProvider::ResolveName(StringRef name) const {
  if (m_base.empty() || !IsContainedRelativeName(name)) return std::string();
  boost::system::error_code ec;
  const fs::path joined = fs::path(m_base) / fs::path(name.ToStdString());
  // Resolving links needs an existing path, so a missing file ends here with an error.
  const fs::path real = fs::canonical(joined, ec);
  if (ec) return std::string();
  // A prefix match alone is not enough: with base "/data", "/database/x" matches but has 'b' where
  // a separator must follow. A base of "/" already ends in one.
  const std::string text = real.string();
  // The real path must still lie below the base (links may point out).
  if (text.size() <= m_base.size() || text.compare(0, m_base.size(), m_base) != 0 ||
      (m_base.back() != '/' && text[m_base.size()] != '/')) {
    return std::string();
  }
  if (!fs::is_regular_file(real, ec)) return std::string();
  return text;
}

std::unique_ptr<Filters::Filter> BoundedFolderProvider::GetDataForPath(StringRef path) {
  // The resolved path is opened, not the name as given.
  const std::string file = ResolveName(path);
  if (file.empty()) return nullptr;
  try {
    return std::make_unique<Filters::StdFile>(file, Filters::StdFile::e_read_mode, 65536);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace Layout
}  // namespace zel
