// The element classes of XFDF documents (annotations and form data) over the
// XML element framework: one class per schema element, whose members hold
// the element's attributes, plus the tables that let the framework read,
// build and write them. Classes are made only by the factories of the
// document root and live in its storage.
#pragma once

#include "XMLParserGen/LeafParserBranch.h"
#include "XMLParserGen/MixedParserBranch.h"
#include "XMLParserGen/ParserRootBase.h"
#include "XMLParserGen/XFDFParserID.h"

namespace zel {
namespace XFDF {

// Joins a framework branch class with the XFDF identifier tables.
template <typename Base>
class ParserBranchFuncs : public Base, public ParserID {
 public:
  // Only Base receives the root. ParserID comes in as a second base, so an element class can call
  // lookups such as LookupToken() by plain name.
  explicit ParserBranchFuncs(XML::ParserRootBase& root) : Base(root) {}
};

// Holders of the three union layouts the schema uses.
struct UnionStringString {
  // Index of the member in use, in the order of the members array in StringStringType(): 0 is
  // first, 1 is second. It stays kNoMember until a value is set, so test it before reading either
  // string.
  UInt8 chosen = XML::kNoMember;
  XML::StringHolder first;
  XML::StringHolder second;
};
// Holds a known token or free text. In the order of TokenStringType(), chosen is 0 for token and 1
// for text. "UpArrow" can be held as token 45, while a name outside the token table has no number
// and needs text.
struct UnionTokenString {
  UInt8 chosen = XML::kNoMember;
  XML::EnumHolder token = 0;
  XML::StringHolder text;
};
// Here chosen runs 0, 1, 2 for token, token2 and text. Both token members share the TokenType()
// descriptor, so the number they hold does not tell which one is meant; chosen does. SetToken()
// has no overload for this layout, so a producer sets chosen together with the member.
struct UnionTokenTokenString {
  UInt8 chosen = XML::kNoMember;
  XML::EnumHolder token = 0;
  XML::EnumHolder token2 = 0;
  XML::StringHolder text;
};

// Descriptors of the token set and the unions.
const XML::TypeDescriptor& TokenType();
// The union descriptors find members by their offset in the struct. Renaming, reordering or adding
// a member in one of the union structs therefore has to be matched in its descriptor function.
const XML::TypeDescriptor& StringStringType();
const XML::TypeDescriptor& TokenStringType();
const XML::TypeDescriptor& TokenTokenStringType();

// Typed setters for producers; texts must already be interned in the root.
inline void SetString(XML::StringHolder& h, StringRef interned) { h.Set(interned); }
// There is no separate presence mark; the number is the whole state. 0 stands for no token, the
// same value LookupToken() gives for an unknown text.
inline void SetToken(XML::EnumHolder& h, UInt16 token) { h = token; }
// Marks the token as the member in use and resets text, so that a string from an earlier value
// does not remain beside the new token.
inline void SetToken(UnionTokenString& u, UInt16 token) {
  u.chosen = 0;
  u.token = token;
  u.text.Reset();
}
// Use this rather than writing to first directly: a direct write leaves chosen at kNoMember, or
// still pointing at second.
inline void SetFirst(UnionStringString& u, StringRef interned) {
  u.chosen = 0;
  u.first.Set(interned);
  u.second.Reset();
}
// T is deduced from both arguments, so their types must agree exactly. For a NumberHolder<double>,
// passing 1 does not compile, while 1.0 does.
template <typename T>
void SetNumber(XML::NumberHolder<T>& h, T value) {
  h.Set(value);
}

namespace ST {
// Simple types of the text-only elements: all plain strings.
struct XSDstring : XML::ST::StringBase {};
// The structs add nothing to StringBase, but as distinct types each gives LeafParserBranch its own
// instantiation. The classes made below thus have different bases although all of them hold a
// string.
struct appearance_elem : XML::ST::StringBase {};
struct contents_elem : XML::ST::StringBase {};
struct defaultappearance_elem : XML::ST::StringBase {};
struct defaultstyle_elem : XML::ST::StringBase {};
struct gesture_elem : XML::ST::StringBase {};
struct value_elem : XML::ST::StringBase {};
struct vertices_elem : XML::ST::StringBase {};
}  // namespace ST

namespace CT {

// Defines one class for a text-only element. kTypeID gives the type number at compile time, and
// GetTypeID() gives the same number through a base pointer. The macro adds no attributes, so
// elements that need some derive from the result, as data_elem does.
#define ZEL_XFDF_SIMPLE_CLASS(Name, Simple, Type)                                           \
  class Name : public ParserBranchFuncs<XML::LeafParserBranch<ST::Simple>> {                \
   public:                                                                                  \
    static constexpr UInt16 kTypeID = Type;                                                 \
    explicit Name(XML::ParserRootBase& root) : ParserBranchFuncs(root) {}                   \
    UInt16 GetTypeID() const override { return kTypeID; }                                   \
  };

// The last argument is the type number and must equal the position of the class in kFactories and
// kModels. Simplecontents_elem has 7, so kFactories[7] has to make it; a number changed here alone
// would make the object report a type other than the one it was created for.
ZEL_XFDF_SIMPLE_CLASS(SimpleXSDstring, XSDstring, 5)
ZEL_XFDF_SIMPLE_CLASS(Simpleappearance_elem, appearance_elem, 6)
ZEL_XFDF_SIMPLE_CLASS(Simplecontents_elem, contents_elem, 7)
ZEL_XFDF_SIMPLE_CLASS(Simpledefaultappearance_elem, defaultappearance_elem, 8)
ZEL_XFDF_SIMPLE_CLASS(Simpledefaultstyle_elem, defaultstyle_elem, 9)
ZEL_XFDF_SIMPLE_CLASS(Simplegesture_elem, gesture_elem, 10)
ZEL_XFDF_SIMPLE_CLASS(Simplevalue_elem, value_elem, 11)
ZEL_XFDF_SIMPLE_CLASS(Simplevertices_elem, vertices_elem, 12)

#undef ZEL_XFDF_SIMPLE_CLASS

}  // namespace CT

namespace xfdf {
namespace AG {

// Plain data that annotation classes take as an extra base. Of these attributes page is held as a
// number; color, flags and rect stay text, so whoever reads them has to parse them.
struct annots_common_attgroup {
  XML::StringHolder color;
  UnionStringString date;
  XML::StringHolder flags;
  XML::StringHolder name;
  XML::NumberHolder<UInt32> page;
  XML::StringHolder rect;
  XML::StringHolder title;
};

// Taken by each class that has annots_common_attgroup, except popup_elem. Code that handles
// annotations in general cannot assume that a popup has an opacity or a subject.
struct annots_markup_attgroup {
  XML::StringHolder creationdate;
  XML::NumberHolder<double> opacity;
  XML::StringHolder subject;
};

// Border attributes of the freetext, ink, line and polyline classes. A style of 0 means that no
// token has been set.
struct BS_attgroup {
  XML::NumberHolder<double> width;
  XML::StringHolder dashes;
  XML::EnumHolder style = 0;
};

// Used by the circle, polygon and square classes. It repeats the three members of BS_attgroup
// instead of deriving from it, so a function that takes a BS_attgroup& does not accept these
// classes, and a change to one struct has to be made in the other.
struct BS_BE_attgroup {
  XML::NumberHolder<double> width;
  XML::StringHolder dashes;
  XML::EnumHolder style = 0;
  XML::NumberHolder<Int32> intensity;
};

}  // namespace AG

namespace EG {

// The value children of a field; points at the field element itself.
struct value_group {
  // Cast this back to field_elem*, the type it was set from. Its value differs from the address of
  // this struct, because value_group is the second base of field_elem and lies behind the first.
  void* self = nullptr;
};

}  // namespace EG
}  // namespace xfdf

namespace xfdf {
namespace CT {

// Container for the annotations. It has no attributes and so does not override
// GetAttributeTable(); the elements it may hold are listed in kModel13Entries.
class annots_elem : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  // Same number as the second value in the content model entry {2, 13, ...}, which ties the
  // element name "annots" to this class.
  static constexpr UInt16 kTypeID = 13;
  explicit annots_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

// The attribute groups are ordinary bases, so inherited attributes are reached like own ones, for
// example caret.page or caret.opacity.
class caret_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                      public AG::annots_common_attgroup,
                      public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 14;
  explicit caret_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder fringe;
  // A token or free text; go through SetToken() for a token so that chosen is updated too.
  UnionTokenString symbol;
};

// Has the same members and the same kinds of children as square_elem. The type number is what
// tells the two apart at run time.
class circle_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                       public AG::annots_common_attgroup,
                       public AG::annots_markup_attgroup,
                       public AG::BS_BE_attgroup {
 public:
  static constexpr UInt16 kTypeID = 15;
  explicit circle_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder fringe;
  XML::StringHolder interior_color;
};

// Text element with attributes: the character content comes from SimpleXSDstring, the members
// below add the rest. kTypeID hides the inherited 5, and GetTypeID() must be overridden again, or
// a data element would report itself as a plain string.
class data_elem : public XFDF::CT::SimpleXSDstring {
 public:
  static constexpr UInt16 kTypeID = 16;
  explicit data_elem(XML::ParserRootBase& root) : XFDF::CT::SimpleXSDstring(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::EnumHolder mode = 0;
  XML::EnumHolder encoding = 0;
  XML::NumberHolder<Int32> length;
  // Set through SetFirst() when it holds a single plain name, which makes chosen 0.
  UnionStringString filter;
};

class f_elem : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 17;
  explicit f_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder href;
};

// Fields nest: the model of this type lists field itself as a child, so code that visits fields
// has to descend through the levels. The value children come from a separate group, the one
// value_group stands for.
class field_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                      public EG::value_group {
 public:
  static constexpr UInt16 kTypeID = 18;
  // Records the element's own address for the value group. The pointer is tied to this object, so
  // the element must stay where it was built.
  explicit field_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) { self = this; }
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder name;
};

// Top of the field tree. Its model lists field alone, so values occur beneath a field and not
// directly here.
class fields_elem : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 19;
  explicit fields_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

// The attributes describe the file, while data and resource are child elements. Unlike most
// annotations, this one has no popup in its model.
class fileattachment_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                               public AG::annots_common_attgroup,
                               public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 20;
  explicit fileattachment_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  UnionTokenString icon;
  XML::StringHolder file;
  XML::StringHolder mimetype;
  XML::NumberHolder<Int32> size;
  XML::StringHolder modification;
  XML::StringHolder creation;
  XML::BinaryHolder checksum;
};

// Adds defaultstyle and defaultappearance to the usual contents children, and lists no popup.
class freetext_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                         public AG::annots_common_attgroup,
                         public AG::annots_markup_attgroup,
                         public AG::BS_attgroup {
 public:
  static constexpr UInt16 kTypeID = 21;
  explicit freetext_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::NumberHolder<Int32> rotation;
  XML::EnumHolder justification = 0;
};

// Same members and children as strikeout_elem and underline_elem. coords is kept as one string and
// is not split into numbers here.
class highlight_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                          public AG::annots_common_attgroup,
                          public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 22;
  explicit highlight_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder coords;
};

