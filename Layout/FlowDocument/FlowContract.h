// The contract of the flow engine: the interfaces through which the flow
// document model, its styles, pagination, content output and the readers
// meet.
//
// Everything here is abstract or a plain value: property keys and values,
// element interfaces with their type masks and flags, the engine's
// exceptions, the document's resource provider and change listener, the
// style, border and content-handler interfaces, the pools of laid-out
// elements and the narrow face of a pagination run that the model sees.
// Virtual operations are declared in their binding slot order; a class
// that implements an interface keeps it.
//
// Units: lengths are signed 32-bit integers in 1/40 pt, colours 32-bit
// ARGB words (alpha 0 means none), y grows downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/MemoryPoisoning.h"
#include "Common/Exception.h"
#include "Common/StringRef.h"

namespace zel {

class BasicAllocator;
namespace FontSupport {
class CodepointRangeSet;
class FontRequest;
}

namespace Common {
class KeyValueSerializerBase;
}

namespace Layout {

class iTreeSerializer;

// ---------------------------------------------------------------------------
// Property keys and values

// A key of the one program-wide enumeration; its name is PropertyKeyName
// (Common/FlowPropertyKeys.h). Keys 2, 181 and those above 199 have none.
using PropertyKey = UInt16;

namespace Key {
inline constexpr PropertyKey Invalid = 0;
inline constexpr PropertyKey Type = 1;
inline constexpr PropertyKey Style = 3;
inline constexpr PropertyKey Text = 4;
inline constexpr PropertyKey Children = 5;
inline constexpr PropertyKey HRef = 6;
inline constexpr PropertyKey Flags = 7;
inline constexpr PropertyKey Name = 8;
inline constexpr PropertyKey BaseName = 9;
inline constexpr PropertyKey Bases = 10;
inline constexpr PropertyKey Left = 11;
inline constexpr PropertyKey Up = 12;
inline constexpr PropertyKey Right = 13;
inline constexpr PropertyKey Down = 14;
inline constexpr PropertyKey DiagonalUp = 15;
inline constexpr PropertyKey DiagonalDown = 16;
inline constexpr PropertyKey Background = 17;
inline constexpr PropertyKey BackgroundGradient = 18;
inline constexpr PropertyKey BackgroundImage = 19;
inline constexpr PropertyKey Foreground = 20;
inline constexpr PropertyKey AllCaps = 21;
inline constexpr PropertyKey Bold = 22;
inline constexpr PropertyKey Color = 23;
inline constexpr PropertyKey ContextualAlternatives = 24;
inline constexpr PropertyKey ContextualLigatures = 25;
inline constexpr PropertyKey DiscretionaryLigatures = 26;
inline constexpr PropertyKey DoubleStrikethrough = 27;
inline constexpr PropertyKey FontFamily = 28;
inline constexpr PropertyKey FlowDirection = 29;
inline constexpr PropertyKey HistoricalLigatures = 30;
inline constexpr PropertyKey Italic = 31;
inline constexpr PropertyKey Locale = 32;
inline constexpr PropertyKey RightToLeft = 33;
inline constexpr PropertyKey FontSize = 34;
inline constexpr PropertyKey Size = 35;
inline constexpr PropertyKey Width = 36;
inline constexpr PropertyKey Height = 37;
inline constexpr PropertyKey PercentageWidth = 38;
inline constexpr PropertyKey Rotation = 39;
inline constexpr PropertyKey InnerPadding = 40;
inline constexpr PropertyKey SmallCaps = 41;
inline constexpr PropertyKey SpacingAdjustment = 42;
inline constexpr PropertyKey StandardLigatures = 43;
inline constexpr PropertyKey Strikethrough = 44;
inline constexpr PropertyKey StrokeColor = 45;
inline constexpr PropertyKey StrokeWidth = 46;
inline constexpr PropertyKey Subscript = 47;
inline constexpr PropertyKey Superscript = 48;
inline constexpr PropertyKey TextBackgroundColor = 49;
inline constexpr PropertyKey TextBorder = 50;
inline constexpr PropertyKey TextClass = 51;
inline constexpr PropertyKey UnderlineColor = 52;
inline constexpr PropertyKey UnderlineStyle = 53;
inline constexpr PropertyKey UsePreciseAscender = 54;
inline constexpr PropertyKey UsePreciseDescender = 55;
inline constexpr PropertyKey VerticalPositionAdjustment = 56;
inline constexpr PropertyKey XScaling = 57;
inline constexpr PropertyKey Kerning = 58;
inline constexpr PropertyKey StartIndent = 59;
inline constexpr PropertyKey EndIndent = 60;
inline constexpr PropertyKey TextIndent = 61;
inline constexpr PropertyKey TextIndentChar = 62;
inline constexpr PropertyKey SpaceBefore = 63;
inline constexpr PropertyKey SpaceBeforeAuto = 64;
inline constexpr PropertyKey SpaceBeforePercent = 65;
inline constexpr PropertyKey SpaceBeforeLines = 66;
inline constexpr PropertyKey SpaceAfter = 67;
inline constexpr PropertyKey SpaceAfterAuto = 68;
inline constexpr PropertyKey SpaceAfterPercent = 69;
inline constexpr PropertyKey SpaceAfterLines = 70;
inline constexpr PropertyKey OutlineLevel = 71;
inline constexpr PropertyKey LineBreakingRule = 72;
inline constexpr PropertyKey Justification = 73;
inline constexpr PropertyKey HorizontalJustification = 74;
inline constexpr PropertyKey VerticalJustification = 75;
inline constexpr PropertyKey HorizontalScalability = 76;
inline constexpr PropertyKey VerticalScalability = 77;
inline constexpr PropertyKey HorizontalGravity = 78;
inline constexpr PropertyKey VerticalGravity = 79;
inline constexpr PropertyKey Transformation = 80;
inline constexpr PropertyKey Borders = 81;
inline constexpr PropertyKey InsideHorizontalBorder = 82;
inline constexpr PropertyKey InsideVerticalBorder = 83;
inline constexpr PropertyKey CellSpacing = 84;
inline constexpr PropertyKey DefaultTabStop = 85;
inline constexpr PropertyKey SpacesPerTab = 86;
inline constexpr PropertyKey StackingDirection = 87;
inline constexpr PropertyKey LineHeightMultiple = 88;
inline constexpr PropertyKey LineHeightExactly = 89;
inline constexpr PropertyKey LineHeightAtLeast = 90;
inline constexpr PropertyKey LineHeightMode = 91;
inline constexpr PropertyKey TabStops = 92;
inline constexpr PropertyKey ShouldSkipLineNumbering = 93;
inline constexpr PropertyKey DisplayRtl = 94;
inline constexpr PropertyKey KeepWithNext = 95;
inline constexpr PropertyKey KeepLinesTogether = 96;
inline constexpr PropertyKey OrphanLineLimit = 97;
inline constexpr PropertyKey WidowLineLimit = 98;
inline constexpr PropertyKey AdjustRightIndent = 99;
inline constexpr PropertyKey PageBreakBefore = 100;
inline constexpr PropertyKey PageBreakType = 101;
inline constexpr PropertyKey Thickness = 102;
inline constexpr PropertyKey Offset = 103;
inline constexpr PropertyKey GradientColor = 104;
inline constexpr PropertyKey IsFloatingObstruction = 105;
inline constexpr PropertyKey RelativeArcSize = 106;
inline constexpr PropertyKey Clipping = 107;
inline constexpr PropertyKey FillString = 108;
inline constexpr PropertyKey Position = 109;
inline constexpr PropertyKey Alignment = 110;
inline constexpr PropertyKey IsListIndentTab = 111;
inline constexpr PropertyKey FlipHorizontal = 112;
inline constexpr PropertyKey FlipVertical = 113;
inline constexpr PropertyKey Crop = 114;
inline constexpr PropertyKey SourcePackage = 115;
inline constexpr PropertyKey DataPointer = 116;
inline constexpr PropertyKey DataSize = 117;
inline constexpr PropertyKey QRCodeData = 118;
inline constexpr PropertyKey ECCLevel = 119;
inline constexpr PropertyKey SignalType = 120;
inline constexpr PropertyKey StructProps = 121;
inline constexpr PropertyKey Id = 122;
inline constexpr PropertyKey Alias = 123;
inline constexpr PropertyKey ListInfo = 124;
inline constexpr PropertyKey ListId = 125;
inline constexpr PropertyKey IndentationLevel = 126;
inline constexpr PropertyKey Number = 127;
inline constexpr PropertyKey Levels = 128;
inline constexpr PropertyKey Ordered = 129;
inline constexpr PropertyKey NumberFormat = 130;
inline constexpr PropertyKey NumberingStart = 131;
inline constexpr PropertyKey RestartLevel = 132;
inline constexpr PropertyKey RestartNumberingOverride = 133;
inline constexpr PropertyKey Format = 134;
inline constexpr PropertyKey Image = 135;
inline constexpr PropertyKey ParagraphStyle = 136;
inline constexpr PropertyKey LegalNumFormat = 137;
inline constexpr PropertyKey Separator = 138;
inline constexpr PropertyKey LegacySpacing = 139;
inline constexpr PropertyKey Space = 140;
inline constexpr PropertyKey Indent = 141;
inline constexpr PropertyKey NumRows = 142;
inline constexpr PropertyKey NumColumns = 143;
inline constexpr PropertyKey PreferredWidth = 144;
inline constexpr PropertyKey ColumnWidths = 145;
inline constexpr PropertyKey RowHeights = 146;
inline constexpr PropertyKey RowFlags = 147;
inline constexpr PropertyKey IsSpacer = 148;
inline constexpr PropertyKey NoWrap = 149;
inline constexpr PropertyKey TextDirection = 150;
inline constexpr PropertyKey BorderHidden = 151;
inline constexpr PropertyKey BorderArea = 152;
inline constexpr PropertyKey BorderRule = 153;
inline constexpr PropertyKey HorizontalSpan = 154;
inline constexpr PropertyKey VerticalSpan = 155;
inline constexpr PropertyKey Row = 156;
inline constexpr PropertyKey Column = 157;
inline constexpr PropertyKey Columns = 158;
inline constexpr PropertyKey HorizontalDirection = 159;
inline constexpr PropertyKey VerticalDirection = 160;
inline constexpr PropertyKey HorizontalPlacement = 161;
inline constexpr PropertyKey VerticalPlacement = 162;
inline constexpr PropertyKey ColumnSpacing = 163;
inline constexpr PropertyKey AdvancedParagraphBreakingEnabled = 164;
inline constexpr PropertyKey TrackedInsertion = 165;
inline constexpr PropertyKey TrackedDeletion = 166;
inline constexpr PropertyKey TrackedStyleChange = 167;
inline constexpr PropertyKey Author = 168;
inline constexpr PropertyKey Date = 169;
inline constexpr PropertyKey EmbeddedRotation = 170;
inline constexpr PropertyKey LineNumbering = 171;
inline constexpr PropertyKey LineNumberingMode = 172;
inline constexpr PropertyKey FootnoteProperties = 173;
inline constexpr PropertyKey EndnoteProperties = 174;
inline constexpr PropertyKey HeaderFirstPage = 175;
inline constexpr PropertyKey HeaderOddPage = 176;
inline constexpr PropertyKey HeaderEvenPage = 177;
inline constexpr PropertyKey FooterFirstPage = 178;
inline constexpr PropertyKey FooterOddPage = 179;
inline constexpr PropertyKey FooterEvenPage = 180;
inline constexpr PropertyKey NotePosition = 182;
inline constexpr PropertyKey ExcelLineAngle = 183;
inline constexpr PropertyKey Comment = 184;
inline constexpr PropertyKey SectionDescription = 185;
inline constexpr PropertyKey Margin = 186;
inline constexpr PropertyKey HeaderMargin = 187;
inline constexpr PropertyKey FooterMargin = 188;
inline constexpr PropertyKey PageWidth = 189;
inline constexpr PropertyKey PageHeight = 190;
inline constexpr PropertyKey FirstPageNumber = 191;
inline constexpr PropertyKey ChapterStyle = 192;
inline constexpr PropertyKey GridCharSpace = 193;
inline constexpr PropertyKey SuppressAutoHyphens = 194;
inline constexpr PropertyKey DataRange = 195;
inline constexpr PropertyKey DataDomainRange = 196;
inline constexpr PropertyKey CategoryRange = 197;
inline constexpr PropertyKey NameRange = 198;
inline constexpr PropertyKey PreAndPostSerialized = 199;
}  // namespace Key

// One value handed to SetProperty: the payload, its byte length and a tag.
// A reader of the wrong tag gets false, 0 or the empty text, never a failure.
struct PropertyValue {
  enum Tag : UInt8 {
    kNone = 0,    // no value: styles clear the property
    kBool = 1,    // payload: one byte, non-zero is true
    kNumber = 2,  // payload: a double; integer properties truncate it
    kText = 3,    // payload: UTF-8 bytes, length = byte count
    kBytes = 4,   // payload: opaque bytes
    kObject = 5,  // the payload pointer itself: an object the receiver does not own
  };

