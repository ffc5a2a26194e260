/*
 * Builds marker texts and sends them, together with visible line-end and tab marks and rotation
 * transforms, to content handlers. Opening and closing calls carry the same label, rebuilt from
 * the same number or item, so both ends must be given the same values. The arrow marks are
 * relative paths whose lengths go through MarkLength, followed by a move back towards the starting
 * point. Rotation takes two steps: RotatedFrame computes a frame, then WrapRotatedContent sends
 * it.
 */
#include "Layout/FlowOutput/LineMarks.h"

#include <cmath>

#include "Common/Matrix2D.h"
#include "Layout/Util/OutputHelpers.h"

namespace zel {
namespace Layout {

namespace {

constexpr char kNewLine[] = "{{NL}}";
constexpr char kRotation[] = "ETR";
constexpr double kPi = 3.14159265358979323846;

}  // namespace

std::string MakeNonStructMarker(const StructureInfoItem& item) {
  return "<<NonStruct::" + std::to_string(item.id) + ">>" + item.text;
}

std::string MakeFlaggedNonStructMarker(const StructureInfoItem& item, StringRef prefix, bool with_text) {
  std::string out = "<<" + std::string(prefix.Data(), prefix.size()) + "NonStruct::" + std::to_string(item.id) + ">>";
  if (with_text) out += item.text;
  return out;
}

std::string PendingNonStruct::Current() const {
  StructureInfoItem item;
  if (mp_source == nullptr || !mp_source->GetItem(item)) return std::string();
  return MakeNonStructMarker(item);
}

// Keeps a pointer to the source, not a copy of the item, so the source must outlive the pending
// state. There is room for one source, so a Begin is paired with its End before the next Begin. A
// source without an item opens nothing and leaves the state as it was.
void PendingNonStruct::Begin(iContentHandler& block, const iStructureInfoSource& source) {
  StructureInfoItem item;
  if (!source.GetItem(item)) return;
  const std::string marker = MakeNonStructMarker(item);
  block.BeginStructure(TextView(marker.data(), static_cast<UInt32>(marker.size())));
  mp_source = &source;
}

void PendingNonStruct::End(iContentHandler& block) {
  StructureInfoItem item;
  // The item is read again here, so the closing label matches the opening one only if the source
  // still gives the same id and text.
  if (mp_source == nullptr || !mp_source->GetItem(item)) return;
  const std::string marker = MakeNonStructMarker(item);
  block.EndStructure(TextView(marker.data(), static_cast<UInt32>(marker.size())));
  mp_source = nullptr;
}

namespace {

std::string LinkLabel(UInt32 number) { return "<<Link::" + std::to_string(number) + ">>"; }

// The view does not own its characters. A temporary string passed in lives until the end of the
// full expression, which covers the handler call but nothing after it.
TextView ViewOf(const std::string& text) { return TextView(text.data(), static_cast<UInt32>(text.size())); }

}  // namespace

void WriteLinkStart(StringRef target, UInt32 number, iContentHandler& handler) {
  if (target.empty()) return;
  const bool anchor = target.Data()[0] == '@';
  handler.BeginStructure(ViewOf(LinkLabel(number)));
  // The "@" stays in the target: "@sec2" with number 3 opens "<<Link::3>>" and sends
  // "{{REF}}@sec2".
  handler.OnTextSignal(ViewOf((anchor ? "{{REF}}" : "{{URL}}") + target.ToStdString()));
}

void WriteLinkEnd(StringRef target, UInt32 number, iContentHandler& handler) {
  if (target.empty()) return;
  const bool anchor = target.Data()[0] == '@';
  // Reverse order of the start, so that the end signal still lies inside the link's structure.
  handler.OnTextSignal(ViewOf((anchor ? "{{REF_END}}" : "{{URL_END}}") + target.ToStdString()));
  handler.EndStructure(ViewOf(LinkLabel(number)));
}

Int32 MarkLength(double font_size_pt, double k) noexcept {
  // For 12 pt, k = 15 gives 15 * 12 * 0.035 * 40 = 252, and k = 1 gives 16.8, rounded to 17.
  const double v = std::nearbyint(k * font_size_pt * 0.035 * 40);
  // Must come before the range tests: NaN fails both comparisons and would reach the cast, which
  // is undefined for it.
  if (!std::isfinite(v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  // The lower bound mirrors the upper one, so a result can be negated without overflow.
  if (v < -2147483647.0) return -2147483647;
  return static_cast<Int32>(v);
}

void EmitLineEnd(iContentHandler& block, double font_size_pt, bool show_marks) {
  // Sent before the show_marks test, since the line end is needed even when no arrow is drawn; the
  // - 1 drops the terminating zero.
  block.OnTextSignal(TextView(kNewLine, sizeof kNewLine - 1));
  if (!show_marks) return;
  SetMarkerPen(font_size_pt, 1, block);
  auto d = [font_size_pt](double k) { return MarkLength(font_size_pt, k); };
  block.MoveRelative(d(15), d(-11));
  // In units of d the eight lines add up to (0, 0), so the outline ends where it began and the
  // last move only has to undo the first.
  block.LineRelative(0, d(7));
  block.LineRelative(d(-11), 0);
  block.LineRelative(0, d(3));
  block.LineRelative(d(-4), d(-4));
  block.LineRelative(d(4), d(-4));
  block.LineRelative(0, d(3));
  block.LineRelative(d(9), 0);
  block.LineRelative(0, d(-5));
  block.LineRelative(d(2), 0);
  block.ClosePath();
  block.MoveRelative(d(-15), d(11));
}

void EmitTabMark(iContentHandler& block, double font_size_pt, double available, bool show_marks) {
  if (!show_marks) return;
  SetMarkerPen(font_size_pt, 1, block);
  auto d = [font_size_pt](double k) { return MarkLength(font_size_pt, k); };
  // The arrow is 15 units wide and the remaining space is halved: 1000 available at 12 pt gives
  // (1000 - 252) / 2 = 374. If less than 252 is available the offset is negative, and the arrow
  // overhangs equally on both sides.
  const double s = (available - 15 * font_size_pt * 0.035 * 40) / 2;
  const double rounded = std::nearbyint(s);
  const Int32 left = std::isfinite(rounded) && std::fabs(rounded) < 2e9 ? static_cast<Int32>(rounded) : 0;
  block.MoveRelative(left, d(-5));
  block.LineRelative(d(11), 0);
  block.LineRelative(0, d(3));
  block.LineRelative(d(4), d(-4));
  block.LineRelative(d(-4), d(-4));
  block.LineRelative(0, d(3));
  block.LineRelative(d(-11), 0);
  block.LineRelative(0, d(2));
  block.ClosePath();
  block.MoveRelative(-left, d(5));
}

RotatedContentFrame RotatedFrame(Int8 rotation, const Int32 (&metrics)[4], Int32 extent_sum) {
  RotatedContentFrame f;
  if (rotation == 0) return f;
  f.rotated = true;
  // Turns degrees into a signed part of a full turn, then radians: 90 gives 0.75 - 0.5 = 0.25,
  // which is pi / 2.
  f.angle = (std::fmod(rotation / 360.0 + 0.5, 1.0) - 0.5) * 2 * kPi;
  const double t = metrics[0], b = metrics[1];
  Common::Matrix2D m = Common::Matrix2D::RotationRadians(f.angle);
  m.Translate(0, t - b);
  m.PreTranslate(0, -t);
  const double values[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
  for (int i = 0; i < 6; ++i) f.matrix[i] = values[i];
  const double e = f.angle <= 0 ? metrics[2] : metrics[3];
  // For 60 degrees, metrics[3] = 200 and extent_sum = -800, this is (200 + 800) * 0.5 = 500; the
  // sign of extent_sum does not matter.
  const double extent = std::round((e + std::fabs(double(extent_sum))) * std::cos(f.angle));
  f.extent = std::isfinite(extent) && std::fabs(extent) < 2e9 ? static_cast<Int32>(extent) : 0;
  return f;
}

bool WrapRotatedContent(const RotatedContentFrame& frame, iContentHandler* pre, iContentHandler& block) {
  // Tested before anything is sent, so a missing pre-buffer cannot leave an end in the block
  // without its beginning.
  if (!frame.rotated || pre == nullptr) return false;
  pre->BeginTransform(TextView(kRotation, sizeof kRotation - 1), frame.matrix);
  block.EndTransform(TextView(kRotation, sizeof kRotation - 1));
  return true;
}

}  // namespace Layout
}  // namespace zel
