/*
 * Turns the text of a run into a chain of laid-out runs and signals, and works out the style it is
 * drawn in. LayOutText splits by character class, LayOutCased splits a piece into capitals and
 * small capitals, and LayOutSignals cuts the result at its signals through a ChainBuilder. The
 * first two work from the last piece to the first, so the head of a finished piece is the `next`
 * of the piece before it. Style changes go into entries the style manager copies. Laid-out text
 * points into shared buffers, so a StringRef has to travel with the buffer that holds its bytes.
 */
#include "Layout/FlowDocument/TextRunLayout.h"

#include <cmath>
#include <vector>

#include "Common/UnicodeTables.h"
#include "Common/Utf8.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/FontCoverage.h"
#include "Layout/FlowDocument/TextRun.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "Layout/FlowOutput/LineAndCellHelpers.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {

namespace {

using Common::AppendUtf8;


// Rounds to the nearest integer, halves to even.
double RoundEven(double v) noexcept { return std::nearbyint(v); }

// Answers null when the context or its document is missing; callers then fall back to the style
// they were given.
iStyleManager* ManagerOf(iPaginationContext* context) {
  iResourceProvider* document = context != nullptr ? context->Document() : nullptr;
  return document != nullptr ? document->GetStyleManager() : nullptr;
}

// A new style entry copied from `source`, edited by `edit`; `source` when
// there is no manager.
template <class Edit>
const iTextStyle* DerivedStyle(iPaginationContext* context, const iTextStyle& source, Edit&& edit) {
  iStyleManager* manager = ManagerOf(context);
  if (manager == nullptr) return &source;
  // The edit goes to the manager's new entry, reached through its index, so `source` keeps its
  // values.
  const StyleHandle handle = manager->CreateTextStyleFrom(source);
  iTextStyle* made = manager->GetTextStyle(handle.index);
  if (made == nullptr) return &source;
  edit(*made);
  return made;
}

bool IsRightAligned(const iParagraphStyle* p) { return p != nullptr && p->GetJustification() == 2; }
bool IsJustified(const iParagraphStyle* p) { return p != nullptr && p->GetJustification() == 4; }

class ChainBuilder {
 public:
  // Keeps a reference to `args`, which must outlive the builder. m_last starts as the caller's
  // previous element, so the first element made is requested as its follower.
  explicit ChainBuilder(const TextLayoutArgs& args) : m_args(args), m_last(args.previous) {}

  void Run(StringRef text, std::shared_ptr<const std::string> buffer) {
    LaidOutRequest request = Base(kPoolTextRun);
    request.text = text;
    request.shared_text = std::move(buffer);
    request.paragraph_style = m_args.paragraph_style;
    request.justify_option = IsJustified(m_args.paragraph_style) ? m_args.context->JustifyOption() : 0;
    Make(request);
  }
  void Signal(Int32 code) {
    LaidOutRequest request = Base(kPoolSignal);
    request.signal_type = code;
    Make(request);
  }
  // The last element made continues with `next` instead.
  void ContinueWith(const iConstElement* next) {
    // While nothing has been made, m_last is still the caller's previous element; testing m_first
    // keeps that element's link from being changed here.
    if (m_first != nullptr && m_last != nullptr) m_last->SetSibling(next);
  }
  iMutableElement* Finish() {
    // A text that produced nothing, such as an empty one, still yields a null element, so the
    // caller has something to link to and the chain goes on to `next`.
    if (m_first != nullptr) return m_first;
    LaidOutRequest none;
    none.kind = kPoolNullElement;
    none.previous = m_args.previous;
    none.source = m_args.source;
    iMutableElement* made = m_args.context->CreateLaidOut(none);
    if (made != nullptr) made->SetSibling(m_args.next);
    return made;
  }