  const void* data = nullptr;
  UInt32 length = 0;
  UInt8 tag = kNone;

  static PropertyValue None() noexcept { return PropertyValue{}; }
  // The value must outlive the record (it points at it).
  static PropertyValue Bool(const UInt8& byte) noexcept { return PropertyValue{&byte, 1, kBool}; }
  static PropertyValue Number(const double& number) noexcept {
    return PropertyValue{&number, sizeof(double), kNumber};
  }
  static PropertyValue Text(const StringRef& text) noexcept {
    return PropertyValue{text.Data(), text.size(), kText};
  }
  static PropertyValue Bytes(const void* bytes, UInt32 count) noexcept {
    return PropertyValue{bytes, count, kBytes};
  }
  static PropertyValue Object(const void* object) noexcept { return PropertyValue{object, 0, kObject}; }

  bool AsBool() const noexcept;
  // The number, or 0.0 for another tag.
  double AsDouble() const noexcept;
  // Truncated toward zero and clamped to the 32-bit range (NaN gives 0).
  Int32 AsInt32() const noexcept;
  // Truncated toward zero to 64 bits, low 32 bits kept: colour numbers up
  // to 0xFFFFFFFF arrive intact.
  UInt32 AsUInt32Bits() const noexcept;
  StringRef AsText() const noexcept;
  const void* AsObject() const noexcept { return tag == kObject ? data : nullptr; }
};

// A holder of one value with its payload, for callers that build values on
// the fly (readers, tests).
class OwnedPropertyValue {
 public:
  explicit OwnedPropertyValue(bool b) noexcept : m_byte(b ? 1 : 0) { m_value = PropertyValue::Bool(m_byte); }
  explicit OwnedPropertyValue(double d) noexcept : m_number(d) { m_value = PropertyValue::Number(m_number); }
  explicit OwnedPropertyValue(const StringRef& text) noexcept : m_value(PropertyValue::Text(text)) {}
  OwnedPropertyValue(const OwnedPropertyValue&) = delete;
  OwnedPropertyValue& operator=(const OwnedPropertyValue&) = delete;
  operator const PropertyValue&() const noexcept { return m_value; }

 private:
  UInt8 m_byte = 0;
  double m_number = 0;
  PropertyValue m_value;
};

// The keyed property face of every element, style, border, inset, tab stop
// and list style. It owns nothing and is never deleted through this face.
class iSettableProperties {
 public:
  // True when the key was handled; `index` is the position inside a
  // list-valued property (0 for plain ones).
  virtual bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index);
  // The nested set that takes the properties of a structured key, or null.
  // List-valued keys empty their list for index 0 and append one entry per
  // call.
  virtual iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index);
  // Called after the last property of a nested set.
  virtual bool EndProperties();

 protected:
  iSettableProperties() noexcept = default;
  iSettableProperties(const iSettableProperties&) noexcept = default;
  iSettableProperties& operator=(const iSettableProperties&) noexcept = default;
  ~iSettableProperties() = default;
};

// ---------------------------------------------------------------------------
// Flags, modes and masks

// The 16-bit flags word of a source element.
namespace ElementFlags {
inline constexpr UInt16 kSkipped = 0x2;       // not laid out
inline constexpr UInt16 kChanged = 0x20;      // changed since layout last looked
inline constexpr UInt16 kNotOwned = 0x40;     // removing unlinks, never destroys
inline constexpr UInt16 kHidden = 0x400;      // not laid out (list numbering drops it too)
inline constexpr UInt16 kReaderMark = 0x800;  // added by a markup reader
inline constexpr UInt16 kReaderSplit = 0x1000;  // a paragraph split by a reader
// A change of a bit in this mask tells the owning node that its content changed.
inline constexpr UInt16 kReportMask = 0xF3DD;
}  // namespace ElementFlags

// Flags of Serialize.
namespace SerializeFlags {
inline constexpr UInt32 kDefaults = 0x1;        // every property, defaults and nulls too
inline constexpr UInt32 kNoBorders = 0x2;
inline constexpr UInt32 kNoChildren = 0x4;
inline constexpr UInt32 kReferencesById = 0x8;  // referenced elements by identifier
inline constexpr UInt32 kCompact = 0x10;
inline constexpr UInt32 kNoFlagsKey = 0x20;
inline constexpr UInt32 kNoTrackedChanges = 0x40;
}  // namespace SerializeFlags

// Flags of CopyInto.
namespace CopyFlags {
inline constexpr UInt32 kNoText = 0x1;
inline constexpr UInt32 kNoChildren = 0x2;
inline constexpr UInt32 kChildCopy = 0x4;  // added for the children of a copied node
inline constexpr UInt32 kShareStyles = 0x8;
inline constexpr UInt32 kOneLevel = 0x10;
}  // namespace CopyFlags

// Insertion position (mode, reference) of InsertChild and the factories:
// mode 0 a position (the reference read as a signed 32-bit number; -1
// appends, other negatives count from the end over visible children),
// mode 1 before the reference, mode 2 after it.
enum InsertMode : Int32 { kInsertAtPosition = 0, kInsertBefore = 1, kInsertAfter = 2 };

// Reference argument of mode 0 from a position.
inline const void* PositionRef(Int32 position) noexcept {
  return reinterpret_cast<const void*>(static_cast<std::intptr_t>(position));
}

// Element type masks. An element is of kind T when (mask & T) == T.
using TypeMaskBits = UInt64;
namespace TypeMask {
inline constexpr TypeMaskBits kElement = 0x1;
inline constexpr TypeMaskBits kContentElement = 0x3;
inline constexpr TypeMaskBits kContentNode = 0x7;
inline constexpr TypeMaskBits kMutable = 0x9;
inline constexpr TypeMaskBits kSimpleTextRun = 0x73;
inline constexpr TypeMaskBits kTextRun = 0x43;
inline constexpr TypeMaskBits kGroup = 0x97;
inline constexpr TypeMaskBits kMutableTextRun = 0x109;
inline constexpr TypeMaskBits kIndirectContentStream = 0x407;
inline constexpr TypeMaskBits kBox = 0x817;
inline constexpr TypeMaskBits kMutableBox = 0x1009;
inline constexpr TypeMaskBits kParagraphKind = 0x2007;
inline constexpr TypeMaskBits kParagraph = 0x2017;
inline constexpr TypeMaskBits kTableCell = 0x4817;
inline constexpr TypeMaskBits kTable = 0x8017;
inline constexpr TypeMaskBits kTableRow = 0x10017;
inline constexpr TypeMaskBits kMutableTableRow = 0x20009;
inline constexpr TypeMaskBits kImage = 0x40013;
inline constexpr TypeMaskBits kMutableSection = 0x80009;
inline constexpr TypeMaskBits kMutableParagraph = 0x100009;
inline constexpr TypeMaskBits kMutableSignal = 0x200009;
inline constexpr TypeMaskBits kSectionKind = 0x400007;
inline constexpr TypeMaskBits kSection = 0x400017;
inline constexpr TypeMaskBits kFixedContent = 0x800017;
inline constexpr TypeMaskBits kFloatingBox = 0x8000017;
inline constexpr TypeMaskBits kFloatingBoxKind = 0x8000007;
inline constexpr TypeMaskBits kNullElement = 0x10000000;
inline constexpr TypeMaskBits kMutableFloatingBox = 0x20000009;
inline constexpr TypeMaskBits kTemplateNode = 0x100000017ull;
inline constexpr TypeMaskBits kMutableIndirectContentStream = 0x200000009ull;
inline constexpr TypeMaskBits kMutableImage = 0x400000009ull;
inline constexpr TypeMaskBits kMutableTable = 0x800000009ull;
inline constexpr TypeMaskBits kMutableMetaNode = 0x1000000009ull;
inline constexpr TypeMaskBits kReference = 0x2000000007ull;
inline constexpr TypeMaskBits kSignal = 0x4000000003ull;
inline constexpr TypeMaskBits kFlexibleSpace = 0x200000000009ull;
inline constexpr TypeMaskBits kRangeMarker = 0x100000000000ull;
inline constexpr TypeMaskBits kMutableTableCellWithFloats = 0x2000000000009ull;
inline constexpr TypeMaskBits kMutableReference = 0x40000000000009ull;
}  // namespace TypeMask

inline constexpr bool IsOfKind(TypeMaskBits mask, TypeMaskBits kind) noexcept {
  return (mask & kind) == kind;
}

// One more than the highest set bit among bits 0 to 54; 0 when none is set.
Int32 KindCode(TypeMaskBits mask) noexcept;

// A direction: one byte that also indexes four-sided records (property keys
// 11 Left, 12 Up, 13 Right, 14 Down).
enum DirectionCode : UInt8 { kLeft = 0, kUp = 1, kRight = 2, kDown = 3 };

// A direction value with its axis: Left and Right lie on the horizontal axis,
// Up and Down on the vertical one. Any other byte is on neither axis.
class Direction {
 public:
  static constexpr DirectionCode kLeft = Layout::kLeft, kUp = Layout::kUp, kRight = Layout::kRight,
                                 kDown = Layout::kDown;
  static constexpr DirectionCode eLeftDir = kLeft, eUpDir = kUp, eRightDir = kRight, eDownDir = kDown;

  constexpr Direction(UInt8 value) noexcept : m_val(value) {}  // NOLINT: a byte names a direction
  constexpr UInt8 Value() const noexcept { return m_val; }

