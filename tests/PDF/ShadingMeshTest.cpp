// Free-form and lattice-form Gouraud triangle meshes read from the stream.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "PDF/Shading.h"
#include "ShadingTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using shdtest::BitWriter;
using shdtest::kNoException;
using shdtest::ThrownMessage;
using shdtest::RampFunction;
using shdtest::ShadingDoc;

// A mesh shading stream as object 10 (extra objects from 11).
struct OneMesh {
  // The shading refers to an object of this document, so the document has to outlive it.
  ShadingDoc doc;
  Shading sh;
  OneMesh(const std::string& dict, const std::string& data, const std::vector<std::string>& extra = {}) {
    doc.Stream(10, dict, data);
    // extra[0] becomes object 11, which is how a dictionary can name it as "11 0 R".
    for (std::size_t i = 0; i < extra.size(); ++i) doc.Object(static_cast<int>(11 + i), extra[i]);
    doc.Open();
    sh = Shading(doc.Get(10));
  }
  // The body runs before the members are destroyed, so the shading is let go while the document is
  // still open.
  ~OneMesh() { sh = Shading(); }
};

// With 8-bit samples this Decode leaves coordinates unchanged and divides gray by 255: raw 20
// stays 20, and raw 153 becomes 0.6.
const char* kFreeGray =
    "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
    " /Decode [0 255 0 255 0 1]";

// Free-form vertices of 8-bit flag, x, y and gray.
std::string FreeVertices(const std::vector<std::array<UInt32, 4>>& vs) {
  BitWriter w;
  // The four fields fill exactly four bytes, so no padding is needed between vertices.
  for (const auto& v : vs) w.Put(v[0], 8).Put(v[1], 8).Put(v[2], 8).Put(v[3], 8);
  return w.Bytes();
}

// Flag 0 starts a triangle, and the flags of its next two vertices are ignored, hence the 7s. Flag
// 1 keeps the last two corners of the previous triangle and flag 2 its first and last. After (0,
// 1, 2), vertex 3 with flag 1 gives (1, 2, 3), and vertex 4 with flag 2 gives (1, 3, 4).
TEST(ShadingMeshTest, FreeFormFlagsShareEdges) {
  OneMesh m(kFreeGray, FreeVertices({{0, 0, 0, 0}, {7, 10, 0, 51}, {7, 0, 10, 102},
                                     {1, 10, 10, 153}, {2, 20, 5, 204}, {0, 30, 30, 255}}));
  const Shd::GouraudMesh mesh = m.sh.GetGouraudMesh();
  // The sixth vertex opens a triangle that the data never completes. It is kept as a vertex but
  // adds no triangle.
  ASSERT_EQ(mesh.m_vertex_count, 6);
  ASSERT_EQ(mesh.m_triangle_count, 3);
  const Int32 want[3][3] = {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}};
  for (Int32 t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(mesh.mp_triangles[t].m_a, want[t][0]);
    EXPECT_EQ(mesh.mp_triangles[t].m_b, want[t][1]);
    EXPECT_EQ(mesh.mp_triangles[t].m_c, want[t][2]);
  }
  // Edge (1, 2) lies between triangles 0 and 1.
  EXPECT_EQ(mesh.mp_edges[1].m_from, 1);
  EXPECT_EQ(mesh.mp_edges[1].m_to, 2);
  EXPECT_EQ(mesh.mp_edges[1].m_tri1, 0);
  EXPECT_EQ(mesh.mp_edges[1].m_tri2, 1);
  // A mesh read from vertices has no list of boundary edges, and its vertices carry -1 as out edge
  // and as u. Code that uses these fields has to allow for that.
  EXPECT_EQ(mesh.m_boundary_edge_count, 0);
  EXPECT_EQ(mesh.mp_boundary_edges, nullptr);
  EXPECT_DOUBLE_EQ(mesh.mp_vertices[4].m_x, 20);
  EXPECT_DOUBLE_EQ(mesh.mp_vertices[3].m_color.Get(0), 0.6);
  EXPECT_EQ(mesh.mp_vertices[3].m_out_edge, -1);
  EXPECT_EQ(mesh.mp_vertices[3].m_u, -1.0);
  // The mesh is built once: a second request returns the same arrays.
  EXPECT_EQ(m.sh.GetGouraudMesh().mp_vertices, mesh.mp_vertices);
}

