/*
 * Cuts an HTML text into tokens from the front of one shrinking view, m_state.input, and sends
 * each to the handler as it is recognised. Step picks the path by the first byte: "<" goes to
 * ReadTag, white space is split off when the mode asks for it, and the rest goes to
 * ReadCharacterData. The text_pending flag and the pending text in m_state link the tokens: a
 * start tag sets the flag, an end or void tag clears it, and while it is set deferred white space
 * is dropped. Malformed input is reported and then still turned into an event, so reading carries
 * on.
 */
#include "Layout/FlowDocument/Template/HTMLTokenizer.h"

#include <cstring>

#include "Common/StringStream.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"

namespace zel {
namespace Layout {

namespace {

bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsAsciiAlnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// "/" ends a name, so that in "<br a/>" the name is "a" and the "/>" after it is still seen as the
// closing.
bool EndsAttributeName(char c) noexcept {
  return c == '"' || c == '\'' || c == '>' || c == '/' || c == '=' || IsSpace(c);
}
// Unlike in a name, "/" belongs to the value: a=x/y gives "x/y", and a=1/> gives "1/" followed by
// a plain ">".
bool EndsUnquotedValue(char c) noexcept { return c == '"' || c == '\'' || c == '>' || c == '=' || IsSpace(c); }

char Lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(const StringRef& a, const StringRef& b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

void SkipSpaces(StringRef& input) {
  UInt32 n = 0;
  while (n < input.size() && IsSpace(input[n])) ++n;
  input.RemovePrefix(n);
}

}  // namespace

const HTMLAttribute* HTMLTagRecord::Find(const StringRef& name) const {
  // FindAttribute takes a range, so the raw pointer and count get a begin and an end here. Without
  // attributes both are null and the range is empty.
  struct List {
    const HTMLAttribute* first;
    const HTMLAttribute* last;
    const HTMLAttribute* begin() const noexcept { return first; }
    const HTMLAttribute* end() const noexcept { return last; }
  } const list{attributes, attributes + count};
  // HTML attribute names ignore case.
  return FindAttribute(list, name, [](const HTMLAttribute& a) { return a.name; }, EqualsIgnoringAsciiCase);
}

Int32 LookupHTMLTagKind(const StringRef& name) {
  // Tag names of the subset are short ASCII words; a long name is never
  // one of them and is not lower-cased at all.
  if (name.empty() || name.size() > 6) return HTMLTag::kUnlisted;
  char w[6];
  const UInt32 n = name.size();
  for (UInt32 i = 0; i < n; ++i) w[i] = Lower(name[i]);
  // The length is settled first, so each case reads just the bytes of w that the loop has filled.
  // w has no terminator, hence memcmp with fixed lengths.
  switch (n) {
    case 1:
      switch (w[0]) {
        case 'p': return HTMLTag::kP;
        case 'a': return HTMLTag::kA;
        case 'b': return HTMLTag::kB;
        case 'i': return HTMLTag::kI;
        case 'u': return HTMLTag::kU;
        default: return HTMLTag::kUnlisted;
      }
    case 2:
      // Needs kH1 to kH6 to be consecutive: "h3" gives kH1 + 2 = 16, which is kH3.
      if (w[0] == 'h' && w[1] >= '1' && w[1] <= '6') return HTMLTag::kH1 + (w[1] - '1');
      if (w[0] == 'b' && w[1] == 'r') return HTMLTag::kBr;
      if (w[0] == 'h' && w[1] == 'r') return HTMLTag::kHr;
      if (w[0] == 'e' && w[1] == 'm') return HTMLTag::kEm;
      if (w[0] == 'o' && w[1] == 'l') return HTMLTag::kOl;
      if (w[0] == 'u' && w[1] == 'l') return HTMLTag::kUl;
      if (w[0] == 'l' && w[1] == 'i') return HTMLTag::kLi;
      return HTMLTag::kUnlisted;
    case 3:
      return w[0] == 'i' && w[1] == 'n' && w[2] == 's' ? HTMLTag::kIns : HTMLTag::kUnlisted;
    case 4:
      return std::memcmp(w, "span", 4) == 0 ? HTMLTag::kSpan : HTMLTag::kUnlisted;
    case 6:
      return std::memcmp(w, "strong", 6) == 0 ? HTMLTag::kStrong : HTMLTag::kUnlisted;
    default:
      return HTMLTag::kUnlisted;
  }
}

HTMLTokenizer::HTMLTokenizer(HTMLHandler& handler, const StringRef& text, bool at_start, bool split_at_space,
                             bool defer_space)
    : m_handler(handler), m_defer_space(defer_space), m_events{handler}, m_forward(m_events, m_state.pending_text) {
  // The state points back at this object, so a tokenizer has to stay where it was built.
  m_state.handler = this;
  m_state.input = text;
  m_state.total_length = text.size();
  // With at_start set and white space deferred, white space at the very start of the text is
  // dropped like that after a start tag.
  m_state.text_pending = at_start;
  m_state.end_text_at_space = split_at_space;
}

void HTMLTokenizer::Step() {
  StringRef& input = m_state.input;
  if (input.empty()) return;
  if (input[0] == '<') {
    ReadTag();
    return;
  }
  if (m_state.end_text_at_space && IsSpace(input[0])) {
    UInt32 n = 0;
    while (n < input.size() && IsSpace(input[n])) ++n;
    const StringRef space(input.Data(), n);
    input.RemovePrefix(n);
    if (m_defer_space) {
      // In "<p> a" the space follows a start tag and is dropped; in "</b> a" the flag is clear, so
      // the space is held until the next event decides about it.
      if (!m_state.text_pending) m_forward.SetPending(space);
    } else {
      m_handler.Space(space);
    }
    return;
  }
  ReadCharacterData(m_state);
}

void HTMLTokenizer::ReadTag() {
  StringRef& input = m_state.input;
  // The "<" is consumed before anything can fail, so each call makes progress and Run ends.
  input.RemovePrefix(1);
  // The attribute views of the previous tag end here, which is why a handler must not keep them.
  m_attributes.clear();
  m_decoded.clear();
  HTMLTagRecord tag;
  bool end_tag = false;
  bool self_closed = false;

  if (input.empty()) {
    // A "<" as the last byte is reported and then still sent as an unlisted start tag without
    // attributes.
    Report(ReaderText::kInvalidOpeningTag);
  } else if (input[0] == '!') {
    const bool comment = input.StartsWith(StringRef("!--"));
    const StringRef terminator = comment ? StringRef("-->") : StringRef(">");
    const UInt32 from = comment ? 3 : 1;
    // The search starts behind the opening mark. For "!--a-->b" the terminator is found at 1, so 3
    // + 1 + 3 = 7 bytes go and "b" remains. Without a terminator the rest of the text is skipped.
    // The early return leaves text_pending and held white space as they were.
    const UInt32 at = input.SubStr(from).Find(terminator);
    input.RemovePrefix(at == StringRef::npos ? input.size() : from + at + terminator.size());
    return;
  } else {
    if (input[0] == '/') {
      end_tag = true;
      input.RemovePrefix(1);
    }
    UInt32 n = 0;
    while (n < input.size() && IsAsciiAlnum(input[n])) ++n;
    // No letter or digit after "<" gives an empty name, thus kUnlisted: in "< p>" the "p" is then
    // read as an attribute.
    tag.kind = LookupHTMLTagKind(StringRef(input.Data(), n));
    input.RemovePrefix(n);
    const bool void_kind = tag.kind == HTMLTag::kBr || tag.kind == HTMLTag::kHr;
    if (end_tag && void_kind) Report(ReaderText::kVoidEndTag);

    while (!input.empty()) {
      SkipSpaces(input);
      if (input.empty()) break;
      if (input[0] == '>') {
        input.RemovePrefix(1);
        break;
      }
      // An end tag has nothing but its name: whatever else it holds, a
      // closing "/" too, is reported.
      if (end_tag) Report(ReaderText::kEndTagExtra);
      // Reported for listed tags that are not void, such as "<p/>"; an unlisted tag may close
      // itself without a message. A "/" without ">" behind it falls through and fails as an empty
      // attribute name.
      if (input.StartsWith(StringRef("/>"))) {
        input.RemovePrefix(2);
        self_closed = true;
        if (tag.kind != HTMLTag::kUnlisted && !void_kind) Report(ReaderText::kSelfClosingNonVoid);
        break;
      }
      UInt32 name_length = 0;
      while (name_length < input.size() && !EndsAttributeName(input[name_length])) ++name_length;
      HTMLAttribute attribute;
      attribute.name = StringRef(input.Data(), name_length);
      input.RemovePrefix(name_length);
      if (name_length == 0) Report(ReaderText::kInvalidAttributeName);
      SkipSpaces(input);
      // A missing name followed by "=" does not end the tag: the value is read and kept under an
      // empty name. The "=" is consumed, so the loop still advances.
      if (!input.StartsWithChar('=')) {
        // A name that could not be read ends the tag; what follows is
        // read again as text.
        if (name_length == 0) break;
        attribute.no_value = 1;
        m_attributes.push_back(attribute);
        continue;
      }
      input.RemovePrefix(1);
      SkipSpaces(input);
      if (!input.empty() && (input[0] == '"' || input[0] == '\'')) {
        const char quote = input[0];
        input.RemovePrefix(1);
        const UInt32 close = input.FindChar(quote);
        if (close == StringRef::npos) {
          Report(ReaderText::kUnclosedQuotedValue);
          // The value takes all the remaining text, any ">" included, and the loop then ends on
          // empty input.
          attribute.value = input;
          input.RemovePrefix(input.size());
        } else {
          attribute.value = StringRef(input.Data(), close);
          input.RemovePrefix(close + 1);
        }
      } else {
        UInt32 value_length = 0;
        while (value_length < input.size() && !EndsUnquotedValue(input[value_length])) ++value_length;
        attribute.value = StringRef(input.Data(), value_length);
        input.RemovePrefix(value_length);
        if (value_length == 0) Report(ReaderText::kEmptyUnquotedValue);
      }
      if (attribute.value.Contains('&')) {
        ReferenceTextBuilder builder;
        const StringRef decoded = DecodeCharacterReferences(m_state, attribute.value, builder);
        // The copy outlives builder, which ends with this block. m_decoded is a deque because
        // adding to it leaves earlier strings in place; the views already stored in m_attributes
        // rely on that.
        m_decoded.emplace_back(decoded.Data() != nullptr ? decoded.Data() : "", decoded.size());
        attribute.value = StringRef(m_decoded.back().data(), static_cast<UInt32>(m_decoded.back().size()));
      }
      m_attributes.push_back(attribute);
    }
    if (void_kind) self_closed = true;
  }

  // Taken after the loop, since push_back may move the array.
  tag.attributes = m_attributes.empty() ? nullptr : m_attributes.data();
  tag.count = static_cast<UInt32>(m_attributes.size());
  // Tested before end_tag: "</br>" is reported and then sent as a void element, not as an end tag.
  if (self_closed) {
    m_forward.EmptyElement(tag);
    m_state.text_pending = false;
  } else if (end_tag) {
    m_forward.EndElement(tag);
    m_state.text_pending = false;
  } else {
    m_forward.StartElement(tag);
    m_state.text_pending = true;
  }
}

}  // namespace Layout
}  // namespace zel
