#include "Common/FilePath.h"

#include <cstring>
#include <functional>
#include <string>

namespace zel {
namespace Common {
namespace {

constexpr char kDot[] = ".";
constexpr char kDotSlash[] = "./";

// True when `text` lies (partly) inside [begin, begin + size).
bool Overlaps(StringRef text, const char* begin, UInt32 size) noexcept {
  if (text.empty() || size == 0) return false;
  std::less<const char*> less;
  return !less(text.Data(), begin) && less(text.Data(), begin + size);
}

// First "/." in text[from, size), or npos.
UInt32 FindSlashDot(const char* text, UInt32 from, UInt32 size) noexcept {
  for (UInt32 i = from; i + 1 < size; ++i)
    if (text[i] == '/' && text[i + 1] == '.') return i;
  return StringRef::npos;
}

}  // namespace

StringPair SplitPath(StringRef text) noexcept {
  if (text.EndsWithChar('/')) return StringPair{text, StringRef(kDot)};
  const int slash = text.FindLastChar('/');
  if (slash < 0) return StringPair{StringRef(kDotSlash), text};
  const UInt32 i = static_cast<UInt32>(slash);
  return StringPair{StringRef(text.Data(), i + 1), StringRef(text.Data() + i + 1, text.size() - i - 1)};
}

StringRef GetDirName(StringRef text) noexcept { return SplitPath(text).first; }

StringRef GetFileName(StringRef text) noexcept { return SplitPath(text).second; }

StringPair SplitPathPlain(StringRef text) noexcept {
  if (text.EndsWithChar('/')) return StringPair{text, StringRef()};
  const int slash = text.FindLastChar('/');
  if (slash < 0) return StringPair{StringRef(), text};
  const UInt32 i = static_cast<UInt32>(slash);
  return StringPair{StringRef(text.Data(), i + 1), StringRef(text.Data() + i + 1, text.size() - i - 1)};
}

StringPair SplitExtension(StringRef text) noexcept {
  const StringPair none{text, StringRef()};
  if (text.EndsWithChar('.') || text.EndsWithChar('/')) return none;
  UInt32 leading_dots = 0;
  while (leading_dots < text.size() && text[leading_dots] == '.') ++leading_dots;
  const int dot = text.FindLastChar('.');
  if (dot < 0 || static_cast<UInt32>(dot) < leading_dots) return none;
  const int slash = text.FindLastChar('/');
  const int backslash = text.FindLastChar('\\');
  const int separator = slash > backslash ? slash : backslash;
  if (separator >= dot) return none;
  const UInt32 d = static_cast<UInt32>(dot);
  return StringPair{StringRef(text.Data(), d), StringRef(text.Data() + d, text.size() - d)};
}

StringRef GetExtension(StringRef text) noexcept { return SplitExtension(text).second; }

StringRef GetFileStem(StringRef text) noexcept { return SplitExtension(GetFileName(text)).first; }

FilePath::FilePath(StringRef text) {
  Set(text);
  Normalize();
}

FilePath::FilePath(UStringRef text) {
  const std::string utf8 = text.ToUtf8();
  Set(StringRef(utf8));
  Normalize();
}

FilePath FilePath::KeepEmpty(UStringRef text) {
  if (text.empty()) return FilePath();
  const std::string utf8 = text.ToUtf8();
  return KeepEmpty(StringRef(utf8));
}

FilePath FilePath::KeepEmpty(StringRef text) {
  FilePath path;
  if (!text.empty()) {
    path.Set(text);
    path.Normalize();
  }
  return path;
}

FilePath::FilePath(StringRef folder, StringRef name) {
  char* out = PrepareWrite(folder.size());
  if (!folder.empty()) std::memcpy(out, folder.Data(), folder.size());
  SetLength(folder.size());
  Append(name);
}

FilePath FilePath::FromRawText(StringRef text) {
  FilePath path;
  char* out = path.PrepareWrite(text.size());
  for (UInt32 i = 0; i < text.size(); ++i) out[i] = text[i] == '\\' ? '/' : text[i];
  path.SetLength(text.size());
  return path;
}

FilePath::FilePath(const FilePath& other) {
  if (!other.IsEmpty()) {
    Set(other.View());
    Normalize();
  }
}

FilePath& FilePath::operator=(const FilePath& other) {
  if (this == &other) return *this;
  if (other.IsEmpty()) {
    m_text.Clear();
  } else {
    Set(other.View());
    Normalize();
  }
  return *this;
}

char* FilePath::PrepareWrite(UInt32 bytes) {
  m_text.Clear();
  const UInt64 needed = UInt64{bytes} + 1;
  if (needed > m_text.CapacityBytes()) {
    auto& storage = m_text.GetStorage();
    storage.GrowHeapArray(0, needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(needed));
    storage.ZeroBacking();
  }
  return m_text.MutableData();
}

void FilePath::SetLength(UInt32 n) noexcept {
  char* data = m_text.MutableData();
  const UInt32 old = m_text.Length();
  if (n < old) std::memset(data + n, 0, old - n);
  m_text.GetStorage().SetCount(n);
}

void FilePath::Resize(UInt32 n) {
  const UInt32 old = m_text.Length();
  if (n <= old) {
    SetLength(n);
    return;
  }
  const UInt64 needed = UInt64{n} + 1;
  if (needed > m_text.CapacityBytes()) {
    auto& storage = m_text.GetStorage();
    storage.GrowHeapArray(old, needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(needed));
    std::memset(m_text.MutableData() + old, 0, m_text.CapacityBytes() - old);
  }
  // Bytes past the old length are already zero.
  m_text.GetStorage().SetCount(n);
}

void FilePath::Set(StringRef text) {
  if (Overlaps(text, m_text.Data(), m_text.CapacityBytes())) {
    const std::string copy = text.ToStdString();
    Set(StringRef(copy));
    return;
  }
  if (text.empty() || text == StringRef(kDot)) {
    char* out = PrepareWrite(2);
    std::memcpy(out, kDotSlash, 2);
    SetLength(2);
    return;
  }
  char* out = PrepareWrite(text.size());
  UInt32 n = 0;
  for (UInt32 i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\\') {
      out[n++] = '/';
    } else if (ch == '/' && i >= 2 && n != 0 && out[n - 1] == '/') {
      continue;  // collapse runs of slashes, keeping a leading "//"
    } else {
      out[n++] = ch;
    }
  }
  if (n >= 2 && out[n - 2] == '/' && out[n - 1] == '.') --n;
  SetLength(n);
}

void FilePath::Normalize() {
  const UInt32 total = m_text.Length();
  if (total == 0) return;
  char* base = m_text.MutableData();
  const UInt32 lead = base[0] == '/' ? 1 : 0;
  char* r = base + lead;
  const UInt32 rn = total - lead;

  UInt32 first = FindSlashDot(r, 0, rn);
  if (first == StringRef::npos) return;
  UInt32 o = first;             // O is r[0, o)
  UInt32 s = first + 2;         // S is r[s, rn)
  bool emptied_by_parent = false;

  // Appends r[from, from + len) or a literal to O; O never passes the read
  // position, so moving forward in place is safe.
  auto append = [&](const char* src, UInt32 len, bool last_chunk) {
    if (len != 0 && o == 0 && src[0] == '/' && (emptied_by_parent || last_chunk)) {
      ++src;
      --len;
    }
    if (len != 0) std::memmove(r + o, src, len);
    o += len;
  };

  while (s < rn) {
    const char c0 = r[s];
    const bool parent = c0 == '.' && (s + 1 == rn || r[s + 1] == '/');
    if (parent) {
      if (o == 0) {
        std::memcpy(r, "..", 2);
        o = 2;
      } else if (o >= 2 && r[o - 2] == '.' && r[o - 1] == '.') {
        std::memcpy(r + o, "/..", 3);
        o += 3;
      } else {
        UInt32 cut = o;
        while (cut > 0 && r[cut - 1] != '/') --cut;
        o = cut == 0 ? 0 : cut - 1;
        if (o == 0) emptied_by_parent = true;
      }
      ++s;
      if (s + 1 < rn && r[s] == '/' && r[s + 1] == '.') {
        s += 2;
        continue;
      }
    } else if (c0 != '/') {
      // "/." began a name such as .hidden, ..x or ...
      append("/.", 2, false);
    }
    // Step: copy the chunk up to the next "/.".
    const UInt32 next = FindSlashDot(r, s, rn);
    const UInt32 chunk_end = next == StringRef::npos ? rn : next;
    const bool last = next == StringRef::npos || next + 2 >= rn;
    append(r + s, chunk_end - s, last);
    s = next == StringRef::npos ? rn : next + 2;
  }
  SetLength(lead + o);
}

void FilePath::Append(StringRef name) { m_text.AppendPath(name); }

void FilePath::ReplaceFileName(StringRef name) {
  if (Overlaps(name, m_text.Data(), m_text.CapacityBytes())) {
    const std::string copy = name.ToStdString();
    ReplaceFileName(StringRef(copy));
    return;
  }
  const StringPair parts = SplitPath(View());
  if (parts.second.empty()) return;
  const StringRef folder = parts.first;
  const UInt32 folder_len = folder.size();
  if (folder.Data() == m_text.Data()) {
    SetLength(folder_len);
  } else {
    // The folder is the constant "./" of a path without '/'.
    SetLength(0);
    m_text.Append(folder);
  }
  if (!name.empty()) {
    Append(name);
  } else if (m_text.View().EndsWithChar('/')) {
    SetLength(m_text.Length() - 1);
  }
}

void FilePath::ReplaceExtension(StringRef extension) {
  if (Overlaps(extension, m_text.Data(), m_text.CapacityBytes())) {
    const std::string copy = extension.ToStdString();
    ReplaceExtension(StringRef(copy));
    return;
  }
  SetLength(SplitExtension(View()).first.size());
  if (extension.empty()) return;
  if (extension[0] != '.') m_text.Append(StringRef("."));
  m_text.Append(extension);
}

}  // namespace Common
}  // namespace zel