 private:
  LaidOutRequest Base(PoolIndex kind) const {
    LaidOutRequest request;
    request.kind = kind;
    request.previous = m_last;
    request.source = m_args.source;
    request.text_style = m_args.style;
    request.extra_flags = m_args.extra_flags;
    request.link_target = m_args.link_target;
    return request;
  }
  void Make(const LaidOutRequest& request) {
    iMutableElement* made = m_args.context->CreateLaidOut(request);
    if (made == nullptr) return;
    // A new element points at args.next at once, so whichever turns out to be the last already
    // leads on. A failed creation leaves m_first and m_last as they were, and the chain continues
    // from the element before.
    made->SetSibling(m_args.next);
    if (m_first == nullptr) m_first = made;
    m_last = made;
  }

  const TextLayoutArgs& m_args;
  iMutableElement* m_first = nullptr;
  iMutableElement* m_last;
};

iMutableElement* LayOutSignals(const TextLayoutArgs& args);

// Pieces cut from one text at a time before the rest waits.
constexpr int kSignalsPerBatch = 16;

// The rest of a text cut at its signals, laid out when the chain first
// reaches it. Placement copies a chain up to its first element not yet
// laid out, so a text of many line feeds cut whole at once was copied
// whole again at every checkpoint of every page.
class PendingTextPieces final : public iConstElement {
 public:
  // The element before this one is known only when the chain arrives here, so the stored one is
  // dropped and CreateMutable fills it in. The copied args share ownership of the buffer, which
  // keeps it alive while the rest waits.
  explicit PendingTextPieces(const TextLayoutArgs& args) : m_args(args) { m_args.previous = nullptr; }
  const iConstElement* Sibling() const override { return m_args.next; }
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext*) const override {
    TextLayoutArgs args = m_args;
    args.previous = previous;
    return LayOutSignals(args);
  }
  void Serialize(iTreeSerializer&, UInt32) const override {}

 private:
  TextLayoutArgs m_args;
};

// Cuts the text at its signals.
iMutableElement* LayOutSignals(const TextLayoutArgs& args) {
  ChainBuilder chain(args);
  const StringRef text = args.text;
  const bool right = IsRightAligned(args.paragraph_style);
  // The added space is not in the source text, so the piece needs a buffer of its own. The run is
  // given the shared pointer along with the text, since the StringRef alone would not keep the
  // bytes.
  auto with_space = [](StringRef piece) {
    auto copy = std::make_shared<std::string>(piece.Data(), piece.size());
    copy->push_back(' ');
    return std::shared_ptr<const std::string>(std::move(copy));
  };
  UInt32 start = 0;
  UInt32 i = 0;
  int signals = 0;
  while (i < text.size()) {
    // The loop condition keeps the scanned text non-empty, as GetTextSignal fails on an empty one.
    // Ordinary bytes advance one at a time and stay in the piece that began at `start`.
    const TextSignal signal = GetTextSignal(text.SubStr(static_cast<Int32>(i)));
    if (signal.code == 1) {
      ++i;
      continue;
    }
    if (i > start) {
      const StringRef piece = text.SubStr(static_cast<Int32>(start), i - start);
      // In a right-aligned paragraph the text before a line break or carriage return gets a
      // trailing space: "ab", a line feed and "cd" give the run "ab ", signal 3, and then "cd",
      // whose own space is decided after the loop.
      if (right && (signal.code == 3 || signal.code == 5)) {
        auto spaced = with_space(piece);
        chain.Run(StringRef(spaced->data(), static_cast<UInt32>(spaced->size())), spaced);
      } else {
        chain.Run(piece, args.buffer);
      }
    }
    chain.Signal(signal.code);
    i += signal.bytes;
    start = i;
    // Only a text followed by a document element (or nothing) waits: a
    // laid-out follower belongs to this chain and is never shared with the
    // chains copied from it.
    if (++signals >= kSignalsPerBatch && start < text.size() && (args.next == nullptr || !args.next->IsMutable())) {
      // Ownership of the waiting rest passes to the context. A text of 40 line feeds makes 16
      // signals now, 16 when the first pending element is reached and the last 8 from a second
      // one. If the context does not hold the element, the count restarts and the cutting goes on
      // here.
      TextLayoutArgs rest = args;
      rest.text = text.SubStr(static_cast<Int32>(start));
      if (const iConstElement* held = args.context->HoldElement(std::make_unique<PendingTextPieces>(rest))) {
        chain.ContinueWith(held);
        return chain.Finish();
      }
      signals = 0;
    }
  }
  StringRef rest = start < text.size() ? text.SubStr(static_cast<Int32>(start)) : StringRef();
  bool add_space = false;
  // A piece with a follower takes no space, so this concerns the end of the whole text. The space
  // is added even when the rest is empty: a right-aligned text ending in a line feed gets a run of
  // one space after the signal. `right` implies a paragraph style, so the rule is read without a
  // null test.
  if (args.next == nullptr && right) {
    const Int32 rule = args.paragraph_style->GetLineBreakingRule();
    const bool keeps_end = args.context->ModeSetting() == 2 && (rule == 2 || rule == 4 || rule == 5);
    add_space = !keeps_end;
  }
  if (add_space) {
    auto spaced = with_space(rest);
    chain.Run(StringRef(spaced->data(), static_cast<UInt32>(spaced->size())), spaced);
  } else if (rest.size() != 0) {
    chain.Run(rest, args.buffer);
  }
  return chain.Finish();
}

