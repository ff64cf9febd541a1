// The vertex writer's packed formats as OpenGL itself reads them: the bytes
// go into a vertex buffer with the GL type and normalisation of each format,
// a vertex shader passes the attribute on, and transform feedback captures
// what the shader saw (OpenGL 3.3 core under X, Xvfb in CI).
#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Assets/Gfx/MeshBuilder.h"
#include "Assets/Gfx/VertexWriter.h"

using namespace Oryol;

namespace {

// Ties an engine format to the arguments of glVertexAttribPointer. The two counts can differ:
// ThreeComponentPackedWriteHasZeroW writes three floats into a format from which GL reads four
// components.
struct GlFormat {
  VertexFormat::Code format;
  int size;       // components GL reads
  GLenum type;
  bool normalized;
  int components;  // floats the writer takes
};

// The OpenGL interpretation of each engine vertex format.
const GlFormat kFormats[] = {
    {VertexFormat::Float2, 2, GL_FLOAT, false, 2},
    {VertexFormat::Float3, 3, GL_FLOAT, false, 3},
    {VertexFormat::Float4, 4, GL_FLOAT, false, 4},
    {VertexFormat::Byte4, 4, GL_BYTE, false, 4},
    {VertexFormat::Byte4N, 4, GL_BYTE, true, 4},
    {VertexFormat::UByte4, 4, GL_UNSIGNED_BYTE, false, 4},
    {VertexFormat::UByte4N, 4, GL_UNSIGNED_BYTE, true, 4},
    {VertexFormat::Short2, 2, GL_SHORT, false, 2},
    {VertexFormat::Short2N, 2, GL_SHORT, true, 2},
    {VertexFormat::Short4, 4, GL_SHORT, false, 4},
    {VertexFormat::Short4N, 4, GL_SHORT, true, 4},
    {VertexFormat::Int10_2N, 4, GL_UNSIGNED_INT_2_10_10_10_REV, true, 4},
};

// Inputs per vertex (x, y, z, w), in and beyond every format's range.
const float kInputs[][4] = {
    {0.5f, -0.5f, 1.0f, 0.0f},   {-1.0f, 1.0f, 0.25f, 0.75f}, {3.9f, -3.9f, 300.7f, -5.0f},
    {1e6f, -1e6f, 0.1f, 0.333f}, {-2.0f, 2.0f, -0.2f, 0.9f},  {0.0f, 0.004f, 127.5f, 1.5f},
};
constexpr int kNumVertices = sizeof(kInputs) / sizeof(kInputs[0]);

// What the format keeps of a value, decoded as OpenGL 3.3 decodes it.
float expected(const GlFormat& f, float v, int component) {
  auto clampf = [](float x, float lo, float hi) { return std::fmin(std::fmax(x, lo), hi); };
  switch (f.format) {
    case VertexFormat::Byte4:
      return std::trunc(clampf(v, -128, 127));
    case VertexFormat::Byte4N:
      return std::fmax(std::round(clampf(v, -1, 1) * 127) / 127.0f, -1.0f);
    case VertexFormat::UByte4:
      return std::trunc(clampf(v, 0, 255));
    case VertexFormat::UByte4N:
      return std::round(clampf(v, 0, 1) * 255) / 255.0f;
    case VertexFormat::Short2:
    case VertexFormat::Short4:
      return std::trunc(clampf(v, -32768, 32767));
    case VertexFormat::Short2N:
    case VertexFormat::Short4N:
      return std::fmax(std::round(clampf(v, -1, 1) * 32767) / 32767.0f, -1.0f);
    case VertexFormat::Int10_2N:
      // Three components have ten bits and the last has two, so w can only be 0, 1/3, 2/3 or 1. An
      // input of 0.75 gives 2.25, stored as 2.
      return component < 3 ? std::round(clampf(v, 0, 1) * 1023) / 1023.0f : std::round(clampf(v, 0, 1) * 3) / 3.0f;
    default:
      return v;
  }
}

class VertexFormatGl : public testing::Test {
 protected:
  // Each test gets its own context. It has to be current before the GL functions are resolved and
  // the program is built, so the order of these steps matters.
  void SetUp() override {
    QSurfaceFormat fmt;
    fmt.setVersion(3, 3);
    fmt.setProfile(QSurfaceFormat::CoreProfile);
    surface.setFormat(fmt);
    surface.create();
    context.setFormat(fmt);
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    gl = context.versionFunctions<QOpenGLFunctions_3_3_Core>();
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(gl->initializeOpenGLFunctions());
    program = buildProgram();
    ASSERT_NE(program, 0u);
  }
  void TearDown() override {
    // gtest calls TearDown() even after a fatal failure in SetUp(), so either member may still be
    // unset. The program is deleted while the context is current.
    if (gl && program) gl->glDeleteProgram(program);
    context.doneCurrent();
  }

