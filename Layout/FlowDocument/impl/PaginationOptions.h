// The document-wide switches that pagination reads: change display,
// compatibility level, mirrored margins, page-number parity, hyphenation.
// A plain copyable value; every reader asks the document for it when used.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iPaginationOptions {
 public:
  virtual ~iPaginationOptions() = default;
  virtual void SetTrackChangesMode(Int32 v) = 0;
  virtual Int32 GetTrackChangesMode() const = 0;
  virtual void SetCompatibilityLevel(float v) = 0;
  virtual float GetCompatibilityLevel() const = 0;
  virtual void SetShowFormattingMarks(bool v) = 0;
  virtual bool GetShowFormattingMarks() const = 0;
  virtual void ClearLineBuilderDefault() = 0;
  virtual bool GetLineBuilderDefault() const = 0;
  virtual void SetLineBuilderSwitchA(bool v) = 0;
  virtual bool GetLineBuilderSwitchA() const = 0;
  virtual void SetLineBuilderSwitchB(bool v) = 0;
  virtual bool GetLineBuilderSwitchB() const = 0;
  virtual void SetSignalSwitchA(bool v) = 0;
  virtual bool GetSignalSwitchA() const = 0;
  virtual void SetMirrorMargins(bool v) = 0;
  virtual bool GetMirrorMargins() const = 0;
  virtual void SetSignalSwitchB(bool v) = 0;
  virtual bool GetSignalSwitchB() const = 0;
  virtual void SetTableTemplateSwitch(bool v) = 0;
  virtual bool GetTableTemplateSwitch() const = 0;
  virtual void SetDashesAreLetters(bool v) = 0;
  virtual bool GetDashesAreLetters() const = 0;
  virtual void SetModelSwitchB(bool v) = 0;
  virtual bool GetModelSwitchB() const = 0;
  virtual void SetAutoHyphenation(bool v) = 0;
  virtual bool GetAutoHyphenation() const = 0;
  virtual void SetHyphenationZone(Int32 v) = 0;
  virtual Int32 GetHyphenationZone() const = 0;
  virtual void SetKeepPageNumberParity(bool v) = 0;
  virtual bool GetKeepPageNumberParity() const = 0;
};

class SimplePaginationOptions final : public iPaginationOptions {
 public:
#define ZEL_OPTION(Type, Name, member)                   \
  void Set##Name(Type v) override { member = v; }        \
  Type Get##Name() const override { return member; }
  ZEL_OPTION(Int32, TrackChangesMode, m_track_changes_mode)
  ZEL_OPTION(float, CompatibilityLevel, m_compatibility_level)
  ZEL_OPTION(bool, ShowFormattingMarks, m_show_formatting_marks)
  void ClearLineBuilderDefault() override { m_line_builder_default = false; }
  bool GetLineBuilderDefault() const override { return m_line_builder_default; }
  ZEL_OPTION(bool, LineBuilderSwitchA, m_line_builder_a)
  ZEL_OPTION(bool, LineBuilderSwitchB, m_line_builder_b)
  ZEL_OPTION(bool, SignalSwitchA, m_signal_a)
  ZEL_OPTION(bool, MirrorMargins, m_mirror_margins)
  ZEL_OPTION(bool, SignalSwitchB, m_signal_b)
  ZEL_OPTION(bool, TableTemplateSwitch, m_table_template)
  ZEL_OPTION(bool, DashesAreLetters, m_dashes_are_letters)
  ZEL_OPTION(bool, ModelSwitchB, m_model_b)
  ZEL_OPTION(bool, AutoHyphenation, m_auto_hyphenation)
  ZEL_OPTION(Int32, HyphenationZone, m_hyphenation_zone)
  ZEL_OPTION(bool, KeepPageNumberParity, m_keep_parity)
#undef ZEL_OPTION
  // The containers of the packed and the box font library the run's font
  // chain takes (borrowed; empty: no such library). The document's
  // built-in blocks unless a caller names others.
  void SetPackedFontData(StringRef data) noexcept { m_packed_fonts = data; }
  StringRef GetPackedFontData() const noexcept { return m_packed_fonts; }
  void SetBoxFontData(StringRef data) noexcept { m_box_fonts = data; }
  StringRef GetBoxFontData() const noexcept { return m_box_fonts; }
  // A library may be named by the path of its container file instead; the
  // file is read when glyph output starts, and a container in memory wins
  // over a path. Naming a path drops the container in memory.
  void SetPackedFontPath(StringRef path) {
    m_packed_font_path = path.ToStdString();
    m_packed_fonts = StringRef();
  }
  const std::string& GetPackedFontPath() const noexcept { return m_packed_font_path; }
  void SetBoxFontPath(StringRef path) {
    m_box_font_path = path.ToStdString();
    m_box_fonts = StringRef();
  }
  const std::string& GetBoxFontPath() const noexcept { return m_box_font_path; }

 private:
  Int32 m_track_changes_mode = 2;
  float m_compatibility_level = 0.0f;
  bool m_show_formatting_marks = false;
  bool m_line_builder_default = true;
  bool m_line_builder_a = false;
  bool m_line_builder_b = false;
  bool m_signal_a = false;
  bool m_mirror_margins = false;
  bool m_signal_b = false;
  bool m_table_template = false;
  bool m_dashes_are_letters = false;
  bool m_model_b = false;
  bool m_auto_hyphenation = false;
  Int32 m_hyphenation_zone = 720;
  bool m_keep_parity = false;
  StringRef m_packed_fonts;
  StringRef m_box_fonts;
  std::string m_packed_font_path;
  std::string m_box_font_path;
};

}  // namespace Layout
}  // namespace zel