// Small capitals: lower-case letters and spaces in a smaller style.
iMutableElement* LayOutCased(const TextLayoutArgs& args) {
  // All capitals win over small capitals; in that case, as for plain text, the letters are passed
  // on unchanged.
  if (args.style == nullptr || !args.style->GetSmallCaps() || args.style->GetAllCaps()) return LayOutSignals(args);
  const iTextStyle& style = *args.style;
  const std::string upper = UpperCaseForLayout(args.text, style, args.context->ModeSetting());
  auto buffer = std::make_shared<const std::string>(upper);
  // Pieces of the upper-cased text: (offset, length, small).
  struct Piece {
    UInt32 offset;
    UInt32 length;
    bool small;
  };
  std::vector<Piece> pieces;
  const char* src = args.text.Data();
  size_t src_left = args.text.size();
  const char* up = buffer->data();
  size_t up_left = buffer->size();
  // Source and upper-cased text are walked in step, one character each, because the mapping gives
  // one code point for one. Spaces and characters the mapping changed count as small: "Ab c"
  // becomes "A" at full size and "B C" small. Offsets and lengths refer to the upper-cased buffer,
  // since a capital may take a different number of bytes than its small letter.
  while (src_left > 0 && up_left > 0) {
    UInt32 a = 0, b = 0;
    size_t na = Common::DecodeUtf8(src, src_left, a);
    size_t nb = Common::DecodeUtf8(up, up_left, b);
    // A byte that does not decode steps by one and is tagged with a bit no code point has. It then
    // equals only the same raw byte on the other side and is not mistaken for a changed letter.
    if (na == 0) na = 1, a = static_cast<unsigned char>(*src) | 0x80000000u;
    if (nb == 0) nb = 1, b = static_cast<unsigned char>(*up) | 0x80000000u;
    const bool small = a == 0x20 || a != b;
    const UInt32 offset = static_cast<UInt32>(up - buffer->data());
    if (!pieces.empty() && pieces.back().small == small) {
      pieces.back().length += static_cast<UInt32>(nb);
    } else {
      pieces.push_back(Piece{offset, static_cast<UInt32>(nb), small});
    }
    src += na;
    src_left -= na;
    up += nb;
    up_left -= nb;
  }
  if (up_left > 0) {
    const UInt32 offset = static_cast<UInt32>(up - buffer->data());
    if (!pieces.empty()) pieces.back().length += static_cast<UInt32>(up_left);
    else pieces.push_back(Piece{offset, static_cast<UInt32>(up_left), false});
  }
  const iTextStyle* small_style = nullptr;
  for (const Piece& p : pieces) {
    if (p.small && small_style == nullptr) {
      // Four fifths of the size, rounded to the nearest half: 11 gives 8.8 and then 9, 12 gives
      // 9.6 and then 9.5. The style is made at the first small piece and shared by the others.
      const double size = std::round(style.GetFontSize() * 0.8 * 2.0) / 2.0;
      small_style = DerivedStyle(args.context, style, [size](iTextStyle& s) { s.SetFontSize(size); });
    }
  }
  const iConstElement* next = args.next;
  iMutableElement* first = nullptr;
  // Going backwards means the follower of a piece exists before the piece is laid out.
  // LayOutSignals cuts a piece with a laid-out follower whole, so a pending rest can be left only
  // at the end of the text.
  for (size_t k = pieces.size(); k-- > 0;) {
    TextLayoutArgs piece = args;
    piece.text = StringRef(buffer->data() + pieces[k].offset, pieces[k].length);
    piece.buffer = buffer;
    piece.style = pieces[k].small ? small_style : &style;
    piece.next = next;
    first = LayOutSignals(piece);
    if (first != nullptr) next = first;
  }
  if (first == nullptr) return LayOutSignals(args);
  return first;
}

}  // namespace

