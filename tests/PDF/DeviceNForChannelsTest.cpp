// DeviceN spaces for image channels: the colorant names, the NChannel
// attributes and their reuse of the document's own Separation spaces, and
// Lab appearances through the colour engine or without one.
#include "PDF/Color/DeviceNForChannels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "CMS/CMSBase.h"
#include "Filters/FilterReader.h"
#include "ColorTestSupport.h"
#include "PDF/Color/SepCollector.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

std::vector<std::string> NamesOf(SDF::Obj* array) {
  std::vector<std::string> out;
  for (UInt32 i = 0; i < array->Size(); ++i) out.push_back(array->GetAt(i)->GetName());
  return out;
}

std::vector<std::string> KeysOf(SDF::Obj* dict) {
  std::vector<std::string> out;
  for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) out.push_back(it->first->GetName());
  return out;
}

// Sets the engine kind for one test and turns it off again.
struct Engine {
  explicit Engine(Int32 kind) { CMS::SetColorManagement(kind); }
  ~Engine() { CMS::SetColorManagement(CMS::e_disabled); }
};

// The document's spot spaces: object 10 (Spot) and 12 (Spot again, a
// later number), object 11 (Other) nested in a dictionary only.
test::ColorDoc& SpotDoc(test::ColorDoc& d) {
  return d.Object(10, "[/Separation /Spot /DeviceCMYK 20 0 R]")
      .Object(11, "<< /CS [/Separation /Other /DeviceCMYK 20 0 R] >>")
      .Object(12, "[/Separation /Spot /DeviceRGB 20 0 R]")
      .Object(13, "[/Separation /Three /DeviceCMYK]")
      .Object(20, "<< /FunctionType 2 /Domain [0 1] /C1 [1 0 0 0] /N 1 >>");
}

TEST(DeviceNForChannels, CollectorKeepsTheFirstSeparationObjectPerName) {
  test::ColorDoc d;
  SpotDoc(d).Open();
  Color::SepCollector c;
  d.Doc().AcceptAll(c);
  ASSERT_EQ(c.m_seps.size(), 1u);
  EXPECT_EQ(c.m_seps["Spot"]->GetObjNum(), 10u);
}

TEST(DeviceNForChannels, NamesColorantsAndReusedSpots) {
  const double lab[3] = {50, 60, -20};
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> expect_names, expect_colorants;
  } cases[] = {
      {"process and a spot the document has", {"Cyan", "Magenta", "Yellow", "Black", "Spot"},
       {"Cyan", "Magenta", "Yellow", "Black", "Spot"}, {"Spot"}},
      {"unnamed channels", {"", "Spot", ""}, {"Color0", "Spot", "Color2"}, {"Color0", "Color2", "Spot"}},
      {"alpha and a nested-only spot", {"Other", "Alpha"}, {"Other", "Alpha"}, {"Other"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ColorDoc d;
    SDF::SDFDoc& doc = SpotDoc(d).Open();
    const std::vector<const double*> labs(c.names.size(), lab);
    const ColorSpace cs = Color::CreateDeviceNForChannels(doc, c.names, labs);
    SDF::Obj* a = cs.GetSDFObj();
    ASSERT_EQ(a->Size(), 5u);
    EXPECT_STREQ(a->GetAt(0)->GetName(), "DeviceN");
    EXPECT_TRUE(a->GetAt(1)->IsIndirect());
    EXPECT_EQ(NamesOf(a->GetAt(1)), c.expect_names);
    EXPECT_STREQ(a->GetAt(2)->GetName(), "DeviceCMYK");
    EXPECT_EQ(a->GetAt(3)->FindObj("FunctionType")->GetNumber(), 4);
    SDF::Obj* attrs = a->GetAt(4);
    EXPECT_STREQ(attrs->FindObj("Subtype")->GetName(), "NChannel");
    SDF::Obj* process = attrs->FindObj("Process");
    ASSERT_TRUE(process->IsIndirect());
    EXPECT_STREQ(process->FindObj("ColorSpace")->GetName(), "DeviceCMYK");
    EXPECT_EQ(NamesOf(process->FindObj("Components")), (std::vector<std::string>{"Cyan", "Magenta", "Yellow", "Black"}));
    SDF::Obj* colorants = attrs->FindObj("Colorants");
    ASSERT_TRUE(colorants->IsIndirect());
    EXPECT_EQ(KeysOf(colorants), c.expect_colorants);
    if (SDF::Obj* spot = colorants->FindObj("Spot")) EXPECT_EQ(spot->GetObjNum(), 10u);
    if (SDF::Obj* other = colorants->FindObj("Other")) EXPECT_GT(other->GetObjNum(), 20u);  // made new
  }
}

// A new spot's CMYK equivalent (the C1 of its function): the Lab colour
// through the engine, nothing without an engine or without a Lab colour.
TEST(DeviceNForChannels, LabColoursThroughTheEngine) {
  const double magenta[3] = {50, 80, -10}, white[3] = {100, 0, 0};
  struct Case {
    Int32 engine;
    const double* lab;
    bool some_ink, magenta_leads;
  } cases[] = {{CMS::e_little_cms, magenta, true, true},
               {CMS::e_little_cms, white, false, false},
               {CMS::e_little_cms, nullptr, false, false},
               {CMS::e_disabled, magenta, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.engine << (c.lab ? c.lab[0] : -1));
    Engine engine(c.engine);
    test::ColorDoc d;
    SDF::SDFDoc& doc = d.Open();
    const ColorSpace cs = Color::CreateDeviceNForChannels(doc, {"Ink"}, {c.lab});
    SDF::Obj* sep = cs.GetSDFObj()->GetAt(4)->FindObj("Colorants")->FindObj("Ink");
    ASSERT_TRUE(sep && sep->IsArray());
    SDF::Obj* c1 = sep->GetAt(3)->FindObj("C1");
    double ink = 0, cmyk[4];
    for (UInt32 k = 0; k < 4; ++k) ink += cmyk[k] = c1->GetAt(k)->GetNumber();
    EXPECT_EQ(ink > 0.05, c.some_ink);
    if (c.magenta_leads) EXPECT_GT(cmyk[1], std::max({cmyk[0], cmyk[2], cmyk[3]}));
    // The tint transform adds the channel's CMYK when the engine gives it;
    // a first channel without a Lab colour stands for cyan.
    Filters::Filter::Ptr f = cs.GetSDFObj()->GetAt(3)->GetDecodedStream();
    std::vector<Byte> program;
    Filters::FilterReader(*f).ReadAll(program);
    const bool adds = std::string(program.begin(), program.end()).find("mul") != std::string::npos;
    EXPECT_EQ(adds, !c.lab || c.engine == CMS::e_little_cms);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