  // The horizontal value for Left and Right, the vertical one for Up and
  // Down; a byte that is no direction throws LayoutAssertException.
  template <class T>
  T SelectOnAxis(T horizontal, T vertical) const {
    if (m_val == eLeftDir || m_val == eRightDir) return horizontal;
    if (m_val != eUpDir && m_val != eDownDir) FailOffAxis();
    return vertical;
  }

 private:
  [[noreturn]] static void FailOffAxis();
  UInt8 m_val;
};

// ---------------------------------------------------------------------------
// Exceptions

class LayoutException : public Common::Exception {
 public:
  using Common::Exception::Exception;
  const char* GetTypeName() const noexcept override;
};

// A failed internal check: the condition in parentheses, line, file,
// function and the bare condition as the message.
class LayoutAssertException : public LayoutException {
 public:
  LayoutAssertException(const char* condition, Int32 line, const char* file, const char* function,
                        const char* message);
};

class TemplateException : public Common::Exception {
 public:
  using Common::Exception::Exception;
  const char* GetTypeName() const noexcept override;
};

class BadDocumentException : public Common::Exception {
 public:
  using Common::Exception::Exception;
  const char* GetTypeName() const noexcept override;
};

// Throws LayoutAssertException for a false condition; `file` is the source
// path under "Layout/FlowDocument" that messages name.
#define ZEL_LAYOUT_CHECK(cond, file, function)                                            \
  do {                                                                                    \
    if (!(cond))                                                                          \
      throw ::zel::Layout::LayoutAssertException("(" #cond ")", __LINE__, file, function, \
                                                 #cond);                                  \
  } while (false)

// ---------------------------------------------------------------------------
// Forward declarations of the classes the interfaces name

class iBorder;
class iBoxBorder;
class iCommentManager;
class iContentHandler;
class iContentNode;
class iContentNodeBase;
class iDrawableBox;
class iInheritableStyle;
class iListManager;
class iListStyle;
class iMutableElement;
class iPaginationContext;
class iParagraphStyle;
class iResourceProvider;
class iStyleManager;
class iTextStyle;
class iTrackChangesManager;
class ElementPath;
class PaginationDescription;
class PaddingX4;
struct FontUsageEntry;
struct Gradient;
struct Tab;
struct ImageRecord;

// The messages that CheckElement collects, in order.
class ValidationMessages {
 public:
  void Add(const StringRef& message) { m_messages.emplace_back(message.Data() ? message.Data() : "", message.size()); }
  UInt32 Count() const noexcept { return static_cast<UInt32>(m_messages.size()); }
  StringRef At(UInt32 i) const noexcept { return StringRef(m_messages[i].data(), static_cast<UInt32>(m_messages[i].size())); }
  // The messages joined by line feeds.
  std::string Joined() const;

 private:
  std::vector<std::string> m_messages;
};

// ---------------------------------------------------------------------------
// Element interfaces

// The read-only face shared by source elements and laid-out elements.
class iConstElement : public iSettableProperties {
 public:
  virtual ~iConstElement();
  // The next element (a laid-out element's sibling may still be a source
  // element not laid out yet).
  virtual const iConstElement* Sibling() const = 0;
  virtual TypeMaskBits TypeMask() const;
  // True when well formed; a failing element appends its message when a
  // list is given.
  virtual bool CheckElement(ValidationMessages* errors) const;
  virtual const iBoxBorder* BoxBorder() const;
  // The laid-out counterpart, linked after `previous`; a laid-out element
  // answers itself.
  virtual iMutableElement* CreateMutable(iMutableElement* previous, iPaginationContext* context) const = 0;
  // True when the element takes no part in layout.
  virtual bool IsSuppressed(iPaginationContext* context) const;
  virtual iMutableElement* TryMutable();
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const = 0;
  virtual void Dump(iTreeSerializer& serializer) const;
  // A readable tree: "Type" = name and the dump under "Children", into a
  // resource-sharing tree serializer over `output`.
  virtual void DumpTree(const StringRef& name, Common::KeyValueSerializerBase& output) const;
  virtual bool IsMutable() const;
  virtual iContentNode* AsNode();
  virtual const iContentNode* AsConstNode() const;
  virtual bool HasSpecialAnchor() const;
  virtual bool IsOutOfLine() const;
  virtual bool IsMarker() const;
  virtual bool ContainsFloat() const;
  virtual bool IsTextContent() const;
  virtual bool IsPageBreak() const;
  virtual bool IsColumnBreak() const;
  virtual const iTextStyle* TextStyle() const;

  // Key 1 Type with the kind code, then Serialize.
  void SerializeWithType(iTreeSerializer& serializer, UInt32 flags) const;
};

// A source-tree element: sibling and parent links, allocation offset and
// the flags word, in that order. Allocated from its document's allocator by
// the factory of its parent and given back through it.
class iContentElement : public iConstElement {
 public:
  ~iContentElement() override;

  const iConstElement* Sibling() const override { return m_next; }
  TypeMaskBits TypeMask() const override { return TypeMask::kContentElement; }
  bool IsSuppressed(iPaginationContext* context) const override;
  // Handles 7 Flags and 165 to 167; other keys answer false.
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override;
  // 165, 166, 167: a tracked-change reader bound to this element.
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override;

  virtual iContentElement* Next() { return m_next; }
  // True when the element's tracked-change record hides it in the
  // context's change display mode.
  virtual bool IsHiddenByChange(iPaginationContext* context) const;
  // Links `element` right after this one; nothing for null.
  virtual iContentElement* InsertAfter(iContentElement* element);
  virtual void SetNext(iContentElement* element) { m_next = element; }
  virtual void SetParent(iContentNodeBase* node) { m_parent = node; }
  virtual iContentElement* CopyInto(iContentNode* target, UInt32 copy_flags, Int32 mode,
                                    const void* reference) const = 0;
  // OR and clear bits; answer the new word (nodes report changes, 0xF3DD).
  virtual UInt16 SetFlags(UInt16 bits);
  virtual UInt16 ClearFlags(UInt16 bits);
  // Leaving and re-entering the registries that keep elements in order.
  virtual void Unregister();
  virtual void Register();

  const iContentElement* NextElement() const { return m_next; }
  iContentNodeBase* Parent() const { return m_parent; }
  UInt16 Flags() const { return m_flags; }
  void SetFlagsWord(UInt16 flags) { m_flags = flags; }
  Int16 AllocationOffset() const { return m_allocation_offset; }
  void SetAllocationOffset(Int16 offset) { m_allocation_offset = offset; }
  // The start of the element's allocation (element part minus offset).
  void* AllocationStart() noexcept {
    return reinterpret_cast<Byte*>(this) - m_allocation_offset;
  }
  // The tracked-change manager reached through the parent node's owner;
  // null when detached.
  iTrackChangesManager* ChangeManager() const;
  iResourceProvider* OwnerDocument() const;

  // Flags key and the three change records (called last by Serialize).
  void SerializeTrackedChanges(iTreeSerializer& serializer, UInt32 flags) const;
  // CreateMutable's first step: a NullElement when suppressed, else null.
  iMutableElement* CreateNullMutable(iMutableElement* previous, iPaginationContext* context) const;

 protected:
  iContentElement() noexcept = default;
  explicit iContentElement(iContentNodeBase* parent) noexcept : m_parent(parent) {}

 private:
  iContentElement* m_next = nullptr;
  iContentNodeBase* m_parent = nullptr;
  Int16 m_allocation_offset = 0;
  UInt16 m_flags = 0;
};

// A style reference: the owning manager and an index; empty is (null, -1).
struct StyleHandle {
  iStyleManager* manager = nullptr;
  Int32 index = -1;

  bool IsEmpty() const noexcept { return manager == nullptr || index < 0; }
  bool operator==(const StyleHandle&) const noexcept = default;
};

// A source element with a text style (text runs, signals).
class iTextStyledElement : public iContentElement {
 public:
  ~iTextStyledElement() override;
  virtual StyleHandle& TextStyleLink() = 0;
  virtual const StyleHandle& TextStyleLink() const = 0;
  // Resolves the link through the manager.
  const iTextStyle* TextStyle() const override;
  // Key 3 as a nested "TStyle" object, then SerializeTrackedChanges.
  void SerializeTextStyle(iTreeSerializer& serializer, UInt32 flags) const;

 protected:
  using iContentElement::iContentElement;
};

// Called by pagination when the content that carries it is placed.
class iContentPlacementCallback {
 public:
  virtual ~iContentPlacementCallback();
  virtual void OnPlaced(iPaginationContext& context) = 0;
};

// ---------------------------------------------------------------------------
// The document as elements see it

// Told of elements destroyed, copied and unlinked, in registration order.
class iResourceChangeListener {
 public:
  virtual ~iResourceChangeListener();
  virtual void OnElementDestroyed(iContentElement* element) = 0;
  virtual void OnElementCopied(const iContentElement* source, iContentElement* copy) = 0;
  virtual void OnElementUnlinked(iContentElement* element) = 0;
};

// A shared record naming an element and its resource number.
struct SharedResource {
  iContentElement* element = nullptr;
  UInt32 number = 0;
};

// The owner of every content node: the flow document's face for elements,
// managers and pagination.
class iResourceProvider {
 public:
  virtual ~iResourceProvider();
  virtual void* GetDocument() = 0;
  virtual iStyleManager* GetStyleManager() = 0;
  // Counter from 1 (element ids) and from 0 (content stream indexes).
  virtual UInt32 NextIdFromOne() = 0;
  virtual UInt32 NextIdFromZero() = 0;
  // The element's shared record, registered on first request (null for the
  // root group); by number (null for 0 and unknown numbers); the number of
  // an element (-1 when unknown).
  virtual std::shared_ptr<SharedResource> GetSharedResource(iContentElement* element) = 0;
  virtual std::shared_ptr<SharedResource> GetResourceById(UInt32 number) = 0;
  virtual Int32 GetResourceId(const iContentElement* element) = 0;
  // The element allocator: every source element, border and run text.
  virtual BasicAllocator& GetAllocator() = 0;
  virtual void BumpChangeCounter() = 0;
  virtual UInt32 GetChangeCounter() const = 0;
  // The document's table counter: answers the count, then counts on; from 0.
  virtual UInt32 NextTableNumber() = 0;
  virtual iListManager* GetListManager() = 0;
  // Made on first request.
  virtual iTrackChangesManager* GetTrackChangesManager() = 0;
  virtual const iTrackChangesManager* GetTrackChangesManager() const = 0;
  virtual iCommentManager* GetCommentManager() = 0;
  virtual const iCommentManager* GetCommentManager() const = 0;
  virtual PaginationDescription* GetPaginationDescription() = 0;
  // Passed on to every listener in registration order.
  virtual void NotifyElementDestroyed(iContentElement* element) = 0;
  virtual void NotifyElementCopied(const iContentElement* source, iContentElement* copy) = 0;
  virtual void NotifyElementUnlinked(iContentElement* element) = 0;
  // Destroys a tree element of this document: the listeners hear of it
  // (content nodes tell them from their own destructor), it leaves its
  // parent when it is still linked there, and its memory goes back to the
  // element allocator. Every element a node destroys goes through here.
  virtual void ReleaseElement(iContentElement* element);
  virtual void* FindResourceRecord(const void* key) = 0;
  virtual void* FindMarkedResourceRecord(const void* key) = 0;
  virtual void AddResourceRecord(void* record) = 0;
  virtual iResourceProvider* GetResourceProvider() = 0;
};

// Tracked changes as elements see them (the manager is made by the
// document on first request and registered as a change listener).
class iChangeRecord {
 public:
  virtual ~iChangeRecord();
  // Change kinds: 1 insertion, 2 deletion, 3 and 4 the halves of a move,
  // 5 a style change.
  virtual Int32 Kind() const = 0;
  // Whether the change hides its element in a display mode (0 without the
  // changes, 1 with them made, 2 both).
  virtual bool IsHidden(UInt8 display_mode) const = 0;
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const = 0;
};

class iTrackChangesManager {
 public:
  virtual ~iTrackChangesManager();
  // The deletion record first, else the insertion record, else null.
  virtual const iChangeRecord* GetChange(const iContentElement* element) const = 0;
  // The record of one kind (1 insertion, 2 deletion, 5 style change) or null.
  virtual const iChangeRecord* GetChangeOfKind(const iContentElement* element, Int32 kind) const = 0;
  // Kind 0 removes every record of the element; sets flag 0x20 on it.
  virtual void RemoveChange(iContentElement* element, Int32 kind) = 0;
  // A reader that restores one record of `kind` for `element` from
  // properties; owned by the manager until EndProperties or its own end.
  virtual iSettableProperties* CreateChangeReader(iContentElement* element, Int32 kind) = 0;
};

// ---------------------------------------------------------------------------
// Style and border interfaces (the classes live with the styles)

// A colour with the "auto" flag of text colours.
struct TextColor {
  UInt32 argb = 0xFF000000u;
  bool automatic = true;
  bool operator==(const TextColor&) const noexcept = default;
};

// Anything that draws itself into a box.
class iDrawableBox {
 public:
  virtual ~iDrawableBox();
  // `rect` is the box as four distances from the pen. What lies under the
  // box's content (the background, the start of a clip, a depth level or a
  // transformation) goes to `before`; the matching ends, the edges and the
  // diagonals go to `after`, which the caller places over the content.
  virtual void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const = 0;
  // Everything into one handler: a clip or transformation then encloses
  // nothing.
  void Draw(const PaddingX4& rect, iContentHandler& handler) const { Draw(rect, handler, handler); }
};

// One border line.
class iBorder : public iSettableProperties {
 public:
  virtual ~iBorder();
  virtual iBorder& CopyFrom(const iBorder& other) = 0;
  virtual bool Equals(const iBorder& other) const = 0;
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const = 0;
  virtual Int32 GetThickness() const = 0;
  virtual iBorder& SetThickness(Int32 thickness) = 0;
  virtual Int32 GetOffset() const = 0;
  virtual iBorder& SetOffset(Int32 offset) = 0;
  virtual UInt32 GetColor() const = 0;
  virtual iBorder& SetColor(UInt32 argb) = 0;
  virtual const Gradient* GetGradient() const = 0;
  virtual iBorder& SetGradient(const Gradient* gradient) = 0;
  virtual Int32 GetStyle() const = 0;
  virtual void SetStyle(Int32 style) = 0;
  virtual Int32 GetLineCount() const = 0;
  virtual Int32 GetLineOffset(Int32 line) const = 0;
  virtual Int32 GetLineThickness(Int32 line) const = 0;
  virtual UInt32 GetEdgeColor(UInt8 side) const = 0;
  // Writes at most six entries into `buffer`; answers the count written.
  virtual UInt32 GetDashArray(Int32* buffer, UInt32 capacity, Int32 line) const = 0;
};

// A four-sided border with background, diagonals and clipping insets.
class iBoxBorder : public iDrawableBox, public iSettableProperties {
 public:
  ~iBoxBorder() override;
  virtual iBoxBorder& SetSidesThickness(const UInt8* edges, UInt32 count, Int32 value) = 0;
  virtual iBoxBorder& SetSidesOffset(const UInt8* edges, UInt32 count, Int32 value) = 0;
  virtual iBoxBorder& SetSidesColor(const UInt8* edges, UInt32 count, UInt32 value) = 0;
  virtual iBoxBorder& SetAllThickness(Int32 value) = 0;
  virtual iBoxBorder& SetAllOffset(Int32 value) = 0;
  virtual iBoxBorder& SetAllColor(UInt32 value) = 0;
  virtual iBoxBorder& SetAllGradient(const Gradient& gradient) = 0;
  virtual iBoxBorder& SetAllStyle(Int32 style) = 0;
  virtual iBoxBorder& CopyFrom(const iBoxBorder& other) = 0;
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const = 0;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override = 0;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override = 0;
  virtual bool Equals(const iBoxBorder& other) const = 0;
  virtual iBorder& GetSide(UInt8 side) = 0;
  virtual const iBorder& GetSide(UInt8 side) const = 0;
  virtual iBoxBorder& CopySideFrom(UInt8 side, const iBorder& border) = 0;
  virtual iBorder& GetDiagonal(UInt8 index) = 0;
  virtual const iBorder& GetDiagonal(UInt8 index) const = 0;
  virtual iBoxBorder& CopyDiagonalFrom(UInt8 index, const iBorder& border) = 0;
  virtual Int32 GetSideThickness(UInt8 side) const = 0;
  virtual iBoxBorder& SetSideThickness(UInt8 side, Int32 value) = 0;
  virtual Int32 GetDiagonalThickness(UInt8 index) const = 0;
  virtual iBoxBorder& SetDiagonalThickness(UInt8 index, Int32 value) = 0;
  virtual Int32 GetSideOffset(UInt8 side) const = 0;
  virtual iBoxBorder& SetSideOffset(UInt8 side, Int32 value) = 0;
  virtual UInt32 GetSideColor(UInt8 side) const = 0;
  virtual iBoxBorder& SetSideColor(UInt8 side, UInt32 value) = 0;
  virtual UInt32 GetDiagonalColor(UInt8 index) const = 0;
  virtual iBoxBorder& SetDiagonalColor(UInt8 index, UInt32 value) = 0;
  virtual const Gradient* GetSideGradient(UInt8 side) const = 0;
  virtual iBoxBorder& SetSideGradient(UInt8 side, const Gradient* gradient) = 0;
  virtual const Gradient* GetDiagonalGradient(UInt8 index) const = 0;
  virtual iBoxBorder& SetDiagonalGradient(UInt8 index, const Gradient* gradient) = 0;
  virtual Int32 GetSideStyle(UInt8 side) const = 0;
  virtual iBoxBorder& SetSideStyle(UInt8 side, Int32 style) = 0;
  virtual Int32 GetDiagonalStyle(UInt8 index) const = 0;
  virtual iBoxBorder& SetDiagonalStyle(UInt8 index, Int32 style) = 0;
  virtual UInt32 GetBackground() const = 0;
  virtual iBoxBorder& SetBackground(UInt32 argb) = 0;
  virtual const Gradient* GetBackgroundGradient() const = 0;
  virtual iBoxBorder& SetBackgroundGradient(const Gradient* gradient) = 0;
  virtual const ImageRecord* GetBackgroundImage() const = 0;
  virtual iBoxBorder& SetBackgroundImage(const ImageRecord* image) = 0;
  virtual const PaddingX4* GetClipping() const = 0;
  virtual PaddingX4* GetClipping() = 0;
  virtual iBoxBorder& SetClipping(const PaddingX4* clipping) = 0;
  virtual bool IsFloatingObstruction() const = 0;
  virtual iBoxBorder& SetFloatingObstruction(bool value) = 0;
  virtual double GetRelativeArcSize() const = 0;
  virtual iBoxBorder& SetRelativeArcSize(double value) = 0;
};

// Box borders of source nodes are made and freed through the document
// allocator by these two functions, defined with the box border class.
iBoxBorder* NewBoxBorder(BasicAllocator& allocator);
void DeleteBoxBorder(iBoxBorder* border, BasicAllocator& allocator) noexcept;

// Character formatting. Getters are const, setters answer the style.
class iTextStyle : public iDrawableBox, public iSettableProperties {
 public:
  ~iTextStyle() override;
  using iDrawableBox::Draw;
  void Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const override;
  virtual bool Equals(const iTextStyle& other) const = 0;
  virtual bool EqualsTextProps(const iTextStyle& other) const = 0;
  virtual iBorder& GetTextBorderForEdit() = 0;
  virtual iTextStyle& CopyFrom(const iTextStyle& other) = 0;
  virtual void Serialize(iTreeSerializer& serializer) const = 0;
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32 index) override = 0;
  iSettableProperties* GetPropertySet(PropertyKey key, UInt32 index) override = 0;
  virtual UInt32 GetHash() const = 0;
  virtual void AddParentStyle(const iTextStyle& parent, UInt32 flag, UInt32 position);
  virtual void RemoveParentStyle(const iTextStyle& parent);
  virtual void RemovePrimaryParentStyle(UInt32 flag);
  virtual StringRef GetName() const = 0;
  virtual iTextStyle& SetName(const StringRef& name) = 0;
  virtual double GetFontSize() const = 0;
  virtual iTextStyle& SetFontSize(double points) = 0;
  virtual const iBorder* GetTextBorder() const = 0;
  virtual iTextStyle& SetTextBorder(const iBorder& border) = 0;
  virtual StringRef GetFontFace() const = 0;
  virtual iTextStyle& SetFontFace(const StringRef& face) = 0;
  virtual bool GetBold() const = 0;
  virtual iTextStyle& SetBold(bool value) = 0;
  virtual Int32 GetTextClass() const = 0;
  virtual iTextStyle& SetTextClass(Int32 value) = 0;
  virtual bool IsPropertySet(UInt32 set_index) const = 0;
  virtual void ClearProperty(UInt32 set_index);
  virtual void ClearProperties(UInt64 set_mask);
  virtual bool GetItalic() const = 0;
  virtual iTextStyle& SetItalic(bool value) = 0;
  virtual bool GetAllCaps() const = 0;
  virtual iTextStyle& SetAllCaps(bool value) = 0;
  virtual bool GetSmallCaps() const = 0;
  virtual iTextStyle& SetSmallCaps(bool value) = 0;
  virtual bool GetSuperscript() const = 0;
  virtual iTextStyle& SetSuperscript(bool value) = 0;
  virtual Int32 GetSpacingAdjustment() const = 0;
  virtual iTextStyle& SetSpacingAdjustment(Int32 value) = 0;
  virtual bool GetSubscript() const = 0;
  virtual iTextStyle& SetSubscript(bool value) = 0;
  virtual Int32 GetUnderlineStyle() const = 0;
  virtual iTextStyle& SetUnderlineStyle(Int32 value) = 0;
  virtual UInt32 GetUnderlineColor() const = 0;
  virtual iTextStyle& SetUnderlineColor(UInt32 value) = 0;
  virtual bool GetStrikethrough() const = 0;
  virtual iTextStyle& SetStrikethrough(bool value) = 0;
  virtual bool GetDoubleStrikethrough() const = 0;
  virtual iTextStyle& SetDoubleStrikethrough(bool value) = 0;
  virtual TextColor GetColor() const = 0;
  virtual iTextStyle& SetColor(const TextColor& value) = 0;
  virtual UInt32 GetStrokeColor() const = 0;
  virtual iTextStyle& SetStrokeColor(UInt32 value) = 0;
  virtual Int32 GetStrokeWidth() const = 0;
  virtual iTextStyle& SetStrokeWidth(Int32 value) = 0;
  virtual UInt8 GetFlowDirection() const = 0;
  virtual iTextStyle& SetFlowDirection(UInt8 value) = 0;
  virtual bool GetKerning() const = 0;
  virtual iTextStyle& SetKerning(bool value) = 0;
  virtual bool GetStandardLigatures() const = 0;
  virtual iTextStyle& SetStandardLigatures(bool value) = 0;
  virtual bool GetContextualLigatures() const = 0;
  virtual iTextStyle& SetContextualLigatures(bool value) = 0;
  virtual bool GetContextualAlternatives() const = 0;
  virtual iTextStyle& SetContextualAlternatives(bool value) = 0;
  virtual bool GetHistoricalLigatures() const = 0;
  virtual iTextStyle& SetHistoricalLigatures(bool value) = 0;
  virtual bool GetDiscretionaryLigatures() const = 0;
  virtual iTextStyle& SetDiscretionaryLigatures(bool value) = 0;
  virtual bool GetRightToLeft() const = 0;
  virtual iTextStyle& SetRightToLeft(bool value) = 0;
  virtual UInt32 GetTextBackgroundColor() const = 0;
  virtual iTextStyle& SetTextBackgroundColor(UInt32 value) = 0;
  virtual iTextStyle& SetUsePreciseAscender(bool value) = 0;
  virtual bool GetUsePreciseAscender() const = 0;
  virtual iTextStyle& SetUsePreciseDescender(bool value) = 0;
  virtual bool GetUsePreciseDescender() const = 0;
  virtual UInt32 GetFlags() const = 0;
  virtual double GetXScaling() const = 0;
  virtual iTextStyle& SetXScaling(double value) = 0;
  virtual double GetVerticalPositionAdjustment() const = 0;
  virtual iTextStyle& SetVerticalPositionAdjustment(double points) = 0;
  virtual StringRef GetLocale() const = 0;
  virtual iTextStyle& SetLocale(const StringRef& locale) = 0;
  virtual iInheritableStyle* AsInheritable();
  virtual const iParagraphStyle* AsParagraphStyle() const;
  virtual UInt32 GetPropertyMask() const;
};

