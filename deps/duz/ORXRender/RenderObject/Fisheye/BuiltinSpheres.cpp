/*
 * Builds sphere meshes on the CPU and serialises them into byte buffers. An icosahedron is
 * subdivided the wanted number of times, its triangles are then given one winding, and the result
 * is written as a 64-byte header, the vertices and the triangle indices.
 */
#include "RenderObject/Fisheye/BuiltinSpheres.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace orxrender {

namespace {

using Face = std::array<int32_t, 3>;

struct Mesh {
  std::vector<glm::vec3> vertices;
  std::vector<Face> faces;
};

// The icosahedron: the lower pole, a ring of five below the equator, a ring
// of five above it (turned by 36 degrees), the upper pole.
Mesh icosahedron() {
  const double pi = 3.14159265358979323846;
  // At this latitude, about 26.57 degrees, all edges of the icosahedron have the same length, so
  // the subdivided triangles stay close to even in size.
  const double lat = std::atan(0.5);
  Mesh m;
  m.vertices.push_back(glm::vec3(0.0f, -1.0f, 0.0f));
  for (int ring = 0; ring < 2; ring++) {
    const double y = ring == 0 ? -std::sin(lat) : std::sin(lat), r = std::cos(lat);
    for (int i = 0; i < 5; i++) {
      const double a = 2 * pi * i / 5 + (ring == 1 ? pi / 5 : 0.0);
      m.vertices.push_back(glm::vec3(float(r * std::cos(a)), float(y), float(r * std::sin(a))));
    }
  }
  m.vertices.push_back(glm::vec3(0.0f, 1.0f, 0.0f));
  for (int i = 0; i < 5; i++) {
    // Vertices 1 to 5 are the lower ring, 6 to 10 the upper one, 0 and 11 the poles. The modulo
    // closes the rings: for i = 4, l1 is 1 and u1 is 6.
    const int l0 = 1 + i, l1 = 1 + (i + 1) % 5, u0 = 6 + i, u1 = 6 + (i + 1) % 5;
    m.faces.push_back({0, l0, l1});
    m.faces.push_back({l0, u0, l1});
    m.faces.push_back({l1, u0, u1});
    m.faces.push_back({11, u1, u0});
  }
  return m;
}

// Each triangle into four, the new vertices (shared along an edge) pushed
// out to the unit sphere.
Mesh subdivide(const Mesh& in) {
  Mesh out;
  out.vertices = in.vertices;
  std::map<std::pair<int32_t, int32_t>, int32_t> middle;
  auto between = [&](int32_t a, int32_t b) {
    // Neighbouring triangles may name their common edge in either direction. Ordering the pair
    // gives both the same key, so the edge gets one new vertex: 12 vertices and 30 edges make 42,
    // not 72.
    const std::pair<int32_t, int32_t> key(std::min(a, b), std::max(a, b));
    const auto it = middle.find(key);
    if (it != middle.end()) return it->second;
    out.vertices.push_back(glm::normalize(in.vertices[a] + in.vertices[b]));
    const auto index = static_cast<int32_t>(out.vertices.size() - 1);
    middle.emplace(key, index);
    return index;
  };
  for (const Face& f : in.faces) {
    const int32_t ab = between(f[0], f[1]), bc = between(f[1], f[2]), ca = between(f[2], f[0]);
    out.faces.push_back({f[0], ab, ca});
    out.faces.push_back({ab, f[1], bc});
    out.faces.push_back({ca, bc, f[2]});
    out.faces.push_back({ab, bc, ca});
  }
  return out;
}

knife::ReadOnlyBufferRef pack(int subdivisions) {
  Mesh m = icosahedron();
  for (int i = 0; i < subdivisions; i++) m = subdivide(m);
  // Counter-clockwise seen from outside.
  for (Face& f : m.faces) {
    const glm::vec3 a = m.vertices[f[0]], b = m.vertices[f[1]], c = m.vertices[f[2]];
    // The sum of the corners points outwards from the centre. A normal against it means clockwise
    // winding, and swapping two corners turns it round.
    if (glm::dot(glm::cross(b - a, c - a), a + b + c) < 0.0f) std::swap(f[1], f[2]);
  }
  const auto v = static_cast<int32_t>(m.vertices.size()), n = static_cast<int32_t>(m.faces.size());
  // The header holds the vertex and triangle counts in its first 8 bytes and zeros in the rest.
  // For 642 vertices and 1280 triangles: 64 + 7704 + 15360 = 23128 bytes.
  std::vector<uint8_t> bytes(64 + 12 * size_t(v) + 12 * size_t(n), 0);
  std::memcpy(bytes.data(), &v, 4);
  std::memcpy(bytes.data() + 4, &n, 4);
  uint8_t* p = bytes.data() + 64;
  for (const glm::vec3& x : m.vertices) {
    const float xyz[3] = {x.x, x.y, x.z};
    std::memcpy(p, xyz, 12);
    p += 12;
  }
  for (const Face& f : m.faces) {
    std::memcpy(p, f.data(), 12);
    p += 12;
  }
  return knife::ReadOnlyBufferRef(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

// The first call builds both meshes, whichever level it asks for. The references stay valid until
// the program's statics are destroyed.
const knife::ReadOnlyBufferRef& BuiltinIcoSphere(int divideLevel) {
  static const knife::ReadOnlyBufferRef three = pack(3);
  static const knife::ReadOnlyBufferRef four = pack(4);
  return divideLevel == 0 ? three : four;
}

}  // namespace orxrender