TEST(ShadingMeshTest, VerticesStartOnByteBoundaries) {
  // 2-bit flag, 4-bit coordinates and a 4-bit component: 14 bits per vertex.
  BitWriter w;
  // Align pads the 14 bits to 16. Without it the second vertex would start two bits too early for
  // a reader that skips to the next byte. The last vertex holds x = 2, y = 15 - 2 = 13 and gray 10
  // of 15.
  for (UInt32 i = 0; i < 3; ++i) w.Put(0, 2).Put(i, 4).Put(15 - i, 4).Put(i * 5, 4).Align();
  OneMesh m("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 4 /BitsPerComponent 4 /BitsPerFlag 2"
            " /Decode [0 15 0 15 0 1]",
            w.Bytes());
  const Shd::GouraudMesh mesh = m.sh.GetGouraudMesh();
  ASSERT_EQ(mesh.m_vertex_count, 3);
  EXPECT_DOUBLE_EQ(mesh.mp_vertices[2].m_x, 2);
  EXPECT_DOUBLE_EQ(mesh.mp_vertices[2].m_y, 13);
  EXPECT_DOUBLE_EQ(mesh.mp_vertices[2].m_color.Get(0), 10.0 / 15);
}

TEST(ShadingMeshTest, LatticeCellsAndEdges) {
  // Each cell gives two triangles, and a shared edge is counted once. Nine vertices make 2 x 2
  // cells: 8 triangles, and 6 horizontal + 6 vertical + 4 diagonal = 16 edges. With 11, the two
  // vertices of the unfinished fourth row are kept but form no cell. Five vertices complete just
  // one row, so there are no triangles or edges.
  struct Case {
    int vertices;
    Int32 triangles, edges;
  } cases[] = {{9, 8, 16}, {11, 8, 16}, {6, 4, 9}, {5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertices);
    BitWriter w;
    for (int i = 0; i < c.vertices; ++i) w.Put(static_cast<UInt32>(i % 3), 8).Put(static_cast<UInt32>(i / 3), 8).Put(0, 8);
    OneMesh m("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
              " /VerticesPerRow 3 /Decode [0 255 0 255 0 1]",
              w.Bytes());
    const Shd::GouraudMesh mesh = m.sh.GetGouraudMesh();
    EXPECT_EQ(mesh.m_vertex_count, c.vertices);
    EXPECT_EQ(mesh.m_triangle_count, c.triangles);
    EXPECT_EQ(mesh.m_edge_count, c.edges);
  }
  // Three rows of three: the edge (4, 5) of the second row's second cell
  // borders the cell above's second triangle.
  BitWriter w;
  for (int i = 0; i < 9; ++i) w.Put(static_cast<UInt32>(i % 3), 8).Put(static_cast<UInt32>(i / 3), 8).Put(0, 8);
  OneMesh m("/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
            " /VerticesPerRow 3 /Decode [0 255 0 255 0 1]",
            w.Bytes());
  const Shd::GouraudMesh mesh = m.sh.GetGouraudMesh();
  bool found = false;
  for (Int32 e = 0; e < mesh.m_edge_count; ++e) {
    const Shd::MeshEdge& edge = mesh.mp_edges[e];
    // Cells run row by row with two triangles each. The top right cell owns triangles 2 and 3, and
    // the bottom right one 6 and 7, so this edge joins 3 above to 6 below.
    if (edge.m_from == 4 && edge.m_to == 5) {
      found = true;
      EXPECT_EQ(edge.m_tri1, 3);
      EXPECT_EQ(edge.m_tri2, 6);
    }
  }
  EXPECT_TRUE(found);
}