// A span of tab stops.
struct TabSpan {
  const Tab* data = nullptr;
  UInt32 count = 0;
};

// Paragraph formatting: a text style with paragraph properties.
class iParagraphStyle : public iTextStyle {
 public:
  ~iParagraphStyle() override;
  using iTextStyle::CopyFrom;
  using iTextStyle::Equals;
  virtual bool Equals(const iParagraphStyle& other) const = 0;
  virtual bool EqualsParagraphProps(const iParagraphStyle& other) const = 0;
  virtual iBoxBorder& GetBordersForEdit() = 0;
  virtual iParagraphStyle& AddTabStop(const Tab& tab) = 0;
  virtual Tab GetNextTabStop(Int32 position) const = 0;
  virtual iParagraphStyle& CopyFromWithoutSpacing(const iParagraphStyle& other) = 0;
  virtual double GetLineHeight() const = 0;
  virtual double GetSpaceAfterPercent() const = 0;
  virtual iParagraphStyle& SetSpaceAfterPercent(double value) = 0;
  virtual double GetSpaceBeforePercent() const = 0;
  virtual iParagraphStyle& SetSpaceBeforePercent(double value) = 0;
  virtual iParagraphStyle& CopyFrom(const iParagraphStyle& other) = 0;
  virtual double GetStartIndent() const = 0;
  virtual iParagraphStyle& SetStartIndent(double value) = 0;
  virtual double GetEndIndent() const = 0;
  virtual iParagraphStyle& SetEndIndent(double value) = 0;
  virtual double GetTextIndent() const = 0;
  virtual iParagraphStyle& SetTextIndent(double value) = 0;
  virtual double GetTextIndentChar() const = 0;
  virtual iParagraphStyle& SetTextIndentChar(double value) = 0;
  virtual double GetSpaceBefore() const = 0;
  virtual iParagraphStyle& SetSpaceBefore(double value) = 0;
  virtual iParagraphStyle& SetSpaceBeforeAuto(bool value) = 0;
  virtual bool GetSpaceBeforeAuto() const = 0;
  virtual iParagraphStyle& SetSpaceAfterAuto(bool value) = 0;
  virtual bool GetSpaceAfterAuto() const = 0;
  virtual iParagraphStyle& SetSpaceBeforeLines(Int32 value) = 0;
  virtual Int32 GetSpaceBeforeLines() const = 0;
  virtual iParagraphStyle& SetSpaceAfterLines(Int32 value) = 0;
  virtual Int32 GetSpaceAfterLines() const = 0;
  virtual UInt32 GetBackground() const = 0;
  virtual iParagraphStyle& SetBackground(UInt32 value) = 0;
  virtual Int32 GetOutlineLevel() const = 0;
  virtual iParagraphStyle& SetOutlineLevel(Int32 value) = 0;
  virtual double GetSpaceAfter() const = 0;
  virtual iParagraphStyle& SetSpaceAfter(double value) = 0;
  virtual Int32 GetLineBreakingRule() const = 0;
  virtual iParagraphStyle& SetLineBreakingRule(Int32 value) = 0;
  virtual UInt8 GetJustification() const = 0;
  virtual iParagraphStyle& SetJustification(UInt8 value) = 0;
  virtual bool HasBorders() const = 0;
  virtual const iBoxBorder& GetBorders() const = 0;
  virtual iParagraphStyle& SetBorders(const iBoxBorder& border) = 0;
  virtual double GetDefaultTabStop() const = 0;
  virtual iParagraphStyle& SetDefaultTabStop(double points) = 0;
  virtual Int32 GetSpacesPerTab() const = 0;
  virtual iParagraphStyle& SetSpacesPerTab(Int32 value) = 0;
  virtual UInt8 GetStackingDirection() const = 0;
  virtual iParagraphStyle& SetStackingDirection(UInt8 value) = 0;
  virtual double GetLineHeightMultiple() const = 0;
  virtual iParagraphStyle& SetLineHeightMultiple(double value) = 0;
  virtual double GetLineHeightExactly() const = 0;
  virtual iParagraphStyle& SetLineHeightExactly(double points) = 0;
  virtual double GetLineHeightAtLeast() const = 0;
  virtual iParagraphStyle& SetLineHeightAtLeast(double points) = 0;
  virtual Int32 GetLineHeightMode() const = 0;
  virtual iParagraphStyle& SetLineHeightMode(Int32 value) = 0;
  virtual TabSpan GetTabStops() const = 0;
  virtual iParagraphStyle& SetTabStops(TabSpan tabs) = 0;
  virtual bool GetShouldSkipLineNumbering() const = 0;
  virtual iParagraphStyle& SetShouldSkipLineNumbering(bool value) = 0;
  virtual bool GetDisplayRtl() const = 0;
  virtual iParagraphStyle& SetDisplayRtl(bool value) = 0;
  virtual bool GetKeepWithNext() const = 0;
  virtual iParagraphStyle& SetKeepWithNext(bool value) = 0;
  virtual bool GetKeepLinesTogether() const = 0;
  virtual iParagraphStyle& SetKeepLinesTogether(bool value) = 0;
  virtual Int32 GetOrphanLineLimit() const = 0;
  virtual iParagraphStyle& SetOrphanLineLimit(Int32 value) = 0;
  virtual Int32 GetWidowLineLimit() const = 0;
  virtual iParagraphStyle& SetWidowLineLimit(Int32 value) = 0;
  virtual bool GetAdjustRightIndent() const = 0;
  virtual iParagraphStyle& SetAdjustRightIndent(bool value) = 0;
  virtual bool GetPageBreakBefore() const = 0;
  virtual iParagraphStyle& SetPageBreakBefore(bool value) = 0;
  virtual Int8 GetExcelLineAngle() const = 0;
  virtual iParagraphStyle& SetExcelLineAngle(Int8 value) = 0;
  virtual bool GetSuppressAutoHyphens() const = 0;
  virtual iParagraphStyle& SetSuppressAutoHyphens(bool value) = 0;
  virtual Tab& AppendTabStop() = 0;

