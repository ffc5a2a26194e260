#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XMLElementWriter.h"
#include "SDF/ObjXML.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;

namespace {
std::string Export(Obj& obj, const char* key = nullptr) {
  Filters::MemoryFilter sink(64, false);
  {
    Filters::FilterWriter out(sink);
    Filters::XmlWriter xml(out, true, false);
    ObjInProgressSet in_progress;
    obj.ExportXML(xml, key, in_progress);
    out.Flush();
  }
  sink.SwitchToInput();
  Filters::FilterReader r(sink);
  std::vector<Byte> bytes;
  r.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

TEST(ObjXML, ScalarElements) {
  struct Case {
    ObjPtr obj;
    const char* xml;
  };
  Case cases[] = {
      {ObjPtr(new Number(3.0)), "<INT VAL=\"3\" />"},
      {ObjPtr(new Number(0)), "<INT VAL=\"0\" />"},
      {ObjPtr(new Number(-2.5)), "<FIXED VAL=\"-2.500000\" />"},
      {ObjPtr(new Number(1e10)), "<FIXED VAL=\"10000000000.000000\" />"},
      {ObjPtr(new Bool(false)), "<BOOL VAL=\"false\" />"},
      {ObjPtr(new Null()), "<NULL />"},
      {ObjPtr(new Str(StringRef("Hello"))), "<STRING ENCODING=\"ASCII\">Hello</STRING>"},
      {ObjPtr(new Str(StringRef("a&b"))), "<STRING ENCODING=\"HEX\">612662</STRING>"},
  };
  for (Case& c : cases) EXPECT_EQ(Export(*c.obj), c.xml);
  const Byte zero[] = {'a', 0, 'b'};
  Str with_zero(zero, 3);
  // The text ends at its first zero character.
  EXPECT_EQ(Export(with_zero), "<STRING ENCODING=\"ASCII\">a</STRING>");
  Str long_text(StringRef(std::string(5000, 'p')));
  EXPECT_EQ(Export(long_text).substr(0, 25), "<STRING ENCODING=\"HEX\">70");
  Str control(StringRef("<"));
  EXPECT_EQ(Export(control), "<STRING ENCODING=\"HEX\">3C</STRING>");
}

TEST(ObjXML, ContainersCarryKeysAndCutCycles) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* d = doc->CreateIndirectDict();
  d->PutNew<Name>(Name("Type"), "Annot");
  Obj* arr = d->PutNew<Array>(Name("A"));
  arr->PushBackNew<Number>(1);
  d->Put(Name("Self"), d);
  EXPECT_EQ(Export(*d),
            "<DICT><ARRAY KEY=\"A\"><INT VAL=\"1\" /></ARRAY><NULL KEY=\"Self\" />"
            "<NAME VAL=\"Annot\" KEY=\"Type\" /></DICT>");
  Indirect* s = doc->CreateIndirectStream(StringRef("q 1 0 0 1 0 0 cm Q"));
  EXPECT_EQ(Export(*s),
            "<STREAM><INT VAL=\"18\" KEY=\"Length\" />"
            "<DATA ENCODING=\"ASCII\" MODE=\"FILTERED\">q 1 0 0 1 0 0 cm Q</DATA></STREAM>");
}

// A stream's data element holds the decoded data when that is safe text,
// else the raw bytes in hexadecimal.
TEST(ObjXML, StreamDataDecodedOrRaw) {
  struct Case {
    const char* raw;
    const char* filter;
    const char* data;
  } cases[] = {
      {"616263>", "ASCIIHexDecode", "<DATA ENCODING=\"ASCII\" MODE=\"FILTERED\">abc</DATA>"},
      {"3C3E>", "ASCIIHexDecode", "<DATA ENCODING=\"HEX\" MODE=\"RAW\">334333453E</DATA>"},
      {"abc", "NoSuchDecode", "<DATA ENCODING=\"HEX\" MODE=\"RAW\">616263</DATA>"},
  };
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    Indirect* s = doc->CreateIndirectStream(StringRef(c.raw));
    s->PutNew<Name>(Name("Filter"), c.filter);
    const std::string xml = Export(*s);
    EXPECT_NE(xml.find(c.data), std::string::npos) << xml;
  }
}

TEST(ObjXML, ReadingFactories) {
  bool data = true;
  ObjPtr b(CreateObjFromXMLElement("BOOL", "True", data));
  EXPECT_FALSE(b->GetBool());
  EXPECT_FALSE(data);
  ObjPtr i(CreateObjFromXMLElement("INT", "42", data));
  EXPECT_EQ(i->GetNumber(), 42);
  ObjPtr f(CreateObjFromXMLElement("FIXED", "-2.5", data));
  EXPECT_EQ(f->GetNumber(), -2.5);
  ObjPtr n(CreateObjFromXMLElement("NAME", "Off", data));
  EXPECT_STREQ(n->GetName(), "Off");
  ObjPtr d(CreateObjFromXMLElement("DATA", nullptr, data));
  EXPECT_TRUE(d->IsNull());
  EXPECT_TRUE(data);
  // A stream starts as an empty dictionary that the reader turns into the
  // stream once its data has been read.
  ObjPtr s(CreateObjFromXMLElement("STREAM", "", data));
  EXPECT_TRUE(s->IsDict() && !s->IsStream() && s->Size() == 0);
  EXPECT_FALSE(data);
  EXPECT_EQ(CreateObjFromXMLElement("UNKNOWN", "", data), nullptr);
  EXPECT_THROW(CreateObjFromXMLElement("INT", "x", data), std::invalid_argument);
  EXPECT_THROW(CreateObjFromXMLElement("INT", "99999999999", data), std::out_of_range);
  EXPECT_THROW(CreateObjFromXMLElement("FIXED", "", data), std::invalid_argument);
}