TEST(ShadingMeshTest, DictionaryErrors) {
  // For DeviceRGB, Decode needs ten numbers without a function: x, y and three component ranges.
  // With a function it needs six, as one range for t replaces the components. The cases that test
  // something else keep to these lengths so that they get as far as their own check.
  const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 ";
  struct Case {
    std::string dict;
    std::vector<std::string> extra;
    std::string message;
  } cases[] = {
      {"/ShadingType 5 " + rgb + "/VerticesPerRow 1 /Decode [0 1 0 1 0 1 0 1 0 1]", {},
       "VerticesPerRow must be greater than 2"},
      {"/ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 1 0]", {}, "Bad Decode array"},
      {"/ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode 5", {}, "Bad Decode array"},
      {"/ShadingType 4 /ColorSpace 11 0 R /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
       " /Decode [0 1 0 1 0 1] /Function " + RampFunction(3),
       {"[/Indexed /DeviceRGB 0 <FF0000>]"}, "Indexed color space is not allowed if evaluation function is present"},
      {"/ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function " + RampFunction(1), {},
       "Bad Function entry in Type 4 shading"},
      {"/ShadingType 5 " + rgb + "/VerticesPerRow 2 /Decode [0 1 0 1 0 1] /Function [" + RampFunction(3) + " " +
           RampFunction(1) + " " + RampFunction(1) + "]",
       {}, "Bad Function entry in Type 5 shading"},
      // More functions than components would write past the colour.
      {"/ShadingType 4 " + rgb + "/BitsPerFlag 8 /Decode [0 1 0 1 0 1] /Function [" + RampFunction(1) + " " +
           RampFunction(1) + " " + RampFunction(1) + " " + RampFunction(1) + "]",
       {}, "Bad Function entry in Type 4 shading"},
      {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8"
       " /Decode [0 1 0 1 0 1 0 1 0 1]",
       {}, "BitsPerCoordinate of a mesh shading must be between 1 and 32"},
      {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 40 /BitsPerFlag 8"
       " /Decode [0 1 0 1 0 1 0 1 0 1]",
       {}, "BitsPerComponent of a mesh shading must be between 1 and 32"},
      {"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8"
       " /Decode [0 1 0 1 0 1 0 1 0 1]",
       {}, "The dictionary does not contain required key: BitsPerFlag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    // Building the shading must succeed even with a bad dictionary, since it happens outside
    // ThrownMessage. The error belongs to the mesh request.
    OneMesh m(c.dict, std::string(8, '\0'), c.extra);
    EXPECT_EQ(ThrownMessage([&] { m.sh.GetGouraudMesh(); }), c.message);
  }
}

TEST(ShadingMeshTest, ColourDecodingRules) {
  // Decode ranges that do not match the colour space are refused, a cut
  // vertex fails in the bit reader, and a failed build is retried from scratch.
  BitWriter w;
  // The vertex has two component bytes to match the two colour ranges in Decode. The data is
  // therefore long enough, and the failure comes from DeviceGray having one component.
  w.Put(0, 8).Put(1, 8).Put(2, 8).Put(3, 8).Put(4, 8);
  OneMesh two_ranges("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
                     " /BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1]",
                     w.Bytes());
  EXPECT_EQ(ThrownMessage([&] { two_ranges.sh.GetGouraudMesh(); }), "Invalid parameter in type 4 shading");

  // A vertex takes four bytes, so six bytes hold the first one whole and just the flag and x of
  // the second.
  OneMesh cut(kFreeGray, FreeVertices({{0, 0, 0, 0}, {0, 1, 1, 1}}).substr(0, 6));
  EXPECT_EQ(ThrownMessage([&] { cut.sh.GetGouraudMesh(); }), "BitsPerSample per sample is not valid.");
  EXPECT_EQ(ThrownMessage([&] { cut.sh.GetGouraudMesh(); }), "BitsPerSample per sample is not valid.");

  // Indexed: the decoded index, truncated and wrapped to 8 bits, picks the
  // base colour. Decode 0..510 turns raw 150 into index 300 -> 44.
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += i == 44 ? "00FF00" : "000000";
  BitWriter iw;
  iw.Put(0, 8).Put(0, 8).Put(0, 8).Put(150, 8);
  OneMesh indexed("/ShadingType 4 /ColorSpace [/Indexed /DeviceRGB 255 <" + palette +
                      ">] /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 510]",
                  iw.Bytes());
  const Shd::GouraudMesh im = indexed.sh.GetGouraudMesh();
  // A lone vertex forms no triangle, yet its colour is decoded and can be checked.
  ASSERT_EQ(im.m_vertex_count, 1);
  EXPECT_DOUBLE_EQ(im.mp_vertices[0].m_color.Get(1), 1.0);
  EXPECT_DOUBLE_EQ(im.mp_vertices[0].m_color.Get(0), 0.0);

  // A single function maps t to the whole colour; Decode ranges beyond the
  // component range are clamped.
  BitWriter fw;
  fw.Put(0, 8).Put(0, 8).Put(0, 8).Put(128, 8);
  // The raw values 128 and 255 serve two meshes: the function mesh below and the one with the wide
  // Decode range.
  fw.Put(0, 8).Put(0, 8).Put(0, 8).Put(255, 8);
  OneMesh fn("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
             " /Decode [0 1 0 1 0 1] /Function " + RampFunction(3),
             fw.Bytes());
  const Shd::GouraudMesh fm = fn.sh.GetGouraudMesh();
  ASSERT_EQ(fm.m_vertex_count, 2);
  EXPECT_NEAR(fm.mp_vertices[0].m_color.Get(2), 128.0 / 255, 1e-12);
  // Raw 128 decodes to -1 + 4 * 128 / 255, about 1.008, and raw 255 to 3. Both are cut to 1, the
  // top of the gray range.
  OneMesh wide("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8"
               " /Decode [0 1 0 1 -1 3]",
               fw.Bytes());
  const Shd::GouraudMesh wm = wide.sh.GetGouraudMesh();
  EXPECT_DOUBLE_EQ(wm.mp_vertices[0].m_color.Get(0), 1.0);
  EXPECT_DOUBLE_EQ(wm.mp_vertices[1].m_color.Get(0), 1.0);
}

TEST(ShadingMeshTest, RecordOutlivesTheShadingAndThreadsShareOneBuild) {
  Shd::GouraudMesh kept;
  {
    OneMesh m(kFreeGray, FreeVertices({{0, 0, 0, 0}, {0, 10, 0, 51}, {0, 0, 10, 102}}));
    std::vector<Shd::GouraudMesh> got(4);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that was sized beforehand, so the results
    // need no lock. The one thing the threads share is the shading.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { got[i] = m.sh.GetGouraudMesh(); });
    for (std::thread& t : threads) t.join();
    // Equal pointers show that the threads got the same arrays and not equal copies from separate
    // builds.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(got[i].mp_vertices, got[0].mp_vertices);
    kept = got[0];
  }
  // The shading and its document are gone by now. The record has to keep its arrays alive by
  // itself, or these reads would touch freed memory.
  ASSERT_EQ(kept.m_triangle_count, 1);
  EXPECT_DOUBLE_EQ(kept.mp_vertices[1].m_x, 10);
}

}  // namespace
}  // namespace PDF
}  // namespace zel

