// A template node: a content node that stands for one tag of a template
// and is filled once with a JSON value. The value's shape decides the
// fill: table cells or inserted rows of the enclosing table, HTML or
// Markdown inserted after the node, or one of the directives (text, text
// lines, an image from a data URI or an in-memory buffer, a QR code).
// Every failure throws TemplateException ("Template error: ..."); what was
// made before it stays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/ContentNode.h"
#include "Layout/FlowDocument/ContentNodeRef.h"
#include "Layout/FlowDocument/ElementIterator.h"

namespace zel {
namespace Layout {

class SimpleBox;
class SimpleImage;
class SimpleTemplateNode;

namespace Template {
struct TemplateOptions;
}

struct FillContext;

// What a template tag brings beyond its name: the texts given with it,
// which the images its node makes carry joined with ",". Shared by every
// node of the tag and by their copies.
class iTemplateTagData {
 public:
  virtual ~iTemplateTagData() = default;
  virtual std::vector<std::string> Texts() const = 0;
};

// The tag a template node stands for.
struct TemplateTag {
  Int32 value = 0;
  std::string name;
  std::shared_ptr<const iTemplateTagData> data;
};

// The table side of the "table_cells" and "insert_rows" directives
// (TableTemplateDirectives over the table elements when a fill context
// names none).
class iTemplateTableDirectives {
 public:
  virtual ~iTemplateTableDirectives() = default;
  virtual Int32 CellColumn(const iContentElement& cell) = 0;
  // Whether the cell's row already received inserted rows.
  virtual bool RowHasInsertedRows(const iContentElement& cell) = 0;
  // Fills the table's cells from a two-dimensional array, from the cell on.
  virtual void FillCells(SimpleTemplateNode& node, iContentElement& cell, const Common::WorkerVar& rows,
                         FillContext& context) = 0;
  // Inserts rows after the cell's row. The template row's elements, the
  // node among them, may be gone afterwards.
  virtual void InsertRows(SimpleTemplateNode& node, iContentElement& cell, const Common::WorkerVar& rows,
                          FillContext& context) = 0;
};

struct FillContext {
  const iTextStyle* root_style = nullptr;  // for "rem" lengths
  const Template::TemplateOptions* options = nullptr;
  ElementPath path;  // from the document down to the node being filled
  iTemplateTableDirectives* tables = nullptr;
};

class SimpleTemplateNode final : public iContentNode {
 public:
  SimpleTemplateNode(iContentNodeBase* container, const StringRef& tag, const StyleHandle& style);
  SimpleTemplateNode(iContentNodeBase* container, const TemplateTag& tag, const StyleHandle& style);
  ~SimpleTemplateNode() override;

  TypeMaskBits TypeMask() const override { return TypeMask::kTemplateNode; }
  StringRef TypeName() const override { return "TemplateNode"; }
  iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                            const void* reference) const override;
  iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const override;
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override;

  StringRef Tag() const { return StringRef(m_tag); }
  Int32 TagValue() const noexcept { return m_tag_value; }
  const std::shared_ptr<const iTemplateTagData>& TagData() const noexcept { return m_tag_data; }
  // The tag's texts joined with ","; empty without tag data.
  std::string JoinedTagText() const;
  StyleHandle StyleLink() const noexcept { return m_style.Handle(); }
  // The text style the node's text gets, or null.
  const iTextStyle* NodeTextStyle() const;
  const SimpleTemplateNode* SourceNode() const noexcept { return m_source; }
  Int32 Value() const noexcept { return m_value; }
  void SetValue(Int32 value) noexcept { m_value = value; }

  void Fill(const Common::WorkerVar& value, FillContext& context);
  void FillFromDirective(const Common::WorkerVar& value, FillContext& context);

  // Levels 0 to 3 of "L", "M", "Q", "H" or a number; 2 when missing.
  static Int32 ReadEccLevel(const Common::WorkerVar& value);

 private:
  void ProcessText(const Common::WorkerVar& value);
  void ProcessImage(const Common::WorkerVar& dict, FillContext& context);
  double ReadImageWidthHeight(const Common::WorkerVar& dict, const char* key, FillContext& context);
  void ProcessImageUrl(const Common::WorkerVar& value, SimpleImage& image, FillContext& context);
  void ProcessQrCode(const Common::WorkerVar& value, const Common::WorkerVar& dict, SimpleBox& box,
                     SimpleImage& image);
  void InsertMarkupAfter(const StringRef& text, Int32 kind, FillContext& context);
  // The index in the context's path of the nearest table cell, or -1.
  Int32 EnclosingCell(const FillContext& context) const;

  Int32 m_tag_value = 0;
  std::string m_tag;
  std::shared_ptr<const iTemplateTagData> m_tag_data;
  // Keeps a hold on the style while the node lives.
  StyleReference m_style{StyleTableHolder::kTextStyles};
  const SimpleTemplateNode* m_source = nullptr;
  UInt16 m_copy_flags = 0;
  Int32 m_value = 0;
  // Image bytes copied out of the fill value, owned with the node.
  std::vector<std::shared_ptr<const std::string>> m_image_bytes;
};

// The factory of template nodes: a node of `tag` whose text gets `style`,
// made under the content root of `node` and inserted at (mode, reference);
// null when the allocator has no memory.
SimpleTemplateNode* AddTemplateNode(iContentNode& node, const TemplateTag& tag, const StyleHandle& style,
                                    Int32 mode = kInsertAtPosition, const void* reference = PositionRef(-1));
SimpleTemplateNode* AddTemplateNode(iContentNode& node, const StringRef& tag, const StyleHandle& style,
                                    Int32 mode = kInsertAtPosition, const void* reference = PositionRef(-1));

}  // namespace Layout
}  // namespace zel
