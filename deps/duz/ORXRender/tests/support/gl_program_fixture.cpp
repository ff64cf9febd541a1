/*
 * Runs each test in a fresh offscreen GL context and turns driver complaints into test failures.
 * SetUp resets the debug record, creates the environment, checks the context and clears the engine
 * log; TearDown destroys the environment and then checks the error count. Shaders are compiled
 * directly through the driver to obtain their logs and active uniforms, separately from the
 * engine's own program. Render ties the draw kit together from mesh to read-back, and the free
 * functions at the end compare the resulting images. The engine log is shared by the whole
 * process, so access to it goes through a mutex.
 */
#include "gl_program_fixture.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <mutex>

#include <opencv2/imgproc.hpp>

#include "Core/Core.h"
#include "Core/Log.h"
#include "Core/Logger.h"
#include "gl_debug_callback.h"

namespace orxrender_test {

using namespace Oryol;

namespace {

// Keeps the engine's log lines (installed once per process).
class EngineLog : public Logger {
 public:
  // The static makes registration happen once, however many tests call this. The local reference
  // ends with the lambda, so the raw pointer relies on the log keeping the one it was given.
  static EngineLog& Get() {
    static EngineLog* log = [] {
      auto ptr = MakeRef<EngineLog>();
      EngineLog* raw = ptr.get();
      Log::AddLogger(ptr);
      return raw;
    }();
    return *log;
  }
  void VPrint(Log::Level, const char* fmt, va_list args) override {
    // Longer messages are cut to 2047 characters. Formatting is done before taking the lock, so
    // the lock covers only the append.
    char buf[2048];
    vsnprintf(buf, sizeof(buf), fmt, args);
    std::lock_guard<std::mutex> lock(mutex);
    lines.emplace_back(buf);
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// This needs a current context, so it can be used only while the environment is alive.
QOpenGLExtraFunctions* glf() { return QOpenGLContext::currentContext()->extraFunctions(); }

std::string shaderLog(GLuint shader) {
  GLint len = 0;
  glf()->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
  // The reported length includes the closing zero, so 1 still means an empty log.
  if (len <= 1) return {};
  std::string text(size_t(len), '\0');
  glf()->glGetShaderInfoLog(shader, len, nullptr, &text[0]);
  // Drops the closing zero from the string. Left in, it would make the text differ from an equal
  // one without it.
  text.resize(std::strlen(text.c_str()));
  return text;
}

std::string programLog(GLuint program) {
  GLint len = 0;
  glf()->glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
  if (len <= 1) return {};
  std::string text(size_t(len), '\0');
  glf()->glGetProgramInfoLog(program, len, nullptr, &text[0]);
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

// Returns a copy made under the lock, so the caller can walk through it while more lines arrive.
std::vector<std::string> EngineLogLines() {
  EngineLog& log = EngineLog::Get();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.lines;
}

void ClearEngineLog() {
  EngineLog& log = EngineLog::Get();
  std::lock_guard<std::mutex> lock(log.mutex);
  log.lines.clear();
}

void GLProgramTest::SetUp() {
  orxoryol_test_support::glDebugRecord() = orxoryol_test_support::GLDebugRecord();
  // The logger goes in before the environment is created, and the lines from set-up are discarded
  // by the last step, so a test starts with an empty log.
  EngineLog::Get();
  env = std::make_unique<OffscreenEnv>(nullptr, sampleCount);
  ctx = env->GetAppContext();
  gfx = ctx->gfx();
  ASSERT_TRUE(env->IsValid());
  const QSurfaceFormat format = QOpenGLContext::currentContext()->format();
  ASSERT_EQ(format.profile(), QSurfaceFormat::CoreProfile);
  // Version 3.3 becomes 33 and 4.6 becomes 46, so one comparison covers both parts.
  ASSERT_GE(format.majorVersion() * 10 + format.minorVersion(), 33);
  // The callback belongs to a GL context, so it has to be installed again for each new
  // environment.
  orxoryol_test_support::installGLDebugCallback();
  ClearEngineLog();
}

void GLProgramTest::TearDown() {
  // GoogleTest calls TearDown even after a failed assertion in SetUp, so there may be no
  // environment to take down.
  if (!env) return;
  // The environment goes first, so that errors raised while it releases its resources are still
  // counted below. ctx and gfx were obtained through it and are cleared with it.
  env.reset();
  ctx = nullptr;
  gfx = nullptr;
  EXPECT_EQ(orxoryol_test_support::glDebugRecord().errors, 0) << orxoryol_test_support::glDebugRecord().text;
}

// The caller owns the returned program and must delete it. Logs are appended, so text already in
// log stays.
unsigned GLProgramTest::CompileDirect(const ShaderSetup& setup, std::string& log) {
  QOpenGLExtraFunctions* f = glf();
  auto compile = [&](GLenum kind, const String& text, const char* what) -> GLuint {
    const GLuint s = f->glCreateShader(kind);
    const char* src = text.CStr();
    f->glShaderSource(s, 1, &src, nullptr);
    f->glCompileShader(s);
    const std::string l = shaderLog(s);
    // The log is taken before the status is looked at, so warnings from a successful compile are
    // kept too.
    if (!l.empty()) log += std::string(what) + ": " + l;
    GLint ok = 0;
    f->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      f->glDeleteShader(s);
      return 0;
    }
    return s;
  };
  const GLuint vs = compile(GL_VERTEX_SHADER, setup.VertexShaderSource(ShaderLang::GLSL330), "vertex");
  const GLuint fs = compile(GL_FRAGMENT_SHADER, setup.FragmentShaderSource(ShaderLang::GLSL330), "fragment");
  // Both stages have been compiled by now, so log covers both even when the first one failed. The
  // stage that did compile is deleted here.
  if (!vs || !fs) {
    if (vs) f->glDeleteShader(vs);
    if (fs) f->glDeleteShader(fs);
    return 0;
  }
  const GLuint prog = f->glCreateProgram();
  f->glAttachShader(prog, vs);
  f->glAttachShader(prog, fs);
  const VertexLayout& layout = setup.InputLayout();
  for (int i = 0; i < layout.GetNumComponents(); i++) {
    const VertexAttr::Code a = layout.ComponentAt(i).GetAttr();
    // Bindings take effect only at the next link, so they must come before it. Each attribute gets
    // its code as its location, matched by the name the code converts to.
    f->glBindAttribLocation(prog, GLuint(a), VertexAttr::ToString(a));
  }
  f->glLinkProgram(prog);
  // An attached shader is only marked for deletion and goes away with the program, so this can be
  // done straight after linking.
  f->glDeleteShader(vs);
  f->glDeleteShader(fs);
  const std::string l = programLog(prog);
  if (!l.empty()) log += "link: " + l;
  GLint ok = 0;
  f->glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    f->glDeleteProgram(prog);
    return 0;
  }
  return prog;
}

Id GLProgramTest::CreateProgram(const ShaderSetup& setup) {
  std::string log;
  const GLuint prog = CompileDirect(setup, log);
  EXPECT_NE(prog, 0u) << setup.Locator.Location().CStr() << "\n" << log;
  EXPECT_EQ(log, "") << setup.Locator.Location().CStr();
  // The direct program serves only for the checks. These are non-fatal, so the engine's resource
  // is created even if they fail.
  if (prog) glf()->glDeleteProgram(prog);
  return gfx->CreateResource(setup);
}

std::vector<ActiveUniform> GLProgramTest::Reflect(const ShaderSetup& setup) {
  std::string log;
  const GLuint prog = CompileDirect(setup, log);
  std::vector<ActiveUniform> out;
  // A failed build is reported and yields an empty list. Warnings alone are ignored here, unlike
  // in CreateProgram.
  if (!prog) {
    ADD_FAILURE() << log;
    return out;
  }
  QOpenGLExtraFunctions* f = glf();
  GLint count = 0;
  f->glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; i++) {
    char name[256] = {};
    GLint size = 0;
    GLenum type = 0;
    f->glGetActiveUniform(prog, GLuint(i), sizeof(name), nullptr, &size, &type, name);
    ActiveUniform u;
    u.name = name;
    u.size = size;
    u.type = type;
    // The resource queries have their own index space, so the uniform is looked up again by name.
    // They became core in OpenGL 4.3, above the 3.3 that SetUp asks for, so the driver must offer
    // them.
    const GLuint index = f->glGetProgramResourceIndex(prog, GL_UNIFORM, name);
    const GLenum props[2] = {GL_REFERENCED_BY_VERTEX_SHADER, GL_REFERENCED_BY_FRAGMENT_SHADER};
    GLint refs[2] = {0, 0};
    // Both properties come back from one call, in the order of props: vertex first, then fragment.
    f->glGetProgramResourceiv(prog, GL_UNIFORM, index, 2, props, 2, nullptr, refs);
    u.vertex = refs[0] != 0;
    u.fragment = refs[1] != 0;
    out.push_back(u);
  }
  f->glDeleteProgram(prog);
  return out;
}

Id GLProgramTest::MakeTexture(const cv::Mat& image, bool linear) {
  const Id id = CreateImageTexture(gfx, image, linear);
  EXPECT_TRUE(id.IsValid()) << "texture of type " << image.type();
  return id;
}

Target GLProgramTest::MakeTarget(int width, int height, bool floats) {
  const Target t = CreateTarget(gfx, width, height, floats);
  EXPECT_TRUE(t.pass.IsValid());
  return t;
}

// Mesh and pipeline are created before the pass begins, and the pixels are read only after it has
// ended. Each call creates new ones, so a test that renders in a loop adds resources on every
// round.
cv::Mat GLProgramTest::Render(const Target& target, const DrawSpec& spec, const cv::Scalar& clear) {
  const Id mesh = CreateGrid(gfx, spec);
  EXPECT_TRUE(mesh.IsValid());
  const Id pip = CreatePipeline(gfx, spec);
  EXPECT_TRUE(pip.IsValid());
  gfx->BeginPass(target.pass, PassAction::Clear(PassColor(float(clear[0]), float(clear[1]), float(clear[2]),
                                                          float(clear[3]))));
  DrawGrid(gfx, target, spec, mesh, pip);
  gfx->EndPass();
  return ReadTarget(gfx, target);
}

cv::Mat RgbaToBgr(const cv::Mat& rgba) {
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

cv::Mat BgrToRgba(const cv::Mat& bgr) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  return rgba;
}

// Only the first three channels count, so both images need at least three and differences in alpha
// are ignored. An empty mask means the whole image.
double MaxRgbDifference(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  CV_Assert(a.size() == b.size() && a.type() == b.type());
  std::vector<cv::Mat> ca, cb;
  cv::split(a, ca);
  cv::split(b, cb);
  double worst = 0.0;
  for (int c = 0; c < 3; c++) {
    cv::Mat d;
    cv::absdiff(ca[size_t(c)], cb[size_t(c)], d);
    double m = 0.0;
    cv::minMaxLoc(d, nullptr, &m, nullptr, nullptr, mask);
    worst = std::max(worst, m);
  }
  return worst;
}

double RgbPsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  CV_Assert(a.size() == b.size() && a.type() == b.type() && a.depth() == CV_8U);
  double sum = 0.0;
  long count = 0;
  for (int y = 0; y < a.rows; y++) {
    for (int x = 0; x < a.cols; x++) {
      if (!mask.empty() && !mask.at<uint8_t>(y, x)) continue;
      // Stepping by x * channels as bytes holds only for 8-bit images, which the assertion above
      // ensures.
      const uint8_t* pa = a.ptr<uint8_t>(y) + x * a.channels();
      const uint8_t* pb = b.ptr<uint8_t>(y) + x * b.channels();
      for (int c = 0; c < 3; c++) {
        const double d = double(pa[c]) - double(pb[c]);
        sum += d * d;
      }
      count += 3;
    }
  }
  // A mask that selects nothing gives 0, so a check for a minimum quality fails instead of passing
  // on no data.
  if (count == 0) return 0.0;
  const double mse = sum / double(count);
  // Equal images would divide by zero, so they get 99. A difference of 1 in every channel gives
  // mse = 1 and about 48.1 dB.
  return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace orxrender_test
