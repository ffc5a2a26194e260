// Notes, sounds and file attachments: a small fixed drawing chosen by the
// Name entry, written as content text in the icon colour, with an opacity
// state for notes and attachments that are not opaque.
#pragma once

#include <string>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class Text : public Markup {
 public:
  enum Icon : Int32 { e_Comment = 0, e_Key, e_Help, e_NewParagraph, e_Paragraph, e_Insert, e_Note, e_Check, e_Unknown };
  using Markup::Markup;
  // Name (a name or a string); "Note" when absent or of another kind.
  Icon GetIcon() const;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class Sound : public Markup {
 public:
  enum Icon : Int32 { e_Speaker = 0, e_Mic, e_Unknown };
  using Markup::Markup;
  Icon GetIcon() const;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

class FileAttachment : public Markup {
 public:
  enum Icon : Int32 { e_Graph = 0, e_PushPin, e_Paperclip, e_Tag, e_Unknown };
  using Markup::Markup;
  // "PushPin" when Name is absent.
  Icon GetIcon() const;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

// The three components of the annotation colour as RGB; white without C.
ColorPt GetColorAsRGB(const Annot& annot);
// "r g b rg " with each number in its shortest %g form.
std::string IconColorOperator(const ColorPt& rgb);
// True when the opacity, scaled to 1024 and rounded, stays below 1024.
bool IsTransparentOpacity(double opacity);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