// Both values use BinaryHolder, like the checksum of a file attachment, so the string setter above
// does not apply to them.
class ids_elem : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 23;
  explicit ids_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::BinaryHolder original;
  XML::BinaryHolder modified;
};

// Adds no attribute of its own, yet still overrides GetAttributeTable() because it inherits three
// groups. The strokes are not attributes: they sit in an inklist child, as the text of gesture
// elements.
class ink_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                    public AG::annots_common_attgroup,
                    public AG::annots_markup_attgroup,
                    public AG::BS_attgroup {
 public:
  static constexpr UInt16 kTypeID = 24;
  explicit ink_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
};

class inklist_elem : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 25;
  explicit inklist_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

// Both end points are attributes held as text, so a line has no vertices child, unlike polygon and
// polyline.
class line_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                     public AG::annots_common_attgroup,
                     public AG::annots_markup_attgroup,
                     public AG::BS_attgroup {
 public:
  static constexpr UInt16 kTypeID = 26;
  explicit line_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder start;
  XML::StringHolder end;
  XML::EnumHolder head = 0;
  XML::EnumHolder tail = 0;
  XML::StringHolder interior_color;
};

// Its points are the text of a vertices child. It takes the border group with intensity, whereas
// polyline_elem takes the one without and adds head and tail.
class polygon_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                        public AG::annots_common_attgroup,
                        public AG::annots_markup_attgroup,
                        public AG::BS_BE_attgroup {
 public:
  static constexpr UInt16 kTypeID = 27;
  explicit polygon_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder interior_color;
};

