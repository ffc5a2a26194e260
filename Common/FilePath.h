// Path texts in UTF-8 with '/' as separator.
//
// The splitting functions cut a path text into folder, file name, stem and
// extension and return views into the text (or into the constant texts "."
// and "./"); they never allocate. FilePath is an owned path text that
// cleans and normalises what it is given (backslashes become slashes, runs
// of slashes collapse, "." and ".." components go) and offers the edits the
// library needs. Text is handled as bytes: no case folding, no encoding
// check. Paths up to 127 bytes live inline.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StackBackedString.h"
#include "Common/StringRef.h"
#include "Common/UStringRef.h"

namespace zel {
namespace Common {

// (folder, name): "a/b/c.txt" gives ("a/b/", "c.txt"), "c.txt" gives
// ("./", "c.txt"), "a/b/" gives ("a/b/", ".").
StringPair SplitPath(StringRef text) noexcept;
StringRef GetDirName(StringRef text) noexcept;
StringRef GetFileName(StringRef text) noexcept;
// As SplitPath, with empty parts in place of "./" and ".".
StringPair SplitPathPlain(StringRef text) noexcept;
// (stem, extension), the extension with its dot. Leading dots of the whole
// text never start an extension; a '/' or '\' after the last dot means
// there is none.
StringPair SplitExtension(StringRef text) noexcept;
StringRef GetExtension(StringRef text) noexcept;
// The stem of the file name.
StringRef GetFileStem(StringRef text) noexcept;

class FilePath {
 public:
  // The empty path.
  FilePath() noexcept = default;
  // Cleans and normalises; an empty text gives "./".
  explicit FilePath(StringRef text);
  // UTF-16 text, converted to UTF-8 first.
  explicit FilePath(UStringRef text);
  // As above, except that an empty text gives the empty path.
  static FilePath KeepEmpty(StringRef text);
  static FilePath KeepEmpty(UStringRef text);
  // The folder copied byte for byte, then the name joined with Append; no
  // cleaning, no normalisation.
  FilePath(StringRef folder, StringRef name);
  // The text copied exactly, except that every '\' becomes '/'.
  static FilePath FromRawText(StringRef text);

  // An empty other gives the empty path; otherwise other's text is cleaned
  // and normalised again. Assignment does the same.
  FilePath(const FilePath& other);
  FilePath& operator=(const FilePath& other);
  FilePath(FilePath&& other) noexcept = default;
  FilePath& operator=(FilePath&& other) noexcept = default;
  ~FilePath() = default;

  StringRef View() const noexcept { return m_text.View(); }
  const char* c_str() const noexcept { return m_text.c_str(); }
  UInt32 Length() const noexcept { return m_text.Length(); }
  bool IsEmpty() const noexcept { return m_text.empty(); }
  bool UsesHeap() const noexcept { return m_text.UsesHeap(); }
  UInt32 CapacityBytes() const noexcept { return m_text.CapacityBytes(); }

  // Sets the length; dropped bytes are zeroed, added bytes are zero.
  void Resize(UInt32 n);
  // Replaces the text with its cleaned form: "" and "." give "./";
  // backslashes become slashes; a slash after a written slash is skipped
  // except at the first two positions; a final "/." loses its dot.
  void Set(StringRef text);
  // Removes "." and ".." components in place. A relative path never becomes
  // absolute; leading "./" and "../" of a relative path stay.
  void Normalize();
  // Joins a name with one '/' (separators at the joint are dropped).
  void Append(StringRef name);
  void ReplaceFileName(StringRef name);
  void RemoveFileName() { ReplaceFileName(StringRef()); }
  // An empty extension removes the extension; a missing dot is added.
  void ReplaceExtension(StringRef extension);

  StringRef GetExtension() const noexcept { return Common::GetExtension(View()); }
  StringRef GetDirName() const noexcept { return Common::GetDirName(View()); }
  StringRef GetFileStem() const noexcept { return Common::GetFileStem(View()); }

  // Makes the folder this path names and its missing parents (FileSystem).
  bool CreateDirectories() const;

  bool operator==(const FilePath& other) const noexcept { return View() == other.View(); }

 private:
  // Empties the text and makes room for `bytes` bytes plus the zero after
  // them; every byte of the backing is zero afterwards.
  char* PrepareWrite(UInt32 bytes);
  void SetLength(UInt32 n) noexcept;

  StackBackedString<128> m_text;
};

}  // namespace Common
}  // namespace zel
