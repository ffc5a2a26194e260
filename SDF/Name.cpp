#include "SDF/Name.h"

#include <cstring>

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjPool.h"
#include "SDF/ObjVisitor.h"
#include "SDF/PredefinedNames.h"

namespace zel {
namespace SDF {

namespace {

// Bytes that a name writes unchanged: printable ASCII except '#' and the
// delimiters of PDF syntax.
bool IsRegularNameByte(Byte b) noexcept {
  if (b < 0x21 || b > 0x7E) return false;
  switch (b) {
    case '#': case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return false;
    default:
      return true;
  }
}

// The text of a name made from an unknown key; owned by no name.
const char kEmptyText[] = "";

UInt32 TextLength(const char* text) noexcept {
  return text ? static_cast<UInt32>(std::strlen(text)) : 0u;
}

}  // namespace

Name::Name(const char* text) : m_text(nullptr) {
  const UInt32 length = TextLength(text);
  const char* interned = FindPredefinedName(text, length);
  m_text = interned ? interned : CopyText(text ? text : "", length);
}

Name::Name(const char* text, UInt32 length) : m_text(nullptr) {
  const char* interned = FindPredefinedName(text, length);
  m_text = interned ? interned : CopyText(length ? text : "", length);
}

Name::Name(const Name& other) : Obj(), m_text(nullptr) {
  // A table text is shared as it is; only an own copy is copied again. An
  // own copy is never a table text (every text is looked up when assigned),
  // and the empty text is not in the table either.
  if (IsPredefinedNamePointer(other.m_text)) m_text = other.m_text;
  else m_text = CopyText(other.m_text, TextLength(other.m_text));
}

// Own texts are mostly short and made and dropped with their names, so they
// come from the object model's pooled blocks too. A text never holds a zero
// byte before its end, so its length when released gives the block's size.
const char* Name::CopyText(const char* text, UInt32 length) {
  auto* copy = static_cast<char*>(AllocateNode(std::size_t(length) + 1));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

Name::Name(NameKey key) noexcept : m_text(GetPredefinedName(key)) {
  if (!m_text) m_text = kEmptyText;
}

Name::~Name() { ReleaseText(); }

Name* Name::FromString(const char* bytes, UInt32 length) {
  // The text ends at its first zero byte, as a C text would.
  const void* zero = bytes ? std::memchr(bytes, 0, length) : nullptr;
  if (zero) length = static_cast<UInt32>(static_cast<const char*>(zero) - bytes);
  auto* name = new Name("");
  try {
    name->AssignText(bytes ? bytes : "", bytes ? length : 0);
  } catch (...) {
    delete name;
    throw;
  }
  return name;
}

void Name::AssignText(const char* text, UInt32 length) {
  const char* interned = FindPredefinedName(text, length);
  const char* fresh = interned ? interned : CopyText(text, length);
  ReleaseText();
  m_text = fresh;
}

void Name::ReleaseText() noexcept {
  if (m_text && m_text != kEmptyText && !IsPredefinedNamePointer(m_text))
    FreeNode(const_cast<char*>(m_text), std::strlen(m_text) + 1);
  m_text = nullptr;
}

bool Name::IsInterned() const noexcept { return IsPredefinedNamePointer(m_text); }

void Name::Accept(ObjVisitor& visitor) { visitor.VisitName(*this); }
Obj* Name::Clone() const { return new Name(*this); }

void Name::Write(Filters::FilterWriter& writer, WriteContext*) {
  static const char kHex[] = "0123456789ABCDEF";
  writer.WriteUChar('/');
  for (const char* p = m_text; *p; ++p) {
    Byte b = static_cast<Byte>(*p);
    if (IsRegularNameByte(b)) {
      writer.WriteUChar(b);
    } else {
      writer.WriteUChar('#');
      writer.WriteUChar(kHex[b >> 4]);
      writer.WriteUChar(kHex[b & 15]);
    }
  }
}

std::string Name::GetAsPDFText() const {
  std::string out;
  for (const char* p = m_text; *p; ++p) {
    Byte b = static_cast<Byte>(*p);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      // U+0080..U+00FF in UTF-8.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

void Name::SetName(const char* text) {
  AssignText(text ? text : "", TextLength(text));
  SetDirty(true, nullptr);
}

bool Name::Equals(const Name& other) const noexcept { return std::strcmp(m_text, other.m_text) == 0; }

void Name::HashFeed(ObjHasher& hasher) {
  hasher.FeedUInt32(e_name);
  hasher.Feed(m_text, std::strlen(m_text));
}

}  // namespace SDF
}  // namespace zel