class polyline_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                         public AG::annots_common_attgroup,
                         public AG::annots_markup_attgroup,
                         public AG::BS_attgroup {
 public:
  static constexpr UInt16 kTypeID = 28;
  explicit polyline_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder interior_color;
  XML::EnumHolder head = 0;
  XML::EnumHolder tail = 0;
};

// The one annotation class without the markup group. Its model is empty, and other annotations
// list it as their child.
class popup_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                      public AG::annots_common_attgroup {
 public:
  static constexpr UInt16 kTypeID = 29;
  explicit popup_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  // This is a token number, not a flag: "no" is 1 and "yes" is 8, so a test for non-zero also
  // succeeds for "no". Compare with the number of the wanted token; 0 means not set.
  XML::EnumHolder open = 0;
};

// Repeats the four attributes of data_elem and adds two, without deriving from it. Code written
// for data_elem does not accept this class.
class resource_elem : public XFDF::CT::SimpleXSDstring {
 public:
  static constexpr UInt16 kTypeID = 30;
  explicit resource_elem(XML::ParserRootBase& root) : XFDF::CT::SimpleXSDstring(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::EnumHolder mode = 0;
  XML::EnumHolder encoding = 0;
  XML::NumberHolder<Int32> length;
  UnionStringString filter;
  XML::StringHolder creator;
  XML::StringHolder subtype;
};

// Shared by two elements, contents-richtext (7) and value-richtext (34). Both report type 31, so
// use the element identifier to tell them apart.
class richtext_elem : public ParserBranchFuncs<XML::MixedParserBranch> {
 public:
  static constexpr UInt16 kTypeID = 31;
  explicit richtext_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::MixedParserBranch>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

// Describes the samples by attributes; a data element is listed among its children. There is no
// popup in its model.
class sound_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                      public AG::annots_common_attgroup,
                      public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 32;
  explicit sound_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  UnionTokenString icon;
  XML::NumberHolder<double> rate;
  XML::NumberHolder<Int32> bits;
  XML::NumberHolder<Int32> channels;
  XML::EnumHolder encoding = 0;
};

class square_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                       public AG::annots_common_attgroup,
                       public AG::annots_markup_attgroup,
                       public AG::BS_BE_attgroup {
 public:
  static constexpr UInt16 kTypeID = 33;
  explicit square_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder fringe;
  XML::StringHolder interior_color;
};

// icon is the one attribute with the three-way union, and this is the one type whose model lists
// an appearance child.
class stamp_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                      public AG::annots_common_attgroup,
                      public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 34;
  explicit stamp_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::NumberHolder<Int32> rotation;
  UnionTokenTokenString icon;
};