  const iParagraphStyle* AsParagraphStyle() const override { return this; }
};

// A list style: its levels, each with its numbering, label format parts,
// separator and label style. The list classes live with the lists.
class iListStyle : public iSettableProperties {
 public:
  class iLevel;
  virtual ~iListStyle();
  virtual UInt32 GetLevelCount() const = 0;
  virtual iLevel& MutableLevel(UInt32 index) = 0;
  virtual const iLevel& GetLevel(UInt32 index) const = 0;
  virtual void CopyFrom(const iListStyle& other) = 0;
};

struct ListFormatPart {
  std::string text;
  Int32 level = -1;  // -1: plain text
  bool operator==(const ListFormatPart& o) const noexcept { return text == o.text && level == o.level; }
};

class iListStyle::iLevel : public iSettableProperties {
 public:
  virtual ~iLevel();
  virtual bool IsOrdered() const = 0;
  virtual UInt8 GetNumberFormat() const = 0;
  virtual bool GetLegalNumFormat() const = 0;
  virtual Int32 GetNumberingStart() const = 0;
  virtual Int32 GetRestartLevel() const = 0;
  virtual const std::vector<ListFormatPart>& GetParts() const = 0;
  virtual const std::string& GetSeparator() const = 0;
  virtual StyleHandle GetLabelStyleHandle() const = 0;
};

// A named style entry of a manager.
struct NamedStyle {
  StringRef name;
  StyleHandle handle;
};

// The style manager of a flow document: text, paragraph and list styles
// behind StyleHandles (separate index spaces). Styles live as long as it.
class iStyleManager {
 public:
  virtual ~iStyleManager();
  virtual StyleHandle CreateTextStyle() = 0;
  virtual StyleHandle CreateTextStyleFrom(const iTextStyle& source) = 0;
  // The caller owns the iterator (declared with the styles).
  virtual void* GetTextStyleIterator() = 0;
  virtual StyleHandle CreateParagraphStyle() = 0;
  virtual StyleHandle CreateParagraphStyleFrom(const iParagraphStyle& source) = 0;
  virtual UInt32 GetParagraphStyleCount() const = 0;
  virtual const iTextStyle* GetStyleByReference(const StringRef& text) const = 0;
  virtual StyleHandle FindNamedTextStyle(const StringRef& name) const = 0;
  virtual StyleHandle FindNamedParagraphStyle(const StringRef& name) const = 0;
  virtual StyleHandle GetOrCreateNamedTextStyle(const StringRef& name) = 0;
  virtual StyleHandle GetOrCreateNamedParagraphStyle(const StringRef& name) = 0;
  // Fills `out` (at most `capacity` entries) in name order; answers the count.
  virtual UInt32 GetNamedTextStyles(NamedStyle* out, UInt32 capacity) const = 0;
  virtual UInt32 GetNamedParagraphStyles(NamedStyle* out, UInt32 capacity) const = 0;
  virtual StyleHandle CreateListStyle() = 0;
  virtual StyleHandle CreateListStyleFrom(const iListStyle& source) = 0;
  virtual const iTextStyle& GetDefaultTextStyle() const = 0;
  virtual void SetDefaultParagraphStyle(const iParagraphStyle& style) = 0;
  virtual const iParagraphStyle& GetDefaultParagraphStyle() const = 0;
  virtual void SetDefaultTextStyle(const iTextStyle& style) = 0;
  virtual void RecordFontUsage(const iTextStyle& style, const StringRef& text) = 0;
  virtual const FontUsageEntry* GetFontUsage(const iTextStyle& style) = 0;
  virtual void AddRefTextStyle(Int32 index) = 0;
  virtual void ReleaseTextStyle(Int32 index) = 0;
  virtual iTextStyle* GetTextStyle(Int32 index) = 0;
  virtual void AddRefParagraphStyle(Int32 index) = 0;
  virtual void ReleaseParagraphStyle(Int32 index) = 0;
  virtual iParagraphStyle* GetParagraphStyle(Int32 index) = 0;
  virtual void AddRefListStyle(Int32 index) = 0;
  virtual void ReleaseListStyle(Int32 index) = 0;
  virtual iListStyle* GetListStyle(Int32 index) = 0;
};

