#include "Layout/FlowDocument/Template/SimpleTemplateNode.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Common/StringPrintf.h"
#include "Common/TreeSerializerHooks.h"
#include "Filters/URI.h"
#include "Layout/FlowDocument/ChildChain.h"
#include "Filters/URIDataProvider.h"
#include "Layout/FlowDocument/ReaderHelpers.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"
#include "Layout/FlowDocument/Template/MarkupWriter.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"
#include "Layout/FlowDocument/Template/TableTemplateDirectives.h"
#include "Layout/FlowDocument/impl/LaidOutParagraph.h"
#include "Layout/FlowDocument/impl/MutableElement.h"

namespace zel {
namespace Layout {

using Common::WorkerVar;

namespace {

constexpr const char* kSource = ReaderText::kTemplateNodeSource;

[[noreturn]] void Fail(const char* condition, const char* function, const char* format,
                       const StringRef& argument = StringRef()) {
  ThrowTemplateError(condition, __LINE__, kSource, function, format, argument);
}

bool IsString(const WorkerVar& v) { return v.GetKind() == WorkerVar::kString; }
bool IsUndefined(const WorkerVar& v) { return v.GetKind() == WorkerVar::kNone; }

// The scheme type of an image URL; a drive letter ("C:") is no scheme.
URI::SchemeType SchemeTypeOf(const std::string& url) {
  try {
    return URI(StringRef(url), URI::e_drive_letter_not_scheme).GetSchemeType();
  } catch (const Common::Exception&) {
    return URI::e_unknown_scheme;  // a scheme that is no UTF-8 names no allowed source
  }
}

}  // namespace

SimpleTemplateNode::SimpleTemplateNode(iContentNodeBase* container, const StringRef& tag, const StyleHandle& style)
    : SimpleTemplateNode(container, TemplateTag{0, tag.ToStdString(), nullptr}, style) {}

SimpleTemplateNode::SimpleTemplateNode(iContentNodeBase* container, const TemplateTag& tag, const StyleHandle& style)
    : iContentNode(container), m_tag_value(tag.value), m_tag(tag.name), m_tag_data(tag.data) {
  m_style.Assign(style);
}

std::string SimpleTemplateNode::JoinedTagText() const {
  return m_tag_data ? JoinNames(m_tag_data->Texts()) : std::string();
}

SimpleTemplateNode::~SimpleTemplateNode() = default;

SimpleTemplateNode* AddTemplateNode(iContentNode& node, const TemplateTag& tag, const StyleHandle& style, Int32 mode,
                                    const void* reference) {
  return node.AddChild<SimpleTemplateNode>(mode, reference, tag, style);
}

SimpleTemplateNode* AddTemplateNode(iContentNode& node, const StringRef& tag, const StyleHandle& style, Int32 mode,
                                    const void* reference) {
  return node.AddChild<SimpleTemplateNode>(mode, reference, tag, style);
}

const iTextStyle* SimpleTemplateNode::NodeTextStyle() const {
  const StyleHandle style = m_style.Handle();
  return style.IsEmpty() ? nullptr : style.manager->GetTextStyle(style.index);
}

iContentElement* SimpleTemplateNode::CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                              const void* reference) const {
  SimpleTemplateNode* copy =
      AddTemplateNode(*target, TemplateTag{m_tag_value, m_tag, m_tag_data}, m_style.Handle(), mode, reference);
  if (copy == nullptr) return nullptr;
  copy->m_source = this;
  copy->m_value = m_value;
  copy->m_copy_flags = m_copy_flags;
  CopyNodeProperties(this, copy, copy_flags);
  copy->SetFlags(m_copy_flags);
  return copy;
}

namespace {

// Whether a template node lays out as nothing at all: it is hidden, or
// every child of it is.
bool StandsForNothing(const iContentElement& node, iPaginationContext* context) {
  if (node.IsSuppressed(context)) return true;
  const auto* content = dynamic_cast<const iContentNode*>(&node);
  if (content == nullptr) return false;
  for (const iContentElement* c = content->ConstFirstChild(); c != nullptr; c = c->NextElement())
    if (!c->IsSuppressed(context)) return false;
  return true;
}

}  // namespace

iMutableElement* SimpleTemplateNode::CreateMutable(iMutableElement* previous, iPaginationContext* context) const {
  if (context == nullptr) return CreateNullMutable(previous, context);
  if (StandsForNothing(*this, context)) {
    // Inside a line an empty element would end the line, so a node that
    // lays out as nothing (hidden once markup went in after it, or filled
    // with an empty text) hands its place to what follows it; runs of such
    // nodes are passed over in one step.
    const iContentElement* after = NextElement();
    const auto* parent = dynamic_cast<const iContentElement*>(Parent());
    const bool in_line = parent != nullptr && IsOfKind(parent->TypeMask(), TypeMask::kParagraphKind);
    while (in_line && after != nullptr && after->TypeMask() == TypeMask::kTemplateNode &&
           StandsForNothing(*after, context))
      after = after->NextElement();
    if (in_line && after != nullptr) return after->CreateMutable(previous, context);
    iMutableElement* made = CreateNullMutable(previous, context);
    if (made == nullptr) {
      LaidOutRequest request;
      request.kind = kPoolNullElement;
      request.previous = previous;
      request.source = this;
      made = context->CreateLaidOut(request);
    }
    // In a line nothing shown follows: the line's content ends here.
    if (made != nullptr) made->SetSibling(in_line ? nullptr : Sibling());
    return made;
  }
  // Laid out as its children from the first shown one (a placeholder the
  // fill hid is passed over): their chain goes on with what follows the
  // node, so that neither a box filled in after the placeholder nor the
  // content after the node is dropped.
  const iContentElement* first = ConstFirstChild();
  while (first->IsSuppressed(context)) first = first->NextElement();
  iMutableElement* made = LayOutChildChain(*first, Sibling(), previous, context);
  // A laid-out image holds the tag's texts, as the images the node makes do.
  if (made != nullptr && m_tag_data && made->TypeMask() == TypeMask::kMutableImage)
    static_cast<MutableImage*>(made)->SetTemplateText(JoinedTagText());
  // So does a text run, which names them before its glyphs.
  if (made != nullptr && m_tag_data && made->TypeMask() == TypeMask::kMutableTextRun)
    static_cast<MutableTextRun*>(made)->SetTemplateText(JoinedTagText());
  return made;
}

void SimpleTemplateNode::Serialize(iTreeSerializer& serializer, UInt32 flags) const {
  if (!m_tag.empty()) serializer.PutText("Tag", Tag());
  SerializeNode(serializer, flags);
  SerializeTrackedChanges(serializer, flags);
}

Int32 SimpleTemplateNode::EnclosingCell(const FillContext& context) const {
  for (UInt32 i = context.path.Size(); i-- > 0;) {
    iContentElement* e = context.path.At(i);
    if (e != nullptr && IsOfKind(e->TypeMask(), TypeMask::kTableCell)) return static_cast<Int32>(i);
  }
  return -1;
}

namespace {

iTemplateTableDirectives& TablesOf(FillContext& context) {
  static TableTemplateDirectives elements;
  return context.tables != nullptr ? *context.tables : elements;
}

}  // namespace

void SimpleTemplateNode::Fill(const WorkerVar& value, FillContext& context) {
  if (value.GetKind() != WorkerVar::kDict) {
    FillFromDirective(value, context);
    return;
  }
  if (value.HasKey("table_cells")) {
    const WorkerVar rows = value.GetDictItem("table_cells");
    if (rows.GetKind() != WorkerVar::kArray) Fail("rows_data.is_array()", "Fill", ReaderText::kTableCellsInput);
    const Int32 at = EnclosingCell(context);
    if (at < 0) Fail("parent_cell", "Fill", ReaderText::kTableCellsOutside);
    TablesOf(context).FillCells(*this, *context.path.At(static_cast<UInt32>(at)), rows, context);
    return;
  }
  if (value.HasKey("insert_rows")) {
    const Int32 at = EnclosingCell(context);
    const WorkerVar rows = value.GetDictItem("insert_rows");
    if (rows.GetKind() != WorkerVar::kArray) Fail("rows_data.is_array()", "Fill", ReaderText::kInsertRowsInput);
    if (at < 0) Fail("parent_cell", "Fill", ReaderText::kInsertRowsOutside);
    iTemplateTableDirectives& tables = TablesOf(context);
    iContentElement& cell = *context.path.At(static_cast<UInt32>(at));
    if (tables.CellColumn(cell) != 0) Fail("parent_cell->GetX() == 0", "Fill", ReaderText::kInsertRowsColumn);
    if (tables.RowHasInsertedRows(cell))
      Fail("!template_row->CheckFlag(eTemplateInserted)", "Fill", ReaderText::kInsertRowsOnce);
    // The element after the template row (the entry before the cell) is
    // noted before the insertion, which replaces the row and everything in
    // it, this node among them.
    ElementPath row_path;
    for (Int32 i = 0; i < at; ++i) row_path.Push(context.path.At(static_cast<UInt32>(i)));
    if (row_path.Empty()) row_path.Push(&cell);
    ElementIterator after(row_path, 0);
    after.NextSiblingOrPop();
    const iContentElement* noted = after.Current();
    // The walk goes on from the row's parent, which stays.
    ElementPath above_path;
    std::vector<iContentElement*> above;
    for (Int32 i = 0; i + 1 < at; ++i) {
      above_path.Push(context.path.At(static_cast<UInt32>(i)));
      above.push_back(above_path.Back());
    }
    tables.InsertRows(*this, cell, rows, context);
    // Nothing of this node is used from here on. The path steps through
    // the new rows in document order until it reaches the noted element;
    // with nothing after the row the walk is over.
    context.path.Clear();
    // A path with a missing entry, or one that no longer leads from node
    // to child, has no walk to go on with.
    if (noted == nullptr || above.empty() || above.front() == nullptr || !above_path.IsChain()) return;
    ElementPathIterator walk(std::move(above));
    const iContentElement* root = walk.Path().front();
    while (walk.Next(noted, root)) {
    }
    if (!walk.StepOnto(noted)) return;
    ElementPath reached;
    for (iContentElement* e : walk.Path()) reached.Push(e);
    context.path.Swap(reached);
    return;
  }
  Int32 kind = 0;
  WorkerVar text;
  if (value.HasKey("markdown")) {
    text = value.GetDictItem("markdown");
    if (!(IsString(text) || IsUndefined(text)))
      Fail("val.is_string() || val.is_undefined()", "GetMarkupInput", ReaderText::kMarkdownValue, Tag());
    kind = Template::kMarkupMarkdown;
  } else if (value.HasKey("html")) {
    text = value.GetDictItem("html");
    if (!(IsString(text) || IsUndefined(text)))
      Fail("val.is_string() || val.is_undefined()", "GetMarkupInput", ReaderText::kHtmlValue, Tag());
    kind = Template::kMarkupHtml;
  } else {
    FillFromDirective(value, context);
    return;
  }
  SetFlags(ElementFlags::kHidden);
  const std::string markup = text.GetString();
  if (!markup.empty()) InsertMarkupAfter(StringRef(markup), kind, context);
}

void SimpleTemplateNode::InsertMarkupAfter(const StringRef& text, Int32 kind, FillContext& context) {
  ElementPath path = context.path;
  // The node's paragraph: the entry above the node when the walk stands on
  // it, else the walk's last entry.
  iContentElement* holder = path.Back();
  if (!path.Empty() && path.Back() == static_cast<iContentElement*>(this)) {
    holder = path.ParentOfLast();
    path.Pop();
  }
  auto* paragraph = holder != nullptr && IsOfKind(holder->TypeMask(), TypeMask::kParagraph)
                        ? dynamic_cast<SimpleParagraph*>(holder)
                        : nullptr;
  if (paragraph == nullptr)
    throw LayoutAssertException("(paragraph)", __LINE__, kSource, "Fill", "the node's parent is a paragraph");
  iContentElement* first = FirstChild();
  if (first == nullptr || !IsOfKind(first->TypeMask(), TypeMask::kTextRun))
    throw LayoutAssertException("(first_child)", __LINE__, kSource, "Fill", "the node holds a placeholder run");
  iContentElement* run = first->CopyInto(paragraph, CopyFlags::kNoText, kInsertAfter,
                                         static_cast<const iContentElement*>(this));
  if (run == nullptr) throw std::bad_alloc();
  run->SetFlags(ElementFlags::kReaderMark);
  path.Push(run);
  Template::InsertMarkup(text, kind, context.root_style, path, context.options);
  if (auto* inserted = dynamic_cast<iTextRun*>(run); inserted != nullptr && inserted->Text().empty())
    paragraph->RemoveChild(run);
}

void SimpleTemplateNode::FillFromDirective(const WorkerVar& value, FillContext& context) {
  if (value.GetKind() != WorkerVar::kDict) {
    ProcessText(value);
    return;
  }
  if (value.HasKey("image_url") || value.HasKey("qr_code") || value.HasKey("_zel_image_buffer")) {
    ProcessImage(value, context);
    return;
  }
  if (value.HasKey("text")) {
    ProcessText(value.GetDictItem("text"));
    return;
  }
  if (value.HasKey("text_lines")) {
    const WorkerVar lines = value.GetDictItem("text_lines");
    if (lines.GetKind() != WorkerVar::kArray) Fail("var_dict.is_array()", "FillFromDirective", ReaderText::kTextLinesArray);
    std::string joined;
    for (UInt32 i = 0; i < lines.GetArraySize(); ++i) {
      if (i != 0) joined += '\n';
      const WorkerVar& item = lines.GetArrayItem(i);
      if (IsString(item)) joined += item.GetString();
    }
    ProcessText(WorkerVar::FromStdString(joined));
    return;
  }
  ProcessText(value);
}

void SimpleTemplateNode::ProcessText(const WorkerVar& value) {
  if (!(IsString(value) || IsUndefined(value) || value.GetKind() == WorkerVar::kNull))
    Fail("val.is_string() || val.is_undefined() || val.is_null()", "ProcessText", ReaderText::kTextValue, Tag());
  const std::string text = IsString(value) ? value.GetString() : std::string();
  if (text.empty()) {
    SetFlags(ElementFlags::kHidden);
    return;
  }
  if (auto* run = dynamic_cast<iTextRun*>(FirstChild())) {
    run->SetText(StringRef(text));
    return;
  }
  if (AddTextRun(*this, StringRef(text), m_style.Handle(), kInsertAtPosition, PositionRef(-1)) == nullptr)
    throw std::bad_alloc();
}

double SimpleTemplateNode::ReadImageWidthHeight(const WorkerVar& dict, const char* key, FillContext& context) {
  const WorkerVar v = dict.GetDictItem(key);
  double points = 0;
  if (v.GetKind() == WorkerVar::kInt || v.GetKind() == WorkerVar::kDouble) {
    points = v.GetNumber();
  } else if (IsString(v)) {
    points = ReadCSSLength(StringRef(v.GetString()), NodeTextStyle(), context.root_style, StringRef("pt"));
  } else if (std::string(key) != "size" && dict.HasKey("size")) {
    return ReadImageWidthHeight(dict, "size", context);
  } else {
    Fail("false", "ReadImageWidthHeight", ReaderText::kImageSizeType, StringRef(key));
  }
  // A box needs a finite size above 0 that fits layout units.
  if (!std::isfinite(points) || !(points > 0))
    Fail("size > 0", "ReadImageWidthHeight", ReaderText::kImageSizeValue, StringRef(key));
  return points > kMaxCssPoints ? kMaxCssPoints : points;
}

void SimpleTemplateNode::ProcessImage(const WorkerVar& dict, FillContext& context) {
  if (!((dict.HasKey("width") && dict.HasKey("height")) || dict.HasKey("size"))) {
    const std::string message = StringPrintf(ReaderText::kImageNeedsSize, dict.HasKey("qr_code") ? "qr_code" : "image_url",
                                             "width", "height", "size");
    throw TemplateException("(dict.HasKey(TemplateDict::Keyword::k_width) && dict.HasKey(TemplateDict::Keyword::k_height)) || "
                            "dict.HasKey(TemplateDict::Keyword::k_size)",
                            __LINE__, kSource, "ProcessImage", message.c_str(), Common::Exception::Code(0));
  }
  const double width = ReadImageWidthHeight(dict, "width", context);
  const double height = ReadImageWidthHeight(dict, "height", context);
  if (iContentElement* placeholder = FirstChild()) placeholder->SetFlags(ElementFlags::kHidden);
  SimpleBox* box = AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  if (box == nullptr) throw std::bad_alloc();
  box->SetFlags(ElementFlags::kReaderMark);
  box->SetWidth(width);
  box->SetHeight(height);
  SimpleImage* image = AddImage(*box, kInsertAtPosition, PositionRef(-1));
  if (image == nullptr) throw std::bad_alloc();
  image->SetFlags(ElementFlags::kReaderMark);
  image->SetWidth(box->GetWidth());
  image->SetHeight(box->GetHeight());
  if (m_tag_data) image->SetCachedText(StringRef(JoinedTagText()));
  if (dict.HasKey("qr_code")) {
    ProcessQrCode(dict.GetDictItem("qr_code"), dict, *box, *image);
    return;
  }
  if (!dict.HasKey("image_url")) {
    const WorkerVar buffer = dict.GetDictItem("_zel_image_buffer");
    if (buffer.GetKind() == WorkerVar::kArrayBuffer) {
      // A copy: the value may go before the image is drawn.
      auto bytes = std::make_shared<const std::string>(static_cast<const char*>(buffer.GetArrayBufferData()),
                                                       buffer.GetArrayBufferSize());
      image->SetDataRecord(reinterpret_cast<const Byte*>(bytes->data()), static_cast<UInt32>(bytes->size()));
      m_image_bytes.push_back(std::move(bytes));
    }
    return;
  }
  ProcessImageUrl(dict.GetDictItem("image_url"), *image, context);
}

void SimpleTemplateNode::ProcessImageUrl(const WorkerVar& value, SimpleImage& image, FillContext& context) {
  if (!IsString(value)) Fail("image_url.is_string()", "ProcessImageUrl", ReaderText::kImageUrlString);
  const std::string url = value.GetString();
  const URI::SchemeType scheme = SchemeTypeOf(url);
  // Template values come from outside: data URIs always, web images only
  // when the caller allows them, never a local path or file URI.
  const bool remote_ok = context.options != nullptr && context.options->allow_remote_images &&
                         (scheme == URI::e_http || scheme == URI::e_https);
  if (scheme != URI::e_data && !remote_ok)
    Fail("allowed image source", "ProcessImageUrl", ReaderText::kImageUrlRefused, StringRef(url));
  image.SetName(StringRef(url));
  image.SetDataProvider(URIDataProvider::Global().get());
}

Int32 SimpleTemplateNode::ReadEccLevel(const WorkerVar& value) {
  switch (value.GetKind()) {
    case WorkerVar::kNone: return 2;
    case WorkerVar::kString: {
      const std::string s = value.GetString();
      if (s == "L") return 0;
      if (s == "M") return 1;
      if (s == "Q") return 2;
      if (s == "H") return 3;
      break;
    }
    case WorkerVar::kInt: case WorkerVar::kDouble: {
      const double d = value.GetNumber();
      if (std::isfinite(d)) {
        const double rounded = std::nearbyint(d);
        if (rounded >= 0 && rounded <= 3) return static_cast<Int32>(rounded);
      }
      break;
    }
    default: break;
  }
  Fail("false", "ReadEccLevel", ReaderText::kEccLevel, StringRef("error_correction_level"));
}

void SimpleTemplateNode::ProcessQrCode(const WorkerVar& value, const WorkerVar& dict, SimpleBox& box,
                                       SimpleImage& image) {
  if (!IsString(value)) Fail("qr_code_data.is_string()", "ProcessQrCode", ReaderText::kQrString);
  const std::string data = value.GetString();
  if (data.empty()) Fail("!qr_code_data.AsStringRef().empty()", "ProcessQrCode", ReaderText::kQrEmpty);
  if (box.GetWidth() != box.GetHeight()) {
    iTransformation& t = box.GetOrCreateTransformation();
    t.Scale(1.0, box.GetHeight() / box.GetWidth());
    t.SetAffectsResultBox(true);
  }
  const Int32 level = ReadEccLevel(dict.GetDictItem("error_correction_level"));
  image.SetProperty(Key::QRCodeData, PropertyValue::Text(StringRef(data)), 0);
  const double level_value = level;
  image.SetProperty(Key::ECCLevel, PropertyValue::Number(level_value), 0);
  // The symbol is made now, so that a text too long for its level fails
  // the fill rather than the layout.
  try {
    (void)image.QRModuleCount();
  } catch (const Common::Exception&) {
    Fail("qrcodegen data fits", "ProcessQrCode", ReaderText::kQrTooLong);
  }
}

}  // namespace Layout
}  // namespace zel
