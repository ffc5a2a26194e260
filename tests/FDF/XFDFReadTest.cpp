// The XFDF reader and the custom appearance parser, on tables of inline
// XML: what each element and attribute becomes in the scratch document, and
// the errors bad input ends in.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "FDF/CustomApParser.h"
#include "FDF/XFDFParser.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Forms/ImportContexts.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace FDF {
namespace {

using SDF::Obj;

// What one read of an XFDF text gave, stepped as the merge steps it.
struct Read {
  // Owns the objects that the raw pointers in annots refer to, so those pointers must not be used
  // once this Read is gone.
  RefCountedPtr<SDF::SDFDoc> scratch = PDF::CreateEmptyFDF();
  std::vector<Obj*> annots;
  // Runs parallel to annots: entry i is the parser's widget index at the moment annotation i was
  // collected, whatever kind of annotation it is.
  std::vector<Int32> widget_indexes;
  // One entry per report, not per field, so the same path can occur several times with a growing
  // list of values.
  std::vector<std::pair<std::string, std::vector<std::string>>> fields;
  std::vector<std::string> ids;
};

std::unique_ptr<Read> ReadXFDF(const std::string& xml) {
  auto r = std::make_unique<Read>();
  Filters::ExtBufInputFilter input{StringRef(xml)};
  Filters::FilterReader reader(input);
  XFDFParser p(reader, *r->scratch);
  while (true) {
    const bool started = p.Advance();
    // The caller keeps the depth: a step that returns true raises it by one and a step that
    // returns false lowers it by one at the bottom of the loop. The read ends at the false that
    // takes it below zero.
    if (started) ++p.m_target_depth;
    if (p.m_field_ready) {
      // The loop clears the flag before copying; left set, the same report would be collected
      // again on the next pass.
      p.m_field_ready = false;
      r->fields.emplace_back(p.m_ready_field_name, p.m_field_values);
    }
    if (p.m_annot_ready) {
      p.m_annot_ready = false;
      r->annots.push_back(p.m_annot->Resolve());
      r->widget_indexes.push_back(p.m_widget_index);
      // The finished dictionary now belongs to the result list, so the parser gets a fresh one.
      // Without this the next annotation's entries would land in the dictionary just collected.
      p.m_annot = r->scratch->CreateIndirectDict();
    } else if (p.m_in_delete && p.m_id_ready) {
      p.m_id_ready = false;
      r->ids.push_back(p.m_id);
    }
    // The end test comes last so that anything made ready by the final step has already been
    // collected.
    if (!started && --p.m_target_depth < 0) break;
  }
  return r;
}

// The body goes in unescaped, so a test can pass several sibling elements, and must escape special
// characters itself.
std::string Xfdf(const std::string& body) {
  return "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\">" + body + "</xfdf>";
}

std::string Annots(const std::string& body) { return Xfdf("<annots>" + body + "</annots>"); }

// EXPECT_EQ records a wrong count but does not stop the test, so an empty list has to give null
// here. With more than one annotation the first is still returned.
Obj* OnlyAnnot(const Read& r) {
  EXPECT_EQ(r.annots.size(), 1u);
  return r.annots.empty() ? nullptr : r.annots[0];
}

// Flattens an array to text so that one string comparison covers length, order and values. Numbers
// go through %g with six significant digits, so 128/255 reads 0.501961; names get a slash, other
// types become "?", and a null pointer gives "none". Text of an element beyond 31 characters is
// cut by the buffer.
std::string Numbers(Obj* arr) {
  std::string out;
  if (!arr) return "none";
  arr = arr->Resolve();
  for (UInt32 i = 0; i < arr->Size(); ++i) {
    char buf[32];
    Obj* v = arr->GetAt(i)->Resolve();
    if (v->IsNumber()) std::snprintf(buf, sizeof buf, "%g", v->GetNumber());
    else if (v->IsName()) std::snprintf(buf, sizeof buf, "/%s", v->GetName());
    else std::snprintf(buf, sizeof buf, "?");
    out += (i ? " " : "") + std::string(buf);
  }
  return out;
}

// Returns the content after the stream's filters have been undone, so the tests compare what was
// meant to be stored and not its compressed form.
std::string Bytes(Obj* stream) {
  Filters::Filter::Ptr f = stream->Resolve()->GetDecodedStream();
  Filters::FilterReader r(*f);
  std::string out;
  char buf[4096];
  for (size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

// Turns the outcome into a string that a table can hold. Common::Exception is caught first and its
// message returned bare; another standard exception gets the "std: " prefix, so it cannot pass for
// the named error a test expects.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  } catch (const std::exception& e) {
    return std::string("std: ") + e.what();
  }
  return "no exception";
}

// The reader and filter are local and end with the call, while the returned object is created
// against doc, which the caller keeps alive for as long as it looks at the result.
SDF::ObjPtr ParseAp(SDF::SDFDoc& doc, const std::string& xml) {
  Filters::ExtBufInputFilter input{StringRef(xml)};
  Filters::FilterReader reader(input);
  CustomApParser p(reader, doc);
  return p.Process();
}

TEST(CustomAp, Values) {
  RefCountedPtr<SDF::SDFDoc> doc = PDF::CreateEmptyFDF();
  SDF::ObjPtr d = ParseAp(*doc,
                          "<DICT><INT KEY=\"I\" VAL=\" 42abc\"/><BOOL KEY=\"B\" VAL=\"True\"/>"
                          "<BOOL KEY=\"T\" VAL=\"true\"/><FIXED KEY=\"F\" VAL=\"1.5\"/><NAME KEY=\"N\" VAL=\"Form\"/>"
                          "<STRING KEY=\"S\">one\ntwo</STRING><STRING KEY=\"E\"></STRING><NULL KEY=\"Z\"/>"
                          "<ARRAY KEY=\"A\"><INT VAL=\"1\"/><INT VAL=\"2\"/></ARRAY></DICT>");
  ASSERT_NE(d->FindObj("I"), nullptr);
  // Blanks before the digits and letters after them are ignored, so " 42abc" gives 42. Text with
  // no leading number is an error instead, as the Errors test shows with "abc".
  EXPECT_EQ(d->FindObj("I")->GetNumber(), 42);
  // The comparison is case-sensitive: "True" is not "true" and therefore reads as false, without
  // an error.
  EXPECT_FALSE(d->FindObj("B")->GetBool());
  EXPECT_TRUE(d->FindObj("T")->GetBool());
  EXPECT_EQ(d->FindObj("F")->GetNumber(), 1.5);
  EXPECT_STREQ(d->FindObj("N")->GetName(), "Form");
  EXPECT_EQ(d->FindObj("S")->GetAsPDFText(), "one\ntwo");
  EXPECT_EQ(d->FindObj("E")->GetAsPDFText(), "");
  // A null value in a dictionary is no entry.
  EXPECT_TRUE(!d->FindObj("Z") || d->FindObj("Z")->IsNull());
  EXPECT_EQ(Numbers(d->FindObj("A")), "1 2");
  EXPECT_EQ(ParseAp(*doc, "<DICT/>")->Size(), 0u);
}

TEST(CustomAp, Streams) {
  RefCountedPtr<SDF::SDFDoc> doc = PDF::CreateEmptyFDF();
  // DATA with no ENCODING is read as hex pairs, and the line break counts as a blank: 30 20 30 20
  // 6D are the characters "0 0 m". The NAME beside DATA ends up in the stream's own dictionary.
  SDF::ObjPtr hex = ParseAp(*doc,
                            "<DICT><STREAM KEY=\"N\"><NAME KEY=\"Subtype\" VAL=\"Form\"/>"
                            "<DATA>30 20 30\n 20 6D</DATA></STREAM></DICT>");
  Obj* n = hex->FindObj("N");
  ASSERT_TRUE(n && n->Resolve()->IsStream());
  EXPECT_EQ(Bytes(n), "0 0 m");
  EXPECT_STREQ(n->Resolve()->FindObj("Subtype")->GetName(), "Form");
  // ASCII data keeps its lines and is stored compressed, with the filter
  // list saying so before the declared one.
  SDF::ObjPtr ascii = ParseAp(*doc,
                              "<DICT><STREAM KEY=\"N\"><DATA ENCODING=\"ASCII\">0 0 m\n1 1 l</DATA></STREAM></DICT>");
  Obj* a = ascii->FindObj("N")->Resolve();
  EXPECT_EQ(Bytes(a), "0 0 m\n1 1 l");
  // Filter may be a single name or an array of names. In an array the first filter is the first
  // one applied when decoding, so that is where the compression has to stand.
  EXPECT_STREQ(a->FindObj("Filter")->IsArray() ? a->FindObj("Filter")->GetAt(0)->GetName()
                                                : a->FindObj("Filter")->GetName(),
               "FlateDecode");
}

TEST(CustomAp, Errors) {
  RefCountedPtr<SDF::SDFDoc> doc = PDF::CreateEmptyFDF();
  struct Case {
    const char* xml;
    const char* message;
  };
  // 4000000000 is a well-formed number but exceeds the signed 32-bit maximum of 2147483647, so it
  // gets a range message and not the "Invalid INT" one that "abc" gets. The messages quote the
  // offending text as it was written.
  const Case cases[] = {
      {"<DICT><FOO/></DICT>", "Unknown SDF element or corrupt custom AP object"},
      {"<ARRAY><DATA>00</DATA></ARRAY>", "Invalid custom AP: no dict inside the stream"},
      {"<DICT><INT KEY=\"I\" VAL=\"4000000000\"/></DICT>", "INT value '4000000000' out of range"},
      {"<DICT><INT KEY=\"I\" VAL=\"abc\"/></DICT>", "Invalid INT value 'abc'"},
      {"<DICT><FIXED KEY=\"I\" VAL=\"x\"/></DICT>", "Invalid FIXED value 'x'"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { ParseAp(*doc, c.xml); }), c.message) << c.xml;
}

TEST(XFDFRead, AnnotationAttributes) {
  struct Case {
    const char* attrs;
    const char* key;
    const char* expected;
  };
  // The flag rows are sums of PDF annotation bits: print 4 + noview 32 = 36, locked 128 +
  // lockedcontents 512 = 640. "togglenoview" must give 256 and "lockedcontents" 512 alone, which
  // fails if names are searched for as substrings, since they contain "noview" and "locked". L has
  // the start point first whichever attribute comes first, and page is kept as written, unlike on
  // a widget.
  const Case cases[] = {
      {"flags=\"print,noview\"", "F", "36"},
      {"flags=\"togglenoview\"", "F", "256"},
      {"flags=\"locked,lockedcontents\"", "F", "640"},
      {"flags=\"lockedcontents\"", "F", "512"},
      {"color=\"#FF8000\"", "C", "1 0.501961 0"},
      {"start=\"1,2\" end=\"3,4\"", "L", "1 2 3 4"},
      {"end=\"3,4\" start=\"1,2\"", "L", "1 2 3 4"},
      {"rect=\"1,2,3,4\"", "Rect", "1 2 3 4"},
      {"page=\"1\"", "Page", "1"},
      {"open=\"yes\"", "Open", "true"},
      {"open=\"no\"", "Open", "false"},
      {"icon=\"Comment\"", "Name", "/Comment"},
      {"replyType=\"GROUP\"", "RT", "/Group"},
      {"justification=\"centered\"", "Q", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    // All rows use a line element, so the conversions are tested by attribute name and not by the
    // annotation kind they usually go with.
    std::unique_ptr<Read> r = ReadXFDF(Annots(std::string("<line name=\"x\" ") + c.attrs + "/>"));
    Obj* a = OnlyAnnot(*r);
    ASSERT_TRUE(a);
    Obj* v = a->FindObj(c.key);
    ASSERT_TRUE(v);
    v = v->Resolve();
    // Stays empty for a value of some other type, which then fails the comparison because no row
    // expects an empty string.
    std::string got;
    if (v->IsArray()) got = Numbers(v);
    else if (v->IsBool()) got = v->GetBool() ? "true" : "false";
    else if (v->IsName()) got = std::string("/") + v->GetName();
    else if (v->IsNumber()) got = std::to_string(int(v->GetNumber()));
    EXPECT_EQ(got, c.expected);
  }
  // A name value is folded to Latin-1.
  std::unique_ptr<Read> r = ReadXFDF(Annots("<text name=\"x\" icon=\"Caf\xC3\xA9\"/>"));
  // The two UTF-8 bytes C3 A9 become the single byte E9.
  EXPECT_STREQ(OnlyAnnot(*r)->FindObj("Name")->GetName(), "Caf\xE9");
}

TEST(XFDFRead, WidgetAttributes) {
  struct Case {
    const char* attrs;
    double flags;
    double page;
    Int32 index;
  };
  // A widget starts from the print bit, 4, which the third row shows with no flags at all.
  // "NoPrint Hidden" removes it and adds 2. Names are separated by blanks here, so the
  // comma-joined pair sets neither flag and leaves 4. Pages go from one-based to zero-based, and
  // an index that is missing or not a number becomes 0.
  const Case cases[] = {
      {"flags=\"NoPrint Hidden\" page=\"1\"", 2, 0, 0},
      {"flags=\"Invisible,Hidden\" page=\"2\" index=\"x\"", 4, 1, 0},
      {"page=\"3\" index=\"2\"", 4, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    std::unique_ptr<Read> r = ReadXFDF(Annots(std::string("<widget field=\"f\" ") + c.attrs + "/>"));
    Obj* a = OnlyAnnot(*r);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->FindObj("F")->GetNumber(), c.flags);
    EXPECT_EQ(a->FindObj("Page")->GetNumber(), c.page);
    EXPECT_EQ(r->widget_indexes[0], c.index);
  }
}

TEST(XFDFRead, BadInputEndsInNamedErrors) {
  struct Case {
    // Owned strings, unlike the literal pointers of the other tables: Annots returns a temporary,
    // and a pointer into it would dangle once the table is built.
    std::string xml;
    std::string message;
  };
  // "414" fails for its odd number of digits and "4G" for a non-hex one. The two sound messages
  // differ by a blank before the colon, which tells a missing filter from a missing encoding. The
  // stamp row ends in the custom appearance parser's own message, so errors in appearance text
  // leave the XFDF read unchanged.
  const Case cases[] = {
      {Annots("<square name=\"s\" color=\"#F\"/>"), "Invalid colour '#F' in attribute 'color'"},
      {Annots("<square name=\"s\" interior-color=\"#GG0000\"/>"),
       "Invalid colour '#GG0000' in attribute 'interior-color'"},
      {Annots("<widget/>"), "XFDF widget element without a field attribute"},
      {Annots("<fileattachment name=\"f\"><data mimetype=\"application/x\">414</data></fileattachment>"),
       "Invalid Hexadecimal string in file attachment."},
      {Annots("<fileattachment name=\"f\"><data mimetype=\"application/x\">4G</data></fileattachment>"),
       "Invalid Hexadecimal string in file attachment."},
      {Annots("<sound name=\"s\"><data encoding=\"hex\">00</data></sound>"), "Corrupt sound stream : no encoding"},
      {Annots("<sound name=\"s\"><data filter=\"F\">00</data></sound>"), "Corrupt sound stream: no encoding"},
      {Annots("<stamp name=\"s\"><appearance>PEZPTy8+</appearance></stamp>"),
       "Unknown SDF element or corrupt custom AP object"},
      {"<xfdf><annots>", "XML Parsing error"},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { ReadXFDF(c.xml); }), c.message) << c.xml;
}

TEST(XFDFRead, FieldPaths) {
  // Nested names are joined with dots, and the path shrinks again as fields close: after "c" ends,
  // the value 3 belongs to "a.b" and starts a new list. "c" is reported twice, with one value and
  // then two, so a consumer that wants the final list takes the last report for a path.
  std::unique_ptr<Read> r = ReadXFDF(Xfdf(
      "<fields><field name=\"a\"><field name=\"b\"><field name=\"c\"><value>1</value><value>2</value></field>"
      "<value>3</value></field></field><field name=\"top\"/></fields>"
      "<field name=\"out\"><value>9</value></field>"));
  // Reported after each value, and at the end of a field that has none
  // left; values outside "fields" are not collected.
  using Report = std::pair<std::string, std::vector<std::string>>;
  const std::vector<Report> expected = {{"a.b.c", {"1"}}, {"a.b.c", {"1", "2"}}, {"a.b", {"3"}},
                                        {"a", {}},          {"top", {}},          {"out", {}}};
  EXPECT_EQ(r->fields, expected);
}

TEST(XFDFRead, DefaultAppearances) {
  struct Case {
    const char* body;
    const char* da;
  };
  // Colour components are divided by 255 and missing ones are 0, so r="255" alone gives "1 0 0
  // rg". A fill colour replaces the closing "0 g"; a stroke colour does not. A missing size
  // becomes 0. Tr is written before the font and Tz after it, and characters not allowed in a PDF
  // name turn into # and their hex code, such as #20 for a blank.
  const Case cases[] = {
      {"<font name=\"Helv\" size=\"12\"/>", "/Helv 12 Tf 0 g"},
      {"<fill-color r=\"255\"/><font name=\"Helv\"/>", " 1 0 0 rg/Helv 0 Tf"},
      {"<stroke-color/><font name=\"Helv\" size=\"9\"/>", " 0 0 0 RG/Helv 9 Tf 0 g"},
      // Attribute text cannot add operators: the name is escaped, a size
      // that is no number becomes 0, and non-numeric Tr and Tz are dropped.
      {"<font name=\"A B) Tj (\" size=\"9 Tf BT\" text-rendering=\"3 Tr q\"/>", "/A#20B#29#20Tj#20#28 0 Tf 0 g"},
      {"<font name=\"F\" size=\"8\" text-rendering=\"1\" horizontal-scaling=\"90\"/>", "1 Tr /F 8 Tf 90 Tz 0 g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The ffield stands before the annotations, and the widget picks up its settings through the
    // matching field name.
    std::unique_ptr<Read> r = ReadXFDF(Xfdf(std::string("<ffield name=\"T1\" type=\"Tx\">") + c.body +
                                            "</ffield><annots><widget field=\"T1\"/></annots>"));
    Obj* a = OnlyAnnot(*r);
    ASSERT_TRUE(a && a->FindObj("DA"));
    EXPECT_EQ(a->FindObj("DA")->GetAsPDFText(), c.da);
  }
  std::unique_ptr<Read> r = ReadXFDF(Xfdf("<ffield name=\"T1\" type=\"Tx\" flags=\"Multiline Required\"/>"
                                          "<ffield name=\"Lone\"/><annots><widget field=\"T1\" rotation=\"90\">"
                                          "<rect x1=\"10\" y1=\"20\" x2=\"110\" y2=\"40\"/><border style=\"dash\"/>"
                                          "</widget><widget field=\"Lone\"/></annots>"));
  ASSERT_EQ(r->annots.size(), 2u);
  Obj* w = r->annots[0];
  // Multiline is 4096 and Required is 2, together 4098.
  EXPECT_EQ(w->FindObj("Ff")->GetNumber(), 4098);
  EXPECT_STREQ(w->FindObj("FT")->GetName(), "Tx");
  // The box is 100 wide and 20 high. A rotation of 90 swaps the sides while the left edge 10 and
  // the top edge 40 stay put: right is 10 + 20 = 30 and bottom is 40 - 100 = -60.
  EXPECT_EQ(Numbers(w->FindObj("Rect")), "10 -60 30 40");
  // The border element names neither colour nor width, so black and a width of 1 are filled in.
  EXPECT_EQ(Numbers(w->FindObj("MK")->FindObj("BC")), "0 0 0");
  EXPECT_EQ(w->FindObj("BS")->Resolve()->FindObj("W")->GetNumber(), 1);
  // An ffield without a type gives its widget no FT entry.
  EXPECT_EQ(r->annots[1]->FindObj("FT"), nullptr);
}

TEST(XFDFRead, Actions) {
  std::unique_ptr<Read> r = ReadXFDF(Annots(
      "<widget field=\"f\"><actions><action trigger=\"U\"><goto><dest page=\"3\" fit=\"XYZ\" left=\"0\" "
      "top=\"792\" zoom=\"0\"/></goto><uri uri=\"http://x\"/></action><action trigger=\"E\">"
      "<submit-form format=\"HTML\" method=\"GET\"/></action></actions></widget>"
      "<link name=\"l\"><Action><GoTo><XYZ Page=\"1\" Left=\"10\" Top=\"20\" Zoom=\"0\"/></GoTo></Action>"
      "<Action><Launch/></Action><Action><URI Name=\"http://y\"/></Action></link>"
      "<link name=\"r\"><Dest><FitR Page=\"2\" Left=\"1\" Bottom=\"2\" Right=\"3\" Top=\"4\"/></Dest></link>"
      "<widget field=\"g\"><actions><action trigger=\"U\"><goto><dest page=\"1\" fit=\"FitR\" left=\"1\" "
      "bottom=\"2\" right=\"3\" top=\"4\"/></goto></action></actions></widget>"));
  // A wrong count has to stop the test here, because the checks below index the list directly.
  ASSERT_EQ(r->annots.size(), 4u);
  // The link has a Dest and no Action, yet its target also arrives as an action under A. Both the
  // capitalised link spelling and the lower-case widget spelling give the same array order, with
  // the page lowered by one.
  EXPECT_EQ(Numbers(r->annots[2]->FindObj("A")->Resolve()->FindObj("D")), "1 /FitR 1 2 3 4");
  EXPECT_EQ(Numbers(r->annots[3]->FindObj("A")->Resolve()->FindObj("D")), "0 /FitR 1 2 3 4");
  // Trigger "U" is stored directly under A, while "E" goes into the AA dictionary under its own
  // letter. Further actions in the same trigger hang off the first through Next.
  Obj* a = r->annots[0]->FindObj("A")->Resolve();
  EXPECT_STREQ(a->FindObj("S")->GetName(), "GoTo");
  EXPECT_EQ(Numbers(a->FindObj("D")), "2 /XYZ 0 792 0");
  EXPECT_STREQ(a->FindObj("Next")->Resolve()->FindObj("S")->GetName(), "URI");
  Obj* e = r->annots[0]->FindObj("AA")->Resolve()->FindObj("E")->Resolve();
  // The HTML format is bit value 4 and the GET method 8, which add up to 12.
  EXPECT_EQ(e->FindObj("Flags")->GetNumber(), 12);
  Obj* la = r->annots[1]->FindObj("A")->Resolve();
  EXPECT_EQ(Numbers(la->FindObj("D")), "0 /XYZ 10 20 0");
  // The empty Launch action is dropped; the URI action follows the GoTo.
  EXPECT_EQ(la->FindObj("Next")->Resolve()->FindObj("URI")->GetAsPDFText(), "http://y");
}

// A widget's lock and a link's Hide and ResetForm entries come from the
// attribute conversions.
TEST(XFDFRead, LockAndLinkActionEntries) {
  std::unique_ptr<Read> r = ReadXFDF(Annots(
      "<widget field=\"s\"><lock type=\"SigFieldLock\" action=\"Include\" fields=\"a,b\" permission=\"2\"/>"
      "</widget><link name=\"l\"><Action><Hide Hide=\"false\" Fields=\"x,y\"/></Action>"
      "<Action><ResetForm Fields=\"\" Flags=\"1\"/></Action></link>"));
  ASSERT_EQ(r->annots.size(), 2u);
  Obj* lock = r->annots[0]->FindObj("Lock");
  ASSERT_TRUE(lock && lock->IsDict());
  // The attributes turn into different types: type and action become names, the comma-separated
  // fields an array of strings, and permission a number under P.
  EXPECT_STREQ(lock->FindObj("Type")->GetName(), "SigFieldLock");
  EXPECT_STREQ(lock->FindObj("Action")->GetName(), "Include");
  Obj* fields = lock->FindObj("Fields");
  ASSERT_TRUE(fields && fields->IsArray());
  ASSERT_EQ(fields->Size(), 2u);
  EXPECT_EQ(fields->GetAt(1)->GetAsPDFText(), "b");
  EXPECT_EQ(lock->FindObj("P")->GetNumber(), 2);
  Obj* hide = r->annots[1]->FindObj("A")->Resolve();
  EXPECT_STREQ(hide->FindObj("S")->GetName(), "Hide");
  // PDF takes a missing H as true, so a false value has to be written out and cannot simply be
  // left off.
  EXPECT_FALSE(hide->FindObj("H")->GetBool());
  // A Hide action keeps its field list under T, whereas ResetForm would use Fields, although both
  // elements name the attribute Fields.
  ASSERT_EQ(hide->FindObj("T")->Size(), 2u);
  EXPECT_EQ(hide->FindObj("T")->GetAt(0)->GetAsPDFText(), "x");
  Obj* reset = hide->FindObj("Next")->Resolve();
  EXPECT_STREQ(reset->FindObj("S")->GetName(), "ResetForm");
  EXPECT_EQ(reset->FindObj("Flags")->GetNumber(), 1);
  // An empty list resets every field: no /Fields.
  EXPECT_EQ(reset->FindObj("Fields"), nullptr);
}

// Link destinations: the values of a kind's keys, zeros where missing,
// nothing without a page; attribute names compared exactly.
TEST(XFDFRead, LinkDestinations) {
  const struct {
    const char* element;
    const char* d;  // null: no /D
  } cases[] = {
      {"<FitR Page=\"3\" Left=\"10\" Bottom=\"20\" Right=\"110\" Top=\"220\"/>", "2 /FitR 10 20 110 220"},
      {"<XYZ Page=\"1\" Top=\"700\"/>", "0 /XYZ 0 700 0"},
      {"<FitBH Top=\"5\"/>", nullptr},
      {"<FitBH page=\"2\" Top=\"5\"/>", nullptr},
      {"<FitV Page=\"2\" Left=\"7\" Top=\"5\"/>", "1 /FitV 7"},
      {"<Fit Page=\"4\" Left=\"7\"/>", "3 /Fit"},
      {"<Named/>", nullptr},
      {"<Named Name=\"Chapter2\"/>", "/Chapter2"},
      {"<FitX Page=\"1\"/>", nullptr},
  };
  // Page="3" gives index 2. Attributes that a kind has no key for are dropped: FitV ignores Top
  // and Fit ignores Left. Named yields a bare name and needs no page, and the unknown element FitX
  // yields nothing even with a page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    std::unique_ptr<Read> r =
        ReadXFDF(Annots(std::string("<link name=\"l\"><Action><GoTo>") + c.element + "</GoTo></Action></link>"));
    ASSERT_EQ(r->annots.size(), 1u);
    Obj* a = r->annots[0]->FindObj("A");
    // Either a missing action or an action without D counts as no destination.
    Obj* d = a ? a->Resolve()->FindObj("D") : nullptr;
    if (!c.d) {
      EXPECT_EQ(d, nullptr);
    } else if (d && d->IsName()) {
      EXPECT_EQ(std::string("/") + d->GetName(), c.d);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(Numbers(d), c.d);
    }
  }
  // The order of the keys is the order of the numbers in the destination array, so Bottom must
  // come before Right for FitR. A kind outside the known ones, such as 9, falls back to the page
  // alone.
  EXPECT_EQ(DestinationKeys(0), (std::vector<std::string>{"Page", "Left", "Top", "Zoom"}));
  EXPECT_EQ(DestinationKeys(4), (std::vector<std::string>{"Page", "Left", "Bottom", "Right", "Top"}));
  for (int kind : {2, 6}) EXPECT_EQ(DestinationKeys(kind), (std::vector<std::string>{"Page", "Top"}));
  for (int kind : {3, 7}) EXPECT_EQ(DestinationKeys(kind), (std::vector<std::string>{"Page", "Left"}));
  for (int kind : {1, 5, 9}) EXPECT_EQ(DestinationKeys(kind), (std::vector<std::string>{"Page"}));
}

TEST(XFDFRead, AFirstAttributeHandlerStays) {
  std::map<std::string, AttributeTable::Converter> table;
  // The second registration under "F" must neither replace the first nor throw, so the order of
  // registration decides which converter is used.
  RegisterAttributeHandler(table, "F", &XFDFParser::ConvFlags);
  RegisterAttributeHandler(table, "F", &XFDFParser::ConvSize);
  RegisterAttributeHandler(table, "DL", &XFDFParser::ConvSize);
  // Checked before the lookups below, since operator[] on a map inserts an entry for a key it does
  // not find.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table["F"] == &XFDFParser::ConvFlags);
  EXPECT_TRUE(table["DL"] == &XFDFParser::ConvSize);
}

TEST(XFDFRead, FilesAndSounds) {
  std::unique_ptr<Read> r = ReadXFDF(Annots(
      "<fileattachment name=\"a\" file=\"my file.txt\" size=\"1234\"><data mimetype=\"application/x\">"
      "48656C6C6F</data></fileattachment>"
      "<fileattachment name=\"b\" file=\"plain.txt\"><data mimetype=\"text/plain\">Hi there</data></fileattachment>"
      "<fileattachment name=\"c\"><data>48 65 6c 6c 6f</data></fileattachment>"
      "<sound name=\"s\" bits=\"8\" rate=\"22050\" channels=\"2\" encoding=\"signed\">"
      "<data filter=\"FlateDecode\" encoding=\"hex\">0001</data></sound>"));
  ASSERT_EQ(r->annots.size(), 4u);
  Obj* fs = r->annots[0]->FindObj("FS")->Resolve();
  // F gets a version of the name with the blank replaced by an underscore and UF keeps the
  // original. When the name needs no change, as with plain.txt, UF is left out.
  EXPECT_EQ(fs->FindObj("F")->GetAsPDFText(), "my_file.txt");
  EXPECT_EQ(fs->FindObj("UF")->GetAsPDFText(), "my file.txt");
  Obj* ef = fs->FindObj("EF")->Resolve()->FindObj("F")->Resolve();
  // The mimetype decides how the data is read: "text/plain" is taken literally, while
  // "application/x" and a missing mimetype are read as hex, where 48656C6C6F is "Hello".
  EXPECT_EQ(Bytes(ef), "Hello");
  // Both sizes come from the size attribute and not from the data, which is five bytes long here.
  EXPECT_EQ(ef->FindObj("DL")->GetNumber(), 1234);
  EXPECT_EQ(ef->FindObj("Params")->Resolve()->FindObj("Size")->GetNumber(), 1234);
  Obj* fs2 = r->annots[1]->FindObj("FS")->Resolve();
  EXPECT_EQ(fs2->FindObj("UF"), nullptr);
  EXPECT_EQ(Bytes(fs2->FindObj("EF")->Resolve()->FindObj("F")), "Hi there");
  // Lower-case digits and blanks between pairs are accepted.
  EXPECT_EQ(Bytes(r->annots[2]->FindObj("FS")->Resolve()->FindObj("EF")->Resolve()->FindObj("F")), "Hello");
  Obj* snd = r->annots[3];
  Obj* st = snd->FindObj("Sound")->Resolve();
  EXPECT_EQ(st->FindObj("B")->GetNumber(), 8);
  EXPECT_EQ(st->FindObj("R")->GetNumber(), 22050);
  EXPECT_EQ(st->FindObj("C")->GetNumber(), 2);
  EXPECT_STREQ(st->FindObj("E")->GetName(), "Signed");
  EXPECT_STREQ(st->FindObj("Type")->GetName(), "Sound");
  // The sound's settings move from the annotation to the stream dictionary, so the annotation must
  // not keep them as well.
  for (const char* gone : {"B", "R", "E", "channels"}) EXPECT_EQ(snd->FindObj(gone), nullptr) << gone;
}

TEST(XFDFRead, RichTextAndCarriers) {
  std::unique_ptr<Read> r = ReadXFDF(Annots(
      "<freetext name=\"f\"><contents-richtext><body xmlns=\"http://www.w3.org/1999/xhtml\" dir=\"ltr\">"
      "<p a=\"x&quot;y\">a &amp; b<span>c&amp;</span></p></body></contents-richtext>"
      "<contents>plain</contents><defaultappearance>/Helv 9 Tf</defaultappearance></freetext>"
      "<text name=\"t\"><contents-richtext>just text</contents-richtext></text>"
      "<stamp name=\"s\"><imagedata>data:image/png;base64,AAAA</imagedata></stamp>"
      "<widget field=\"cb\"><aappearance name=\"Yes\"/></widget>"
      "<widget field=\"cc\"><aappearance name=\"off\"/></widget>"
      "<widget field=\"cd\"><aappearance name=\"On\\xE9\"/></widget>"));
  ASSERT_EQ(r->annots.size(), 6u);
  // The body is written back out as XML text, so entities the reader had resolved must be escaped
  // again, in attributes and in content alike. The result starts with an XML declaration at
  // position 0, followed by the body with its namespace.
  const std::string rc = r->annots[0]->FindObj("RC")->GetAsPDFText();
  EXPECT_NE(rc.find("<p a=\"x&quot;y\">a &amp; b<span>c&amp;</span></p>"), std::string::npos) << rc;
  EXPECT_EQ(rc.find("<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\""), 0u) << rc;
  EXPECT_NE(rc.find(" dir=\"ltr\">"), std::string::npos) << rc;
  EXPECT_EQ(r->annots[0]->FindObj("Contents")->GetAsPDFText(), "plain");
  EXPECT_EQ(r->annots[0]->FindObj("DA")->GetAsPDFText(), "/Helv 9 Tf");
  // Rich text without a body element is stored as it stands, with no XML declaration in front.
  EXPECT_EQ(r->annots[1]->FindObj("RC")->GetAsPDFText(), "just text");
  EXPECT_STREQ(r->annots[2]->FindObj("imagedata")->GetName(), "data:image/png;base64,AAAA");
  EXPECT_STREQ(r->annots[3]->FindObj("OnState")->GetName(), "Yes");
  // "off", even in lower case, means the box is not checked, so no on-state is recorded.
  EXPECT_EQ(r->annots[4]->FindObj("OnState"), nullptr);
  // The doubled backslash puts the four characters \xE9 into the XML; the reader turns that escape
  // into the single byte E9.
  EXPECT_STREQ(r->annots[5]->FindObj("OnState")->GetName(), "On\xE9");
}

TEST(XFDFRead, CommandsAndIds) {
  std::unique_ptr<Read> r = ReadXFDF(Xfdf("<delete><id>one</id><id>two</id></delete><id>three</id>"));
  // The third id stands outside "delete", and ReadXFDF collects ids just while m_in_delete is set.
  EXPECT_EQ(r->ids, (std::vector<std::string>{"one", "two"}));
}

TEST(XFDFRead, ElementTextIsCapped) {
  // The length follows the constant, but the expected message spells out the limit, 32 * 1024 *
  // 1024 = 33554432, so a change to the constant needs a change there too.
  std::string big(XFDFParser::kMaxElementText + 16, 'A');
  EXPECT_EQ(MessageOf([&] { ReadXFDF(Annots("<stamp name=\"s\"><appearance>" + big + "</appearance></stamp>")); }),
            "XFDF element text over 33554432 bytes");
}

}  // namespace
}  // namespace FDF
}  // namespace zel