// ---------------------------------------------------------------------------
// The content handler: every drawing and notification of laid-out content.
// The declaration order is the virtual-table order every implementation
// keeps. Lengths in 1/40 pt, relative to the current point.

// One offset from the current point, for the one-point path forms.
struct RelativePoint {
  Int32 dx = 0;
  Int32 dy = 0;
};
struct CurveRecord {
  Int32 c1x, c1y, c2x, c2y, ex, ey;
};
struct QuadCurveRecord {
  Int32 cx, cy, ex, ey;
};
// Elliptical arc to current + (dx, dy); arc type 1 to 4 selects large or
// small arc and sweep.
struct ArcRecord {
  Int32 rx, ry, dx, dy;
  double rotation;
  Int32 arc_type;
};
struct DashPattern {
  const Int32* lengths = nullptr;
  UInt32 count = 0;
};
// A view of a packed element list: 8-byte elements.
struct ElementListView {
  const UInt64* elements = nullptr;
  UInt32 count = 0;
};
struct RectRecord {
  Int32 x, y, w, h;
};
struct InternalDataRecord {
  UInt64 first;
  UInt64 second;
  Int32 type;
};
struct GlyphRunView {
  const void* glyphs = nullptr;  // 24-byte glyph entries
  UInt32 count = 0;
};
struct TextStateRecord;
struct FontDescription;
struct ImageRecord;
struct LinkRecord;
struct TextView {
  const char* data = nullptr;
  UInt32 length = 0;
  TextView() noexcept = default;
  TextView(const char* d, UInt32 n) noexcept : data(d), length(n) {}
  TextView(const StringRef& s) noexcept : data(s.Data()), length(s.size()) {}  // NOLINT
  StringRef Ref() const noexcept { return StringRef(data, length); }
};

class iPathContentHandler {
 public:
  virtual ~iPathContentHandler();
  virtual void MoveRelative(Int32 dx, Int32 dy) = 0;
  virtual void LineRelative(Int32 dx, Int32 dy) = 0;
  // The same two operations given one point; a handler that overrides the
  // two-value forms reaches these through its interface or a using line.
  void MoveRelative(const RelativePoint& p) { MoveRelative(p.dx, p.dy); }
  void LineRelative(const RelativePoint& p) { LineRelative(p.dx, p.dy); }
  virtual void CurveRelative(const CurveRecord& curve) = 0;
  virtual void QuadCurveRelative(const QuadCurveRecord& curve) = 0;
  virtual void ArcRelative(const ArcRecord& arc) = 0;
  // A closed rectangle sub-path at (x, y) from the current point; four
  // lines, ClosePath, and the move back.
  virtual void Rect(Int32 x, Int32 y, Int32 w, Int32 h);
  virtual void ClosePath() = 0;
  virtual void AddPathElements(ElementListView list) = 0;
};

class iDrawingContentHandler : public iPathContentHandler {
 public:
  ~iDrawingContentHandler() override;
  virtual void SetLineWidth(Int32 width) = 0;
  virtual void SetStrokeGradient(const Gradient& gradient) = 0;
  virtual void SetStrokeColor(UInt32 argb) = 0;
  virtual void SetFillColor(UInt32 argb) = 0;
  virtual void SetFillGradient(const Gradient& gradient) = 0;
  // Caps: 1 round, 2 butt, 3 square; joins: 1 round, 2 mitre, 3 bevel.
  virtual void SetLineStartCap(Int32 cap) = 0;
  virtual void SetLineEndCap(Int32 cap) = 0;
  virtual void SetLineJoin(Int32 join) = 0;
  virtual void SetMiterLimit(double limit) = 0;
  virtual void SetDashPattern(const DashPattern& pattern) = 0;
  // 1 non-zero, 2 even-odd.
  virtual void SetWindingRule(Int32 rule) = 0;
  virtual void SetBlendMode(Int32 blend) = 0;
};

class iBasicContentHandler : public iDrawingContentHandler {
 public:
  ~iBasicContentHandler() override;
  virtual void OnTextSignal(TextView text) = 0;
  virtual void BeginStructure(TextView marker) = 0;
  virtual void EndStructure(TextView marker) = 0;
  virtual void SetTextState(const TextStateRecord& state) = 0;
  virtual void SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) = 0;
  virtual void ShowGlyphs(const GlyphRunView& run) = 0;
  virtual void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) = 0;
  virtual void OnImage(const ImageRecord& image) = 0;
  virtual void OnRefPosition(Int32 value) = 0;
  virtual void AddBasicElements(ElementListView list) = 0;
};

class iContentHandler : public iBasicContentHandler {
 public:
  ~iContentHandler() override;
  virtual void BeginPage(Int32 width, Int32 height) = 0;
  virtual void EndPage() = 0;
  virtual void BeginDocument() = 0;
  virtual void EndDocument() = 0;
  virtual void AddLink(const LinkRecord& link) = 0;
  virtual void PushClipPath(ElementListView path) = 0;
  virtual void PushNamedClip(TextView name, ElementListView path) = 0;
  virtual void OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) = 0;
  virtual void PopClip(TextView name) = 0;
  virtual void BeginTransform(TextView name, const double (&matrix)[6]) = 0;
  virtual void EndTransform(TextView name) = 0;
  virtual void OnTextPair(TextView first, TextView second) = 0;
  virtual void AddElements(ElementListView list) = 0;
  virtual void OnTrace(TextView text) = 0;
  virtual void OnRegion(Int32 flags, const RectRecord& rect) = 0;
  virtual void OnInternalData(const InternalDataRecord& data) = 0;
  virtual void OnObstructingElements(void* object, ElementListView list) = 0;
  virtual void OnFootnoteReference(void* reference, Int32 number) = 0;
  virtual void PushOffset(bool relative, double key) = 0;
  virtual void PopOffset(bool relative, double key) = 0;
  virtual void OnFlush() = 0;
};

// The handler whose every operation does nothing. The list operations
// replay their lists record by record through the handler's own
// operations, so a handler that overrides some operations receives the
// listed calls of those as if they had been made one by one.
class NullContentStream : public iContentHandler {
 public:
  ~NullContentStream() override;
  static NullContentStream& Shared() noexcept;

  void MoveRelative(Int32, Int32) override {}
  void LineRelative(Int32, Int32) override {}
  void CurveRelative(const CurveRecord&) override {}
  void QuadCurveRelative(const QuadCurveRecord&) override {}
  void ArcRelative(const ArcRecord&) override {}
  void ClosePath() override {}
  void AddPathElements(ElementListView list) override;
  void SetLineWidth(Int32) override {}
  void SetStrokeGradient(const Gradient&) override {}
  void SetStrokeColor(UInt32) override {}
  void SetFillColor(UInt32) override {}
  void SetFillGradient(const Gradient&) override {}
  void SetLineStartCap(Int32) override {}
  void SetLineEndCap(Int32) override {}
  void SetLineJoin(Int32) override {}
  void SetMiterLimit(double) override {}
  void SetDashPattern(const DashPattern&) override {}
  void SetWindingRule(Int32) override {}
  void SetBlendMode(Int32) override {}
  void OnTextSignal(TextView) override {}
  void BeginStructure(TextView) override {}
  void EndStructure(TextView) override {}
  void SetTextState(const TextStateRecord&) override {}
  void SetFont(const FontDescription&, const Int32 (&)[3], const void*) override {}
  void ShowGlyphs(const GlyphRunView&) override {}
  void OnBoundingBox(Int32, Int32, Int32, Int32, Int32) override {}
  void OnImage(const ImageRecord&) override {}
  void OnRefPosition(Int32) override {}
  void AddBasicElements(ElementListView list) override;
  void BeginPage(Int32, Int32) override {}
  void EndPage() override {}
  void BeginDocument() override {}
  void EndDocument() override {}
  void AddLink(const LinkRecord&) override {}
  void PushClipPath(ElementListView) override {}
  void PushNamedClip(TextView, ElementListView) override {}
  void OnNamedRect(TextView, Int32, Int32, Int32, Int32) override {}
  void PopClip(TextView) override {}
  void BeginTransform(TextView, const double (&)[6]) override {}
  void EndTransform(TextView) override {}
  void OnTextPair(TextView, TextView) override {}
  void AddElements(ElementListView list) override;
  void OnTrace(TextView) override {}
  void OnRegion(Int32, const RectRecord&) override {}
  void OnInternalData(const InternalDataRecord&) override {}
  void OnObstructingElements(void*, ElementListView) override {}
  void OnFootnoteReference(void*, Int32) override {}
  void PushOffset(bool, double) override {}
  void PopOffset(bool, double) override {}
  void OnFlush() override {}
};

// ---------------------------------------------------------------------------
// Pools of laid-out elements

class ObjectPool;
class ObjectPoolManager;
struct PlacementRecord;
class ResultBox;

// The base of laid-out elements, as far as pools and the model touch it.
class iMutableElement : public iConstElement {
 public:
  // State flag bits.
  static constexpr UInt32 kKeepMark = 2;
  static constexpr UInt32 kDestroyedMark = 4;
  // Set with the keep mark by the chain walk of a collection: the element's
  // children and followers are marked too. A keep mark alone (an element
  // kept on its own) does not stop the walk.
  static constexpr UInt32 kWalkedMark = 0x40000000u;

  // Takes the next serial number of the context, records the pool and
  // announces the construction to it; links after `previous`, which must be
  // a laid-out element.
  iMutableElement(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous);
  ~iMutableElement() override;

  const iConstElement* Sibling() const override { return m_sibling; }
  TypeMaskBits TypeMask() const override { return TypeMask::kMutable; }
  iMutableElement* CreateMutable(iMutableElement*, iPaginationContext*) const override;
  iMutableElement* TryMutable() override { return this; }
  void Serialize(iTreeSerializer&, UInt32) const override {}
  bool IsMutable() const override { return true; }

