// The mesh importer's four source kinds: OBJ texts (files and buffers) over
// tinyobjloader and packed binary meshes, on meshes the test writes itself;
// the refusals, and face indices outside the vertices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Util/MeshImporter.h"
#include "llog_testing/scratch_folder.h"

namespace orxrender {
namespace {

using Vertices = std::vector<MeshImporter::Vertex>;
using Faces = std::vector<MeshImporter::Face>;

// The process id keeps runs that share a scratch folder from touching each other's files.
std::string tempPath(const std::string& name) {
  return llog_testing::ScratchTempDir() + "mesh_importer_" + std::to_string(::getpid()) + "_" + name;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The length is passed explicitly, so zero bytes inside or at the end of the string count as data.
// Binary meshes and the zero-byte cases depend on this.
knife::ReadOnlyBufferRef bufferOf(const std::string& bytes) {
  return knife::ReadOnlyBufferRef(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

// An icosphere of one subdivision (42 vertices, 80 triangles), with vertex
// positions that print exactly in 9 significant digits.
void icosphere(Vertices& v, Faces& f) {
  // The golden ratio, about 1.618, which places the 12 base vertices so that all 30 edges have
  // equal length. Subdividing adds one vertex per edge, 12 + 30 = 42, and splits each of the 20
  // faces into four, giving 80.
  const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
  v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
       {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  f = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
       {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
       {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  std::map<std::pair<int, int>, int> mid;
  auto middle = [&](int a, int b) {
    // Two neighbouring triangles walk their shared edge in opposite directions, 5 to 0 in the
    // first face and 0 to 5 in the second. Ordering the pair gives both the same key, so the
    // midpoint is created once and not duplicated.
    const auto key = std::minmax(a, b);
    auto it = mid.find(key);
    if (it != mid.end()) return it->second;
    // The midpoint is computed in a local before push_back, which may move the vertices that v[a]
    // and v[b] refer to. It stays on the edge and is not pushed out to the sphere.
    MeshImporter::Vertex m;
    for (int k = 0; k < 3; k++) m[k] = (v[a][k] + v[b][k]) / 2;
    v.push_back(m);
    return mid[key] = int(v.size() - 1);
  };
  Faces next;
  for (const auto& tri : f) {
    const int a = middle(tri[0], tri[1]), b = middle(tri[1], tri[2]), c = middle(tri[2], tri[0]);
    // The three corner triangles and the middle one keep the winding of the parent. The first face
    // {0, 11, 5} creates vertices 12, 13 and 14 and becomes {0, 12, 14}, {11, 13, 12}, {5, 14, 13}
    // and {12, 13, 14}.
    next.push_back({tri[0], a, c});
    next.push_back({tri[1], b, a});
    next.push_back({tri[2], c, b});
    next.push_back({a, b, c});
  }
  f = next;
}

std::string objText(const Vertices& v, const Faces& f) {
  std::string s = "# icosphere\no sphere\n";
  char line[128];
  for (const auto& p : v) {
    // Nine significant digits are enough to bring any float back exactly, which lets the tests
    // compare vertices with ==. The three values after the position are a vertex colour, which
    // must not end up in the positions.
    std::snprintf(line, sizeof(line), "v %.9g %.9g %.9g 0.5 0.5 0.5\n", p[0], p[1], p[2]);
    s += line;
  }
  for (const auto& t : f) {
    // OBJ counts vertices from 1, the face arrays from 0.
    std::snprintf(line, sizeof(line), "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
    s += line;
  }
  return s;
}

// Layout: a 64-byte header with the vertex and face counts as two int32 values at its start and
// zeros after them, then 12 bytes per vertex and 12 per face. The icosphere takes 64 + 504 + 960 =
// 1528 bytes. Copying the vectors whole relies on both element types being three packed 4-byte
// values.
std::string binaryMesh(const Vertices& v, const Faces& f) {
  std::string s(64, '\0');
  const int32_t counts[2] = {int32_t(v.size()), int32_t(f.size())};
  std::memcpy(s.data(), counts, 8);
  s.append(reinterpret_cast<const char*>(v.data()), v.size() * 12);
  s.append(reinterpret_cast<const char*>(f.data()), f.size() * 12);
  return s;
}

TEST(MeshImporter, AQuadCubeIsTriangulated) {
  const std::string cube =
      "o cube\n"
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "vn 0 0 1\nvt 0 0\n"
      "f 1/1/1 2/1/1 3/1/1 4/1/1\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 5 1 4 8\n";
  auto importer = MeshImporter::FromObjBuffer(bufferOf(cube));
  ASSERT_TRUE(importer->Parse());
  EXPECT_EQ(importer->GetKind(), OBJ_BUFFER);
  ASSERT_EQ(importer->GetVertices().size(), 8u);
  // Six quads give two triangles each.
  ASSERT_EQ(importer->GetFaces().size(), 12u);
  EXPECT_EQ(importer->GetVertices()[6], (MeshImporter::Vertex{1, 1, 1}));
  // The first quad's two triangles, by position indices (texture and normal
  // indices dropped), together covering its four corners.
  std::set<int32_t> corners;
  // Which diagonal splits the quad is left open. The test asks only that the indices stay below 4
  // and that all four corners occur.
  for (int t = 0; t < 2; t++) {
    for (int32_t i : importer->GetFaces()[t]) {
      EXPECT_LT(i, 4);
      corners.insert(i);
    }
  }
  EXPECT_EQ(corners.size(), 4u);
}

TEST(MeshImporter, AnIcosphereReadsTheSameThroughAllFourKinds) {
  Vertices v;
  Faces f;
  icosphere(v, f);
  ASSERT_EQ(v.size(), 42u);
  ASSERT_EQ(f.size(), 80u);
  const std::string obj = objText(v, f), bin = binaryMesh(v, f);
  const std::string objPath = tempPath("sphere.obj"), binPath = tempPath("sphere.bin");
  writeFile(objPath, obj);
  writeFile(binPath, bin);
  std::string objWithZero = obj;
  // A text buffer that ends in a zero byte must parse to the same mesh as one without it.
  objWithZero.push_back('\0');
  std::vector<std::unique_ptr<MeshImporter>> importers;
  importers.push_back(MeshImporter::FromObjFile(objPath));
  importers.push_back(MeshImporter::FromObjBuffer(bufferOf(obj)));
  importers.push_back(MeshImporter::FromObjBuffer(bufferOf(objWithZero)));
  importers.push_back(MeshImporter::FromBinaryFile(binPath));
  importers.push_back(MeshImporter::FromBinaryBuffer(bufferOf(bin)));
  // The setters on one importer.
  auto reused = std::make_unique<MeshImporter>();
  // The setter called last decides both the kind and the source: the seven bytes given first are
  // no mesh, and the importer must still read the OBJ file.
  reused->SetBinaryBuffer(bufferOf("nothing"));
  reused->SetObjFile(objPath);
  importers.push_back(std::move(reused));
  const MeshSourceKind kinds[] = {OBJ_FILE, OBJ_BUFFER, OBJ_BUFFER, BINARY_FILE, BINARY_BUFFER, OBJ_FILE};
  for (size_t i = 0; i < importers.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(importers[i]->GetKind(), kinds[i]);
    ASSERT_TRUE(importers[i]->Parse());
    // Exact equality, order included: the importer may neither reorder nor merge vertices or
    // faces.
    EXPECT_EQ(importers[i]->GetVertices(), v);
    EXPECT_EQ(importers[i]->GetFaces(), f);
  }
  std::filesystem::remove(objPath);
  std::filesystem::remove(binPath);
}

TEST(MeshImporter, MalformedOrOversizedMeshesAreRefused) {
  const std::string bigPath = tempPath("big.obj");
  // The mesh itself is valid and the filler is an OBJ comment, so the size alone decides. 10485760
  // is 10 * 1024 * 1024; this file exceeds it by the length of the mesh text, while the next one
  // subtracts that length and lands on the limit exactly.
  writeFile(bigPath, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n#" + std::string(10485760, 'x'));
  const std::string limitPath = tempPath("limit.obj");
  const std::string small = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n#";
  writeFile(limitPath, small + std::string(10485760 - small.size(), 'x'));
  struct Case {
    const char* what;
    std::unique_ptr<MeshImporter> importer;
    bool parses;
  };
  // A plain array, because a vector's initializer list would have to copy the importers, and
  // unique_ptr cannot be copied.
  Case cases[] = {
      {"two shapes",
       MeshImporter::FromObjBuffer(bufferOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                            "o a\nf 1 2 3\no b\nf 2 4 3\n")),
       false},
      // The reader drops faces of fewer than three vertices and triangulates
      // every other: the only face of two vertices leaves no triangle first,
      // and before a triangle it is gone.
      {"a first face of two vertices only", MeshImporter::FromObjBuffer(bufferOf("v 0 0 0\nv 1 0 0\nf 1 2\n")),
       false},
      {"a first face of two vertices before a triangle",
       MeshImporter::FromObjBuffer(bufferOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\nf 1 2 3\n")), true},
      {"no faces", MeshImporter::FromObjBuffer(bufferOf("v 0 0 0\nv 1 0 0\n")), false},
      {"an empty buffer", MeshImporter::FromObjBuffer(knife::ReadOnlyBufferRef()), false},
      {"a zero byte only", MeshImporter::FromObjBuffer(bufferOf(std::string(1, '\0'))), false},
      {"a face past the vertices", MeshImporter::FromObjBuffer(bufferOf("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n")), false},
      {"a missing file", MeshImporter::FromObjFile(tempPath("none.obj")), false},
      {"a file over 10 MiB", MeshImporter::FromObjFile(bigPath), false},
      {"a file of exactly 10 MiB", MeshImporter::FromObjFile(limitPath), true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.importer->Parse(), c.parses);
  }
  std::filesystem::remove(bigPath);
  std::filesystem::remove(limitPath);
}

TEST(MeshImporter, BinaryFaceIndicesOutsideTheVerticesAreRefused) {
  const Vertices v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // With three vertices the valid indices are 0 to 2. The cases below try the first value past the
  // end, a negative one and the largest int32, the last two in the second face, so that checking
  // the first face alone is not enough.
  auto parse = [&](const Faces& f) { return MeshImporter::FromBinaryBuffer(bufferOf(binaryMesh(v, f)))->Parse(); };
  EXPECT_TRUE(parse({{0, 1, 2}, {2, 1, 0}}));
  EXPECT_FALSE(parse({{0, 1, 3}}));
  EXPECT_FALSE(parse({{0, 1, 2}, {-1, 1, 2}}));
  EXPECT_FALSE(parse({{0, 1, 2}, {0, 2147483647, 2}}));
  // A refused parse keeps what the importer held.
  auto importer = MeshImporter::FromBinaryBuffer(bufferOf(binaryMesh(v, {{0, 1, 2}})));
  ASSERT_TRUE(importer->Parse());
  // The same importer gets a bad source after a good parse. The faces of the first mesh must
  // survive, so results may be replaced only once the new data has passed its checks.
  importer->SetBinaryBuffer(bufferOf(binaryMesh(v, {{0, 5, 2}})));
  EXPECT_FALSE(importer->Parse());
  EXPECT_EQ(importer->GetFaces(), (Faces{{0, 1, 2}}));
  // No vertices: any face is outside; none at all is an empty mesh.
  EXPECT_FALSE(MeshImporter::FromBinaryBuffer(bufferOf(binaryMesh({}, {{0, 0, 0}})))->Parse());
  // A header with two zero counts is a valid empty mesh, whereas an OBJ text without faces is
  // refused.
  EXPECT_TRUE(MeshImporter::FromBinaryBuffer(bufferOf(binaryMesh({}, {})))->Parse());
}

}  // namespace
}  // namespace orxrender