class strikeout_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                          public AG::annots_common_attgroup,
                          public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 35;
  explicit strikeout_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder coords;
};

// The three unions are independent of each other: setting state does not touch statemodel, so a
// producer sets both when both are wanted.
class text_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                     public AG::annots_common_attgroup,
                     public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 37;
  explicit text_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  UnionTokenString icon;
  XML::StringHolder inreplyto;
  UnionTokenString state;
  UnionTokenString statemodel;
};

// Also the class of the squiggly element, since element 28 is mapped to type 39 just as underline
// (32) is. Checking the type alone cannot separate the two; the element identifier can.
class underline_elem : public ParserBranchFuncs<XML::ParserBranchBase>,
                          public AG::annots_common_attgroup,
                          public AG::annots_markup_attgroup {
 public:
  static constexpr UInt16 kTypeID = 39;
  explicit underline_elem(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
  XML::AttributeTable GetAttributeTable() const override;
  XML::StringHolder coords;
};

}  // namespace CT
}  // namespace xfdf

namespace CT {

// Node above the document element: its model lists xfdf, and also value and value-richtext.
// kFactories makes this class at positions 4 and 36, but the object reports 36 in both cases.
class tSchemaRoot : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 36;
  explicit tSchemaRoot(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

// Type of the xfdf element itself. Its model lists f, ids, annots and fields.
class txfdf : public ParserBranchFuncs<XML::ParserBranchBase> {
 public:
  static constexpr UInt16 kTypeID = 38;
  explicit txfdf(XML::ParserRootBase& root) : ParserBranchFuncs<XML::ParserBranchBase>(root) {}
  UInt16 GetTypeID() const override { return kTypeID; }
};

}  // namespace CT
// Walks the children of a parent that match a type and an element
// identifier (kTypeAny / kElementAny match all), and appends new ones.
class ChildCursor {
 public:
  // Element numbers with a name start at 2 and LookupElement() gives 0 for unknown names, so 1
  // cannot clash with a real element.
  static constexpr UInt16 kElementAny = 1;

  // Keeps a plain pointer, so the parent must outlive the cursor. The class offers no rewind; a
  // second walk from the start takes a new cursor.
  ChildCursor(XML::ParserBranchBase& parent, UInt16 type, UInt16 element)
      : mp_parent(&parent), m_type(type), m_element(element) {}
  // The next matching child, or null after the last.
  XML::ParserBranchBase* Next();
  // A new child of the cursor's element and type at the end of the parent's
  // children; null when the parent's content model does not list it.
  XML::ParserBranchBase* Append();

 private:
  XML::ParserBranchBase* mp_parent;
  UInt16 m_type;
  UInt16 m_element;
  Int32 m_index = 0;
};

}  // namespace XFDF
}  // namespace zel