  bool IsValid() const noexcept { return (m_state & kDestroyedMark) == 0; }
  bool IsKept() const noexcept { return (m_state & kKeepMark) != 0; }
  bool IsWalked() const noexcept { return (m_state & kWalkedMark) != 0; }
  void MarkWalked() noexcept { m_state |= kWalkedMark; }
  // A survivor of a sweep loses its keep and walk marks.
  void ClearKeepMark() noexcept { m_state &= ~(kKeepMark | kWalkedMark); }
  UInt32 State() const noexcept { return m_state; }
  UInt32 Serial() const noexcept { return m_serial; }
  ObjectPool* Pool() const noexcept { return m_pool_of_tears; }
  iMutableElement* Previous() const noexcept { return m_prev; }

  // Links `sibling` after this element ("(IsValid())", "(sibling != this)").
  // A laid-out sibling must not have another predecessor, and the sibling
  // this one had must point back here ("(!next->m_prev)",
  // "(next->m_prev == this)").
  void SetSibling(const iConstElement* sibling);
  // Unlinks both neighbours, which must point here.
  void BreakBonds();
  // Forgets the predecessor (which forgets this one); the sibling stays.
  void DetachFromPrev();
  // Sets the destroyed mark, clears the keep mark and recycles the place.
  void DestroySelf();
  // Sets the keep mark (pagination marks what it still references).
  virtual void KeepSingleAlive();
  void MarkChangedUpwards() noexcept;
  // The counterpart of the sibling: null, the sibling itself when laid out,
  // else its CreateMutable after this element.
  iMutableElement* MutableChildFor(iPaginationContext* context);
  // Content that did not fit; the default has no handling and fails.
  virtual void HandleNonPlacement(iPaginationContext* context);
  // Takes the rest of a child that goes on past this element's area (the
  // child box's continuation) and answers the child placing goes on with.
  // Only containers that carry content over take it; the default fails
  // ("(!\"This element does not handle OOB content\")").
  virtual iMutableElement* HandleOOBContent(const PlacementRecord& record, ResultBox& child);

 protected:
  void AddStateBits(UInt32 bits) noexcept { m_state |= bits; }

 private:
  ObjectPool* m_pool_of_tears = nullptr;
  UInt32 m_state = 0;
  UInt32 m_serial = 0;
  const iConstElement* m_sibling = nullptr;
  iMutableElement* m_prev = nullptr;
};

// The end of the chain from `element`: document successors are laid out on
// the way with `context`, and end the walk without one.
const iConstElement* LastOfChain(const iConstElement* element, iPaginationContext* context);
// Releases `element` and the laid-out elements after it, up to the first
// document element.
void DestroyChain(iMutableElement* element);

// The laid-out element that places nothing (pool index 0): what a
// suppressed source element becomes.
class NullElement : public iMutableElement {
 public:
  NullElement(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous)
      : iMutableElement(pool, context, previous) {}
  TypeMaskBits TypeMask() const override { return TypeMask::kNullElement; }
  bool IsOutOfLine() const override { return true; }
};

// A laid-out element whose size can be set after it is made (laid-out
// boxes): a list label scales its picture through it.
class iResizableLaidOut {
 public:
  virtual ~iResizableLaidOut();
  // The size it would place at, in points.
  virtual double LaidOutWidth() const = 0;
  virtual double LaidOutHeight() const = 0;
  // A size of its own in 1/40 pt, used instead of the source's.
  virtual void SetLaidOutSize(Int32 width, Int32 height) = 0;
  // The horizontal and vertical scaling bytes of its placement.
  virtual void SetScalingBytes(UInt8 horizontal, UInt8 vertical) = 0;
};

// A fixed pool of twelve places of one laid-out type.
class ObjectPool {
 public:
  static constexpr UInt32 kCapacity = 12;
  virtual ~ObjectPool();
  virtual UInt32 ElementSize() const = 0;
  virtual UInt32 FreeCount() const = 0;
  virtual void OnElementConstructed() = 0;
  // Destroys every taken place without the keep mark and clears the marks;
  // answers the bytes released. A destroyed element on a taken place fails.
  virtual UInt64 Release() = 0;
  virtual UInt32 UsedCount() const = 0;
  virtual UInt32 Capacity() const = 0;
  virtual UInt32 PoolBytes() const = 0;
  // Runs the destructor and puts the place back on the free stack.
  virtual void Recycle(iMutableElement* element) = 0;
  // Raw storage of one free place; the pool must have one.
  virtual void* Take() = 0;
  virtual void DestroyAt(UInt32 place) = 0;
};

class MutableObjectPool : public ObjectPool {
 public:
  ~MutableObjectPool() override;
  virtual iMutableElement* ElementAt(UInt32 place) = 0;
};

// The growing array of pools of one type.
class ObjectPoolManager {
 public:
  ObjectPoolManager() noexcept = default;
  ObjectPoolManager(const ObjectPoolManager&) = delete;
  ObjectPoolManager& operator=(const ObjectPoolManager&) = delete;
  virtual ~ObjectPoolManager();
  // Makes pool `index` in `cell`, destroying a different pool there.
  virtual void CreatePool(UInt32 index, ObjectPool** cell) = 0;

  // A pool with at least one free place: the cached one, the highest with
  // room at or below the search index, else a new one.
  ObjectPool* AvailablePool();
  ObjectPool* AddPool();
  void DestroyPools() noexcept;
  UInt64 ReleaseUnmarked();
  UInt64 BytesInUse() const noexcept;
  // What the manager is taken to hold when the pagination weighs a
  // collection: its pools at the size of the first one, and a fixed share
  // for itself.
  static constexpr UInt64 kManagerShare = 48;
  UInt64 FootprintBytes() const noexcept;

  Int32 SearchIndex() const noexcept { return m_search_index; }
  // Every pool below this index was full when last looked at, and none has
  // had a place freed since: the search for room stops above it.
  UInt32 ScanFloor() const noexcept { return m_scan_floor; }
  UInt32 PoolCount() const noexcept { return m_count; }
  ObjectPool* PoolAt(UInt32 i) const noexcept { return m_pools[i]; }
  ObjectPool* CachedPool() const noexcept { return m_cached; }
  // Called by the pools when a place frees or is taken.
  void NoteRoom(ObjectPool* pool, UInt32 pool_index) noexcept;

 private:
  Int32 m_search_index = -1;
  UInt32 m_scan_floor = 0;
  ObjectPool** m_pools = nullptr;
  UInt32 m_count = 0;
  UInt32 m_capacity = 0;
  ObjectPool* m_cached = nullptr;
};

template <class T>
class SpecificObjectPoolManager;

template <class T>
class SpecificObjectPool final : public MutableObjectPool {
 public:
  SpecificObjectPool(SpecificObjectPoolManager<T>* manager, UInt32 index) noexcept
      : m_manager(manager), m_index(index) {
    for (UInt32 i = 0; i < kCapacity; ++i) m_free[i] = kCapacity - 1 - i;
    // Free places are all ones and stay poisoned until taken: a stale
    // pointer to a released element is reported under AddressSanitizer.
    for (UInt32 i = 0; i < sizeof(m_storage); ++i) m_storage[i] = 0xFF;
    PoisonMemory(m_storage, sizeof(m_storage), 0xFF);
  }
  ~SpecificObjectPool() override {
    if (m_free_count != kCapacity) {
      bool taken[kCapacity];
      TakenPlaces(taken);
      for (UInt32 i = 0; i < kCapacity; ++i)
        if (taken[i]) DestroyAt(i);
    }
    UnpoisonMemory(m_storage, sizeof(m_storage));
  }

  UInt32 ElementSize() const override { return sizeof(T); }
  UInt32 FreeCount() const override { return m_free_count; }
  void OnElementConstructed() override {}
  UInt64 Release() override {
    if (m_free_count == kCapacity) return 0;
    bool taken[kCapacity];
    TakenPlaces(taken);
    UInt64 released = 0;
    for (UInt32 i = 0; i < kCapacity; ++i) {
      if (!taken[i]) continue;
      iMutableElement* e = ElementAt(i);
      if (e->IsKept()) {
        e->ClearKeepMark();
        continue;
      }
      if (!e->IsValid())
        throw LayoutAssertException("(IsValid())", __LINE__, "Layout/FlowDocument/impl/MutableElement",
                                    "Release", "IsValid()");
      e->DestroySelf();
      ++released;
    }
    return released * sizeof(T);
  }
  UInt32 UsedCount() const override { return Capacity() - FreeCount(); }
  UInt32 Capacity() const override { return kCapacity; }
  UInt32 PoolBytes() const override { return sizeof(*this); }
  void Recycle(iMutableElement* element) override {
    T* object = static_cast<T*>(element);
    const UInt32 place = static_cast<UInt32>((reinterpret_cast<Byte*>(object) - m_storage) / sizeof(T));
    object->~T();
    PoisonMemory(object, sizeof(T), 0xFF);
    m_free[m_free_count++] = place;
    NoteRoom();
  }
  void* Take() override {
    --m_free_count;
    const UInt32 place = m_free[m_free_count];
    m_free[m_free_count] = 0xFFFFFFFFu;
    void* p = m_storage + place * sizeof(T);
    UnpoisonMemory(p, sizeof(T));
    if (m_free_count > 0) NoteRoom();
    return p;
  }
  void DestroyAt(UInt32 place) override {
    iMutableElement* e = ElementAt(place);
    if (e->IsValid()) static_cast<T*>(e)->~T();
  }
  iMutableElement* ElementAt(UInt32 place) override {
    return reinterpret_cast<T*>(m_storage + place * sizeof(T));
  }
  UInt32 PoolIndex() const noexcept { return m_index; }
  // Puts back a place taken for an object whose construction failed.
  void ReturnUnconstructed(void* place) noexcept {
    PoisonMemory(place, sizeof(T), 0xFF);
    m_free[m_free_count++] = static_cast<UInt32>((static_cast<Byte*>(place) - m_storage) / sizeof(T));
    NoteRoom();
  }

 private:
  void TakenPlaces(bool (&taken)[kCapacity]) const noexcept {
    for (bool& t : taken) t = true;
    for (UInt32 i = 0; i < m_free_count; ++i) taken[m_free[i]] = false;
  }
  void NoteRoom() noexcept;

  SpecificObjectPoolManager<T>* m_manager;
  UInt32 m_free[kCapacity];
  UInt32 m_free_count = kCapacity;
  UInt32 m_index;
  alignas(T) Byte m_storage[kCapacity * sizeof(T)];
};

template <class T>
class SpecificObjectPoolManager final : public ObjectPoolManager {
 public:
  ~SpecificObjectPoolManager() override { DestroyPools(); }
  void CreatePool(UInt32 index, ObjectPool** cell) override {
    ObjectPool* pool = new SpecificObjectPool<T>(this, index);
    if (*cell != nullptr && *cell != pool) delete *cell;
    *cell = pool;
  }

 protected:
};

template <class T>
void SpecificObjectPool<T>::NoteRoom() noexcept {
  m_manager->NoteRoom(this, m_index);
}