  GLuint buildProgram() {
    const char* vs =
        "#version 330 core\n"
        "layout(location = 0) in vec4 attr;\n"
        "out vec4 captured;\n"
        "void main() { captured = attr; gl_Position = vec4(0.0); }\n";
    const char* fs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    GLuint v = gl->glCreateShader(GL_VERTEX_SHADER);
    gl->glShaderSource(v, 1, &vs, nullptr);
    gl->glCompileShader(v);
    GLuint f = gl->glCreateShader(GL_FRAGMENT_SHADER);
    gl->glShaderSource(f, 1, &fs, nullptr);
    gl->glCompileShader(f);
    GLuint p = gl->glCreateProgram();
    gl->glAttachShader(p, v);
    gl->glAttachShader(p, f);
    const char* varyings[] = {"captured"};
    // The captured outputs are fixed at link time, so they must be named before glLinkProgram().
    gl->glTransformFeedbackVaryings(p, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    gl->glLinkProgram(p);
    GLint ok = 0;
    // The link status covers compilation too, because a program with a shader that failed to
    // compile does not link.
    gl->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // The shaders are still attached, so GL just marks them and frees them along with the program.
    gl->glDeleteShader(v);
    gl->glDeleteShader(f);
    // Zero is never a valid program name, and SetUp() takes it as failure.
    return ok ? p : 0;
  }

  // Feeds the bytes to GL as one attribute and returns what the shader saw.
  std::vector<float> capture(const GlFormat& f, const std::vector<uint8>& bytes, int stride) {
    GLuint vao = 0, vbo = 0, tfb = 0;
    gl->glGenVertexArrays(1, &vao);
    // The core profile has no default vertex array, so one must be bound before attributes are
    // set.
    gl->glBindVertexArray(vao);
    gl->glGenBuffers(1, &vbo);
    gl->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    // Attribute 0 is tied to the buffer bound to GL_ARRAY_BUFFER at this moment; the null pointer
    // is a byte offset of zero.
    gl->glVertexAttribPointer(0, f.size, f.type, f.normalized ? GL_TRUE : GL_FALSE, stride, nullptr);
    gl->glEnableVertexAttribArray(0);
    gl->glGenBuffers(1, &tfb);
    gl->glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, tfb);
    // The shader writes a vec4 for each vertex, which is four floats or 16 bytes.
    gl->glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, kNumVertices * 16, nullptr, GL_STATIC_READ);
    gl->glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, tfb);
    gl->glUseProgram(program);
    // Nothing needs to be drawn, and capture happens before rasterisation, so the later stages are
    // switched off.
    gl->glEnable(GL_RASTERIZER_DISCARD);
    // The mode has to agree with the draw call. Points give exactly one record per vertex, in
    // vertex order.
    gl->glBeginTransformFeedback(GL_POINTS);
    gl->glDrawArrays(GL_POINTS, 0, kNumVertices);
    gl->glEndTransformFeedback();
    gl->glDisable(GL_RASTERIZER_DISCARD);
    std::vector<float> out(kNumVertices * 4);
    // glBindBufferBase() also left the buffer bound to the general target, which is what this call
    // reads from.
    gl->glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, kNumVertices * 16, out.data());
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl->glDeleteBuffers(1, &tfb);
    gl->glDeleteBuffers(1, &vbo);
    gl->glDeleteVertexArrays(1, &vao);
    return out;
  }

  // Declared before the context, so it is destroyed after it.
  QOffscreenSurface surface;
  QOpenGLContext context;
  QOpenGLFunctions_3_3_Core* gl = nullptr;
  GLuint program = 0;
};

}  // namespace

TEST_F(VertexFormatGl, WriterOutputIsWhatGlReads) {
  for (const GlFormat& f : kFormats) {
    // Built through the mesh builder, as the render engine builds meshes.
    MeshBuilder mb;
    mb.NumVertices = kNumVertices;
    mb.Layout = VertexLayout({{VertexAttr::Position, f.format}});
    mb.Begin();
    for (int i = 0; i < kNumVertices; i++) {
      const float* v = kInputs[i];
      // Picks the overload that matches the number of floats the format takes.
      switch (f.components) {
        case 2:
          mb.Vertex(i, VertexAttr::Position, v[0], v[1]);
          break;
        case 3:
          mb.Vertex(i, VertexAttr::Position, v[0], v[1], v[2]);
          break;
        default:
          mb.Vertex(i, VertexAttr::Position, v[0], v[1], v[2], v[3]);
          break;
      }
    }
    // The distance between vertices comes from the engine's layout, so a wrong byte size would
    // show up as shifted values from the second vertex on.
    const int stride = mb.Layout.GetByteSize();
    const SetupAndData<MeshSetup> mesh = mb.Build();
    std::vector<uint8> bytes(mesh.Data.Data(), mesh.Data.Data() + mesh.Data.Size());
    const std::vector<float> seen = capture(f, bytes, stride);
    for (int i = 0; i < kNumVertices; i++) {
      for (int c = 0; c < 4; c++) {
        // Components the format does not carry read as GL's defaults (0, 0, 0, 1).
        const float want = c < f.size ? expected(f, kInputs[i][c], c) : (c == 3 ? 1.0f : 0.0f);
        // The tolerance grows with the value: 1e-6 up to 1, but about 0.03 at 32767, since float
        // precision is relative.
        EXPECT_NEAR(seen[i * 4 + c], want, 1e-6f * std::fmax(1.0f, std::fabs(want)))
            << VertexFormat::ToString(f.format) << " vertex " << i << " component " << c;
      }
    }
  }
}

TEST_F(VertexFormatGl, ThreeComponentPackedWriteHasZeroW) {
  std::vector<uint8> bytes(kNumVertices * 4);
  for (int i = 0; i < kNumVertices; i++) {
    ASSERT_NE(VertexWriter::Write3(&bytes[i * 4], VertexFormat::UByte4N, kInputs[i][0], kInputs[i][1], kInputs[i][2]),
              nullptr);
  }
  // GL is told to read four components, so w comes from the fourth stored byte and not from the
  // default of 1 that a three-component attribute would get.
  const GlFormat f = {VertexFormat::UByte4N, 4, GL_UNSIGNED_BYTE, true, 3};
  const std::vector<float> seen = capture(f, bytes, 4);
  // An exact comparison is fine here, because a stored zero byte normalises to exactly 0.
  for (int i = 0; i < kNumVertices; i++) EXPECT_EQ(seen[i * 4 + 3], 0.0f);
}
