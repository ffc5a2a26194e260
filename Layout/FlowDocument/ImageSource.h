// Where an image element's bytes come from when it holds none itself: a
// data provider asked for the element's Name, or a file of that name. Readers
// of outside markup hand images a BoundedFolderProvider, which opens only
// relative names inside one base folder.
#pragma once

#include <memory>
#include <string>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Filters/iDataProvider.h"

namespace zel {
namespace Layout {

using ImageBuffer = AlignedBufferStorage<Byte>;

// The bytes of an image as (pointer, size); (null, 0) when there are none.
struct ImageBytes {
  const Byte* data = nullptr;
  UInt32 size = 0;
};

// The bytes of an image: `stored` when it has a size; otherwise all that a
// source gives, read into `buffer` (`provider` asked for `name`, or without
// one a file of that name). (null, 0) when no source opens or it is empty.
ImageBytes LoadImageBytes(ImageBytes stored, Filters::iDataProvider* provider, StringRef name, ImageBuffer& buffer);

// Reads a source to its end into `buffer` in steps of 2048 bytes and
// answers the total; past 0xFFFFF000 bytes StorageCapacityException.
UInt32 ReadAll(Filters::Filter& reader, ImageBuffer& buffer);

// True for a non-empty relative name without "..", NUL, drive or
// backslash-rooted forms: a name that cannot leave the folder it is
// resolved in.
bool IsContainedRelativeName(StringRef name) noexcept;

// Opens files by relative names inside a base folder; any other name, and
// any name whose real path leaves the folder (through a link), gives null.
class BoundedFolderProvider : public Filters::iDataProvider {
 public:
  explicit BoundedFolderProvider(std::string base_folder);
  ~BoundedFolderProvider() override;
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;
  // The checked full path of a name, or an empty text when it is refused.
  std::string ResolveName(StringRef name) const;

 private:
  std::string m_base;  // canonical, empty when the folder does not exist
};

}  // namespace Layout
}  // namespace zel