UInt32 ResolveAutomaticColor(UInt32 background) noexcept {
  const UInt32 alpha = background >> 24;
  if (alpha == 0) return 0xFF000000u;
  // t is the share of white that shows through. For 0x80000000 it is 127/255, so the channels and
  // the luminance come to 127 and the answer is black; opaque 0xFF000000 has luminance 0 and gives
  // white.
  const double t = (255.0 - alpha) / 255.0;
  auto channel = [t](UInt32 c) { return RoundEven(c * (1.0 - t) + 255.0 * t); };
  const double r = channel((background >> 16) & 0xFF);
  const double g = channel((background >> 8) & 0xFF);
  const double b = channel(background & 0xFF);
  const double luminance = RoundEven(0.299 * r + 0.587 * g + 0.114 * b);
  return luminance < 60.0 ? 0xFFFFFFFFu : 0xFF000000u;
}

UInt32 BackgroundBehind(const iContentNodeBase* node, const iPaginationContext* context) {
  // The first background with an alpha up the chain of enclosing nodes;
  // the walk is bounded, as parent links of a well-formed tree end at a
  // root. A node's box border is its only answer.
  const auto parent = [](const iContentNodeBase* n) -> const iContentNodeBase* {
    const auto* element = dynamic_cast<const iContentElement*>(n);
    return element != nullptr ? element->Parent() : nullptr;
  };
  const auto border_background = [](const iContentNodeBase* n) -> UInt32 {
    const iBoxBorder* border = n->ConstBorder();
    return border != nullptr ? border->GetBackground() : 0;
  };
  const auto none = [](const iContentNodeBase*) -> UInt32 { return 0; };
  // Without a context the page counts as opaque white.
  const UInt32 page = context != nullptr ? context->DocumentBackground() : 0xFFFFFFFFu;
  return InheritedParagraphValue(node, parent, border_background, none, page, 1u << 20);
}

std::string UpperCaseForLayout(const StringRef& text, const iTextStyle& style, Int32 layout_mode) {
  const bool french = layout_mode == 1 && style.GetLocale() == StringRef("fr-FR");
  std::string out;
  out.reserve(text.size());
  const char* p = text.Data();
  size_t left = text.size();
  while (left > 0) {
    UInt32 cp = 0;
    const size_t n = Common::DecodeUtf8(p, left, cp);
    // An undecodable byte is copied and passed over by itself, so the loop also ends on broken
    // input and later characters are still mapped.
    if (n == 0) {
      out.push_back(*p);
      ++p;
      --left;
      continue;
    }
    AppendUtf8(out, french ? FrenchUpper(cp) : Uni::SimpleUpperCase(cp));
    p += n;
    left -= n;
  }
  return out;
}