namespace zel {
namespace PDF {
namespace {

TEST(ShadingMeshTest, AShadingThatNamesItselfAsItsFunctionFailsCleanly) {
  // Found by fuzzing: the mesh's function is the shading's own object, which
  // the document has already bound as a shading.
  OneMesh m(std::string(kFreeGray) + " /Function 10 0 R", FreeVertices({{0, 0, 0, 0}, {0, 10, 0, 0}, {0, 0, 10, 0}}));
  // Creating the shading does not look at its function, so the self-reference goes unnoticed until
  // the mesh is requested.
  ASSERT_TRUE(m.sh.IsValid());
  EXPECT_EQ(ThrownMessage([&] { m.sh.GetGouraudMesh(); }), "Corrupt Function");
  // A function bound first keeps the object from becoming a shading.
  ShadingDoc doc;
  doc.Object(10, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>");
  doc.Open();
  // f stays alive through both checks below, so the object remains bound as a function while they
  // run.
  const Function f(doc.Get(10));
  EXPECT_NE(ThrownMessage([&] { Shading(doc.Get(10)); }), kNoException);
  // Binding the object as a function a second time works, so the refusal above is due to the
  // change of kind and not to the object being in use.
  EXPECT_EQ(ThrownMessage([&] { Function again(doc.Get(10)); }), kNoException);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
