// A small schema of test element classes over the XML element framework:
// a document element with typed attributes, text-only, mixed and ordered
// children, and its own namespace "urn:test" (prefix "t").
#pragma once

#include <memory>
#include <string>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "XMLParserGen/LeafParserBranch.h"
#include "XMLParserGen/MixedParserBranch.h"
#include "XMLParserGen/ParserRootBase.h"
#include "XMLParserGen/UnknownXML.h"

namespace zel {
namespace XML {
namespace test_schema {

// These numbers index the tables of the schema, so a new enumerator needs a new entry at the same
// position in each table concerned. The count at the end has to stay last.
enum Element : UInt16 { kDoc = 2, kItem, kNote, kPara, kBox, kElementCount };
enum Type : UInt16 { kDocumentType = 4, kDocType, kItemType, kNoteType, kParaType, kBoxType, kTypeCount };
constexpr UInt8 kTestNs = 3;
constexpr UInt8 kXmlNs = 4;

// chosen is the index of the member that accepted the text, 0 for token and 1 for text. Later
// members are parsed too, so a filled text alone does not mean that it was chosen; look at chosen
// first.
struct UnionTokenString {
  UInt8 chosen = kNoMember;
  EnumHolder token = 0;
  StringHolder text;
};

const TypeDescriptor& ColourType();
const TypeDescriptor& ColourOrTextType();

class Document : public ParserBranchBase {
 public:
  using ParserBranchBase::ParserBranchBase;
  UInt16 GetTypeID() const override { return kDocumentType; }
};

// The framework reaches these fields through the attribute table, so a field without an entry
// there is neither read nor written.
class Doc : public ParserBranchBase {
 public:
  using ParserBranchBase::ParserBranchBase;
  UInt16 GetTypeID() const override { return kDocType; }
  AttributeTable GetAttributeTable() const override;
  NumberHolder<Int32> id;
  // Both true and false are real values, so a third one marks an absent attribute.
  BooleanHolder flag = kUnsetBool;
  StringHolder name;
  StringHolder qual;
  // The underscore is needed because requires is a keyword from C++20 on.
  StringHolder requires_;
};

class Item : public ParserBranchBase {
 public:
  using ParserBranchBase::ParserBranchBase;
  UInt16 GetTypeID() const override { return kItemType; }
  AttributeTable GetAttributeTable() const override;
  NumberHolder<UInt16> v;
  BinaryHolder data;
  BinaryHolder b64{{}, 0, 1};
  UnionTokenString kind;
};

class Note : public LeafParserBranch<ST::StringBase> {
 public:
  using LeafParserBranch::LeafParserBranch;
  UInt16 GetTypeID() const override { return kNoteType; }
  AttributeTable GetAttributeTable() const override;
  StringHolder space;
};

// Text runs are child nodes here, in order with the elements between them; Note instead keeps its
// text in one value.
class Para : public MixedParserBranch {
 public:
  using MixedParserBranch::MixedParserBranch;
  UInt16 GetTypeID() const override { return kParaType; }
};

class Box : public ParserBranchBase {
 public:
  using ParserBranchBase::ParserBranchBase;
  UInt16 GetTypeID() const override { return kBoxType; }
  // Makes children take their place by model position instead of by arrival.
  bool IsOrdered() const override { return true; }
};

// The record has static storage duration, so it outlives any Root created inside a test.
const SchemaRecord& Schema();

class Root : public ParserRootBase {
 public:
  explicit Root(StringStorage strings = nullptr) : ParserRootBase(nullptr, Schema(), std::move(strings), 4096) {}
};

// Reads a document; the text must outlive the call only.
inline void Read(Root& root, const std::string& xml) {
  root.Parse(std::make_unique<Filters::ExtBufInputFilter>(xml.data(), xml.size()));
}

inline std::string Write(const ParserRootBase& root, UInt8 default_ns = 0) {
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter w(out);
  root.WriteDocument(w, default_ns);
  return std::string(reinterpret_cast<const char*>(out.GetBufferStart()), out.Count());
}

// The tree as text: type, name, namespace, written attributes, text.
std::string Dump(const ParserBranchBase& e);

}  // namespace test_schema
}  // namespace XML
}  // namespace zel