const iTextStyle* EffectiveTextStyle(const iTextStyledElement& run, iPaginationContext* context) {
  const iTextStyle* style = run.TextStyle();
  if (style == nullptr || context == nullptr) return style;
  iStyleManager* manager = ManagerOf(context);
  iTextStyle* copy = nullptr;
  // Makes the copy at the first change and returns the same one afterwards, so marks and colour
  // end up in one entry. Without a manager it answers null, and the run's own style is returned
  // unchanged.
  auto edit = [&]() -> iTextStyle* {
    if (copy == nullptr && manager != nullptr) {
      const StyleHandle h = manager->CreateTextStyleFrom(*style);
      copy = manager->GetTextStyle(h.index);
    }
    return copy;
  };
  if (context->ModeSetting() == 1 && context->ChangeDisplayMode() == 2) {
    iResourceProvider* document = context->Document();
    const auto* changes =
        document != nullptr ? dynamic_cast<const SimpleTrackChangesManager*>(document->GetTrackChangesManager()) : nullptr;
    if (changes != nullptr) {
      for (const TrackedChangeBase* record : {changes->GetInsertion(&run), changes->GetDeletion(&run)}) {
        if (record == nullptr) continue;
        if (iTextStyle* s = edit()) record->ApplyStyle(*s);
      }
    }
  }
  // Read after the marks are applied, because a mark may have set the colour; only a colour that
  // is still automatic then is resolved against the background.
  const iTextStyle& current = copy != nullptr ? *copy : *style;
  const TextColor color = current.GetColor();
  if (color.automatic) {
    const UInt32 resolved = ResolveAutomaticColor(BackgroundBehind(run.Parent(), context));
    // An equal value draws the same: no copy, so repeated layouts do not
    // grow the manager.
    if (resolved != color.argb) {
      if (iTextStyle* s = edit()) s->SetColor(TextColor{resolved, false});
    }
  }
  return copy != nullptr ? copy : style;
}

iMutableElement* LayOutText(const TextLayoutArgs& args) {
  // Laid-out elements are created by the context, so without one the answer is a null pointer, not
  // a null element.
  if (args.context == nullptr) return nullptr;
  if (!args.class_split || args.style == nullptr || args.text.size() == 0) return LayOutCased(args);
  const auto runs = SplitByFontCoverage(args.text, args.context->FontCoverage(*args.style));
  // Classes: 2 for symbol text the face does not cover, 0 otherwise.
  struct ClassRun {
    StringRef text;
    Int32 text_class;
  };
  std::vector<ClassRun> pieces;
  UInt32 covered = 0;
  for (UInt32 i = 0; i < runs.size(); ++i) {
    // Neighbouring runs of one class are joined: kinds 0, 2, 2 give one piece of class 0 and one
    // of class 2. A piece grows by stretching from its start to the end of the new run, which
    // relies on the runs lying in text order.
    const Int32 c = runs[i].kind == 2 ? 2 : 0;
    covered += runs[i].text.size();
    if (!pieces.empty() && pieces.back().text_class == c) {
      ClassRun& r = pieces.back();
      r.text = StringRef(r.text.Data(), static_cast<UInt32>(runs[i].text.End() - r.text.Data()));
    } else {
      pieces.push_back(ClassRun{runs[i].text, c});
    }
  }
  // Text the split could not read (broken UTF-8) stays with the last piece.
  if (covered < args.text.size()) {
    if (pieces.empty()) return LayOutCased(args);
    ClassRun& r = pieces.back();
    r.text = StringRef(r.text.Data(), static_cast<UInt32>(args.text.End() - r.text.Data()));
  }
  if (pieces.size() == 1 && pieces[0].text_class == 0) return LayOutCased(args);
  // A class is 0 or 2 here. Class 0 keeps the run's own style, so a derived entry is made only for
  // class 2, once for all its pieces.
  const iTextStyle* styles[3] = {args.style, nullptr, nullptr};
  const iConstElement* next = args.next;
  iMutableElement* first = nullptr;
  for (size_t k = pieces.size(); k-- > 0;) {
    const Int32 c = pieces[k].text_class;
    if (styles[c] == nullptr)
      styles[c] = DerivedStyle(args.context, *args.style, [c](iTextStyle& s) { s.SetTextClass(c); });
    TextLayoutArgs piece = args;
    piece.text = pieces[k].text;
    piece.style = styles[c];
    piece.next = next;
    first = LayOutCased(piece);
    if (first != nullptr) next = first;
  }
  return first;
}

}  // namespace Layout
}  // namespace zel