// Positions of the 36 pooled laid-out types in an ObjectPoolSet.
enum PoolIndex : UInt32 {
  kPoolNullElement = 0,
  kPoolConditionMarker = 1,
  kPoolTextRun = 2,
  kPoolMatrix = 3,
  kPoolPositionAnchor = 4,
  kPoolTransformAnchor = 5,
  kPoolFloatingBox = 6,
  kPoolBox = 7,
  kPoolCustomBorderPainterBox = 8,
  kPoolSection = 9,
  kPoolIndirectContentStream = 10,
  kPoolMetaNode = 11,
  kPoolElementGroup = 12,
  kPoolImage = 13,
  kPoolParagraph = 14,
  kPoolLineBuilder = 15,
  kPoolSignal = 16,
  kPoolTable = 17,
  kPoolTableRow = 18,
  kPoolStreamTextRun = 19,
  kPoolFixedContentElement = 20,
  kPoolFlexibleSpace = 21,
  kPoolPositionalTab = 22,
  kPoolChart = 23,
  kPoolPieChart = 24,
  kPoolSunburstChart = 25,
  kPoolHistogramChart = 26,
  kPoolAxisChart = 27,
  kPoolRadarChart = 28,
  kPoolChartLegend = 29,
  kPoolDynamicElement = 30,
  kPoolCallbackElement = 31,
  kPoolTableCellWithFloats = 32,
  kPoolCommentMarker = 33,
  kPoolDynamicTextRun = 34,
  kPoolReference = 35,
  kPoolCount = 36,
};

// The managers of all 36 pooled types of one pagination context. The
// laid-out classes live with pagination, so a manager is made on the first
// request of its type; until then its slot counts as an empty manager.
class ObjectPoolSet {
 public:
  ObjectPoolSet() noexcept = default;
  ObjectPoolSet(const ObjectPoolSet&) = delete;
  ObjectPoolSet& operator=(const ObjectPoolSet&) = delete;
  ~ObjectPoolSet();

  template <class T>
  SpecificObjectPoolManager<T>& Manager(PoolIndex index) {
    if (m_managers[index] == nullptr) {
      m_managers[index] = new SpecificObjectPoolManager<T>();
      m_types[index] = TypeTag<T>();
    } else if (m_types[index] != TypeTag<T>()) {
      throw LayoutAssertException("(m_types[index] == TypeTag<T>())", __LINE__,
                                  "Layout/FlowDocument/ObjectPools", "Manager", "pool of another type");
    }
    return *static_cast<SpecificObjectPoolManager<T>*>(m_managers[index]);
  }
  // The manager at an index, null before its type was first requested.
  ObjectPoolManager* ManagerAt(UInt32 index) const noexcept { return m_managers[index]; }

  // Takes a place of type T and constructs T(pool, args...) in it.
  template <class T, class... Args>
  T* Create(PoolIndex index, Args&&... args) {
    ObjectPool* pool = Manager<T>(index).AvailablePool();
    void* place = pool->Take();
    if (place == nullptr) return nullptr;
    try {
      return new (place) T(pool, static_cast<Args&&>(args)...);
    } catch (...) {
      static_cast<SpecificObjectPool<T>*>(pool)->ReturnUnconstructed(place);
      throw;
    }
  }

  UInt64 ReleaseUnmarked();
  UInt64 BytesInUse() const noexcept;
  // The managers' estimates (a manager not made yet as an empty one) and a
  // fixed share for the set.
  static constexpr UInt64 kSetShare = 288;
  UInt64 FootprintBytes() const noexcept;
  void Swap(ObjectPoolSet& other) noexcept;

 private:
  template <class T>
  static const void* TypeTag() noexcept {
    static const char tag = 0;
    return &tag;
  }

  ObjectPoolManager* m_managers[kPoolCount] = {};
  const void* m_types[kPoolCount] = {};
};

// ---------------------------------------------------------------------------
// The pagination run as the model sees it

// What a source element asks pagination to build for it. The laid-out
// classes belong to pagination; the model names them by pool index.
struct LaidOutRequest {
  PoolIndex kind = kPoolNullElement;
  iMutableElement* previous = nullptr;
  const iContentElement* source = nullptr;
  // The laid-out first child, or a second placement for groups.
  iMutableElement* first_child = nullptr;
  iMutableElement* second = nullptr;
  Int32 signal_type = 0;
  // Laid-out text runs: their text (valid while the request is served),
  // the style they are drawn with and the extra laid-out flags.
  StringRef text;
  const iTextStyle* text_style = nullptr;
  UInt32 extra_flags = 0;
  // The shared buffer `text` lies in, when there is one: laid-out runs
  // keep it so that their text stays valid.
  std::shared_ptr<const std::string> shared_text;
  // Laid-out text runs and signals of hyperlink runs: the link target.
  StringRef link_target;
  // Laid-out text runs of justified paragraphs: the justification option
  // byte of the pagination options (0 elsewhere).
  UInt8 justify_option = 0;
  // Laid-out text runs: the paragraph style they are laid out in.
  const iParagraphStyle* paragraph_style = nullptr;
  // Fixed content: the recorded items, the extents (Left, Up, Right, Down),
  // the negated ascent and descent of the content and the alias. Boxes
  // around it: the insets (the margin), the extents as the size and the
  // justifications.
  ElementListView content;
  Int32 extents[4] = {0, 0, 0, 0};
  Int32 ascent = 0;
  Int32 descent = 0;
  StringRef alias;
  Int32 insets[4] = {0, 0, 0, 0};
  UInt8 horizontal_justification = 1;
  UInt8 vertical_justification = 1;
  // Placement callbacks: the callback, shared with the element's copies.
  // Meta nodes take their marker from `text` (empty: a placeholder).
  std::shared_ptr<iContentPlacementCallback> callback;
};

class iPaginationContext {
 public:
  virtual ~iPaginationContext();
  virtual ObjectPoolSet& Pools() = 0;
  // The serial number of the next laid-out element.
  virtual UInt32 NextSerialNumber() = 0;
  // The document laid out (its resource provider face).
  virtual iResourceProvider* Document() = 0;
  // The change display mode of the document's pagination options.
  virtual UInt8 ChangeDisplayMode() const = 0;
  // Option bytes 0 and 1 (bit 0x10: floating boxes become null elements).
  virtual UInt8 OptionByte(UInt32 which) const = 0;
  // The mode setting compared with 1 (section content groups, capitals).
  virtual Int32 ModeSetting() const = 0;
  // Whether a floating box id is in the table of unplaceable floats.
  virtual bool IsUnplaceableFloat(Int32 id) const = 0;
  // The font index the matcher resolves for a style; -1 for none.
  virtual Int32 MatchFont(const iTextStyle& style) = 0;
  // Whether the style's font covers every character of the text.
  virtual bool CoversText(const iTextStyle& style, const StringRef& text) = 0;
  // Builds a laid-out counterpart from the context's pools.
  virtual iMutableElement* CreateLaidOut(const LaidOutRequest& request) = 0;
  // Keeps an element the layout made itself (not the document's) until the
  // context goes, after every laid-out element that may link to it; the
  // answer is the element, or null when the context keeps none.
  virtual const iConstElement* HoldElement(std::unique_ptr<iConstElement> element) { return nullptr; }
  // The option byte handed to the laid-out runs of justified paragraphs.
  virtual UInt8 JustifyOption() const { return 0; }
  // The document's background colour, behind everything without one.
  virtual UInt32 DocumentBackground() const { return 0xFFFFFFFFu; }
  // The characters the style's font in the box font library covers; null
  // when no usable font is found.
  virtual const FontSupport::CodepointRangeSet* FontCoverage(const iTextStyle&) { return nullptr; }
  // The font cache's hint for a font key (family with "_B", "_I", "_SYM"
  // or "_MATH"); null when it has none.
  virtual const void* FontCacheHint(const std::string& font_key) { return nullptr; }
  // The matcher's font index for a request of a style; the default asks
  // MatchFont.
  virtual Int32 ResolveFontRequest(const FontSupport::FontRequest& request, const void* hint, const iTextStyle& style,
                                   const std::string& font_key) {
    return MatchFont(style);
  }
};

// The placement context as the page start sees it: a region of four extents
// and four insets indexed by direction, the across and flow directions, the
// new-page reset, and the pagination core's page counter and document.
class iPageStartContext {
 public:
  virtual ~iPageStartContext() = default;
  virtual Int32* RegionExtents() = 0;  // four, by direction
  virtual Int32* RegionInsets() = 0;   // four, by direction
  virtual UInt8 AcrossDirection() const = 0;
  virtual UInt8 FlowDirection() const = 0;
  virtual void ResetPlacementForNewPage() = 0;
  virtual UInt32 PageCounter() const = 0;
  // The document's page background: a colour (0 = none), a gradient or a
  // drawing that paints itself.
  virtual UInt32 BackgroundColor() const = 0;
  virtual const Gradient* BackgroundGradient() const = 0;
  virtual bool HasBackgroundDrawing() const = 0;
  virtual void DrawBackgroundDrawing(iContentHandler& output) = 0;
};

// ---------------------------------------------------------------------------
// Lists: the part of the list subsystem that paragraphs call.

// The list item of a paragraph. Made and destroyed by the list manager.
class iListItemInfo : public iSettableProperties {
 public:
  virtual ~iListItemInfo();
  // The list's id; 0x80000000 when the item has no list yet.
  virtual Int32 ListId() const = 0;
  virtual Int32 IndentLevel() const = 0;
  virtual void SetIndentLevel(Int32 level) = 0;
  virtual bool IsOrdered() const = 0;
  // Whether the item's level shows no label, or the level is beyond 8.
  virtual bool HasNoLabel() const = 0;
  // The current label text (its numbering) and an earlier one it keeps
  // (empty when none).
  virtual StringRef LabelText() = 0;
  virtual StringRef EarlierLabelText() const = 0;
  // 0 none, 1 the paragraph mark is a tracked insertion, 2 a deletion.
  virtual UInt8 LabelRevision() const = 0;
  // The level's suffix (such as a tab) and its picture, or none.
  virtual StringRef SuffixText() const = 0;
  virtual const iContentElement* Picture() const = 0;
  // The label text style of a kind (0 plain, 1 inserted mark, 2 deleted
  // mark) and the suffix style of a kind; null when none.
  virtual const iTextStyle* LabelStyle(Int32 kind) = 0;
  virtual const iTextStyle* SuffixStyle(Int32 kind) = 0;
  // Drops the cached numbering so that the list renumbers.
  virtual void DestroyNumbering() = 0;
  // Takes over the level and restart settings of another item.
  virtual void CopySettingsFrom(const iListItemInfo& other) = 0;
  virtual void Serialize(iTreeSerializer& serializer, UInt32 flags) const = 0;
};

class iListManager {
 public:
  virtual ~iListManager();
  // The item of `paragraph` in the list `list_id`; the list is made with
  // `list_style` when there is none with that id. The paragraph joins the
  // list in document order.
  virtual iListItemInfo* MakeListItem(iContentElement* paragraph, Int32 list_id, const StyleHandle& list_style) = 0;
  // An item of `paragraph` in no list yet, for a reader to fill.
  virtual iListItemInfo* NewListItem(iContentElement* paragraph) = 0;
  // The highest list id in use; 0 without lists.
  virtual Int32 HighestListId() const = 0;
  // Takes the item out of its list and frees it.
  virtual void DestroyListItem(iListItemInfo* item) = 0;
  // Leaving and re-entering the item's list (its place in document order).
  virtual void Unregister(iListItemInfo& item) = 0;
  virtual void Register(iListItemInfo& item) = 0;
};

}  // namespace Layout
}  // namespace zel
