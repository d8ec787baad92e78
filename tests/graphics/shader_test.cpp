// kwShader on the real window: programs that paint from uniforms and from
// texture units, the driver's log mapped to files and lines, live reloading,
// nesting, and every refusal with its one line and no OpenGL error.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "graphics/kwgraphicsframe.h"
#include "graphics/kwshaderlog.h"
#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::pixelAt;
using kwtest::stdoutOf;

// Passes on the current colour and texture coordinate 0 under the fixed transform, so fragment
// shaders see kwSetColor's colour.
const char* const kVertex =
    "#version 120\n"
    "void main() {\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

// Flushes stderr before collecting it, so that buffered output reaches the capture.
std::string stderrOf(const std::function<void()>& run) {
  testing::internal::CaptureStderr();
  run();
  std::fflush(stderr);
  return testing::internal::GetCapturedStderr();
}

// Counts newlines: a one-line message ending in '\n' counts 1, and text without a final newline
// counts one fewer.
int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A folder of its own for the shader files of one test.
class ShaderFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in this array in place, so afterwards it holds the created folder's
    // path.
    char pattern[] = "/tmp/kwshader-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removes only the files written through write(); rmdir then succeeds only if the test left
    // nothing else in the folder.
    for (const std::string& path : written_) unlink(path.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // Truncates on each write, so rewriting a file replaces its text; the path is recorded once
    // however often it is rewritten.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (std::find(written_.begin(), written_.end(), path) == written_.end()) written_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> written_;
};

// A fragment shader painting one colour.
std::string paint(const char* colour) {
  return std::string("#version 120\nvoid main() {\n  gl_FragColor = ") + colour + ";\n}\n";
}

// Draws a 20 x 20 square at (10, 10) through the shader; the colour inside.
kwtest::Pixel paintedBy(kwShader& shader) {
  // The square covers pixels 10..29 in both axes, so (20, 20) is well inside it.
  beginFrame(0);
  shader.begin();
  kwDrawRect(10, 10, 20, 20);
  shader.end();
  return pixelAt(20, 20);
}

TEST(ShaderUniforms, EachSetterReachesTheProgramBegunOrNot) {
  struct Case {
    const char* declaration;
    const char* colour;
    std::function<void(kwShader&)> set;
    int r, g, b;
  };
  // Expected bytes are the values times 255: 0.2, 0.4 and 0.6 give 51, 102 and 153; the int 4
  // divided by 4.0 gives full red.
  const std::vector<Case> cases = {
      {"uniform vec4 u;", "u", [](kwShader& s) { s.setUniform4f("u", 0.2f, 0.4f, 0.6f, 1.0f); },
       51, 102, 153},
      {"uniform vec3 u;", "vec4(u, 1.0)", [](kwShader& s) { s.setUniform3f("u", 1, 0.6f, 0); },
       255, 153, 0},
      {"uniform vec2 u;", "vec4(u, 1.0, 1.0)", [](kwShader& s) { s.setUniform2f("u", 0, 1); },
       0, 255, 255},
      {"uniform float u;", "vec4(u, u, u, 1.0)", [](kwShader& s) { s.setUniform1f("u", 0.8f); },
       204, 204, 204},
      {"uniform int u;", "vec4(float(u) / 4.0, 0.0, 0.0, 1.0)",
       [](kwShader& s) { s.setUniform1i("u", 4); }, 255, 0, 0},
      {"uniform float u[3];", "vec4(u[0], u[1], u[2], 1.0)",
       [](kwShader& s) {
         // Setting the bare array name sets element 0.
         s.setUniform1f("u", 1.0f);
         s.setUniform1f("u[1]", 0.0f);
         s.setUniform1f("u[2]", 1.0f);
       },
       255, 0, 255},
      // Names beyond 16 bytes that share their length and first and last
      // eight bytes: told apart by their middles.
      {"uniform float abcdefgh_red_ijklmnop;\nuniform float abcdefgh_blu_ijklmnop;",
       "vec4(abcdefgh_red_ijklmnop, 0.0, abcdefgh_blu_ijklmnop, 1.0)",
       [](kwShader& s) {
         s.setUniform1f("abcdefgh_red_ijklmnop", 1.0f);
         s.setUniform1f("abcdefgh_blu_ijklmnop", 0.2f);
       },
       255, 0, 51},
      {"uniform mat4 u;", "u * vec4(1.0, 0.0, 0.0, 1.0)",
       [](kwShader& s) {
         // With [0][2] read as column 0, row 2, u * (1, 0, 0, 1) becomes (0, 0, 1, 1): the red
         // input comes out blue.
         kwMatrix4x4 swap(0.0f);  // red to blue, and alpha kept
         swap[0][2] = 1.0f;
         swap[3][3] = 1.0f;
         s.setUniformMatrix4f("u", swap);
       },
       0, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declaration);
    // A fresh shader per case, so one case's uniforms cannot carry into the next.
    kwShader shader;
    const std::string fragment =
        std::string("#version 120\n") + c.declaration + "\nvoid main() {\n  gl_FragColor = " +
        c.colour + ";\n}\n";
    ASSERT_TRUE(shader.setupFromSource(kVertex, fragment));
    ASSERT_TRUE(shader.isLoaded());
    // Set while another program is in use, then while begun.
    kwShader other;
    ASSERT_TRUE(other.setupFromSource(kVertex, paint("vec4(1.0)")));
    other.begin();
    // Setting a uniform of a program that is not in use must work silently: nothing printed to
    // stdout.
    const std::string said = stdoutOf([&] { c.set(shader); });
    EXPECT_EQ(said, "");
    other.end();
    // The value set while the other program was in use must already be in effect here.
    EXPECT_TRUE(paintedBy(shader).rgbEquals(c.r, c.g, c.b)) << paintedBy(shader);
    shader.begin();
    c.set(shader);
    shader.end();
    EXPECT_TRUE(paintedBy(shader).rgbEquals(c.r, c.g, c.b));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// Begins nest: ending green must bring red back as the current program, and ending red must return
// to program 0 and fixed-function colour.
TEST(ShaderBeginEnd, ShapesGoThroughTheProgramAndEndRestoresTheFixedPipeline) {
  kwShader red, green;
  ASSERT_TRUE(red.setupFromSource(kVertex, paint("vec4(1.0, 0.0, 0.0, 1.0)")));
  ASSERT_TRUE(green.setupFromSource(kVertex, paint("vec4(0.0, 1.0, 0.0, 1.0)")));
  beginFrame(0);
  kwSetColor(0, 0, 255);
  GLint used = -1;
  red.begin();
  kwDrawRect(0, 0, 10, 10);
  green.begin();
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  EXPECT_EQ(GLuint(used), green.getProgram());
  kwDrawCircle(25, 5, 4);
  green.end();
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  EXPECT_EQ(GLuint(used), red.getProgram());
  kwDrawTriangle(40, 0, 50, 0, 40, 10);
  red.end();
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  EXPECT_EQ(used, 0);
  kwDrawRect(60, 0, 10, 10);
  EXPECT_TRUE(pixelAt(5, 5).rgbEquals(255, 0, 0));
  EXPECT_TRUE(pixelAt(25, 5).rgbEquals(0, 255, 0));
  EXPECT_TRUE(pixelAt(42, 2).rgbEquals(255, 0, 0));
  EXPECT_TRUE(pixelAt(65, 5).rgbEquals(0, 0, 255));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderFiles, ThePassThroughVertexShaderHandsOnColourAndTextureCoordinates) {
  const std::string fragment = write(
      "tint.frag", "#version 120\nuniform float gain;\nvoid main() {\n"
                   "  gl_FragColor = vec4(gl_Color.rgb * gain, 1.0);\n}\n");
  kwShader shader;
  // An empty vertex path selects the pass-through vertex shader; the gain is set before begin(),
  // and 200, 100, 0 halved is 100, 50, 0.
  ASSERT_TRUE(shader.load("", fragment));
  shader.setUniform1f("gain", 0.5f);
  beginFrame(0);
  kwSetColor(200, 100, 0);
  shader.begin();
  kwDrawRect(10, 10, 20, 20);
  shader.end();
  EXPECT_TRUE(pixelAt(20, 20).rgbEquals(100, 50, 0)) << pixelAt(20, 20);
}

// A 4 x 4 texture of one colour, as a kwTexture or drawn into a canvas.
TEST(ShaderTextures, ASamplerReadsATextureOrACanvasFromItsUnit) {
  // Rectangle textures are addressed in texels, so (1.5, 1.5) is a texel centre; a plain 2D
  // texture takes normalized coordinates.
  const bool rectangles = GLEW_ARB_texture_rectangle != 0;
  const std::string fragment =
      std::string("#version 120\n") +
      (rectangles ? "uniform sampler2DRect image;\nvoid main() {\n"
                    "  gl_FragColor = texture2DRect(image, vec2(1.5, 1.5));\n}\n"
                  : "uniform sampler2D image;\nvoid main() {\n"
                    "  gl_FragColor = texture2D(image, vec2(0.1, 0.1));\n}\n");
  kwShader shader;
  ASSERT_TRUE(shader.setupFromSource(kVertex, fragment));

  kwTexture texture;
  texture.allocate(4, 4, GL_RGB);
  // The third byte of each texel stays 0 from the vector's zero fill, giving orange.
  std::vector<unsigned char> orange(4 * 4 * 3);
  for (size_t i = 0; i < orange.size(); i += 3) {
    orange[i] = 255;
    orange[i + 1] = 128;
  }
  texture.loadData(orange.data(), 4, 4, GL_RGB);
  kwFbo canvas;
  ASSERT_TRUE(canvas.allocate(4, 4));
  canvas.begin();
  kwSetColor(0, 128, 255);
  kwDrawRect(0, 0, 4, 4);
  canvas.end();

  // Unit 2 is bound while the shader is not begun; below, a canvas on unit 3 is bound while it is.
  shader.setUniformTexture("image", texture, 2);
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 128, 0)) << paintedBy(shader);
  shader.begin();
  shader.setUniformTexture("image", canvas, 3);
  shader.end();
  EXPECT_TRUE(paintedBy(shader).rgbEquals(0, 128, 255)) << paintedBy(shader);
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // Binding to other units must leave unit 0 active again.
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderFiles, CompileAndLinkFailuresPrintTheLogAsFileAndLine) {
  const std::string broken = write("broken.frag",
                                   "#version 120\n"
                                   "void main() {\n"
                                   "  gl_FragColor = missing;\n"
                                   "}\n");
  kwShader shader;
  std::string log = stderrOf([&] { EXPECT_FALSE(shader.load("", broken)); });
  EXPECT_NE(log.find(broken + ":3: error: "), std::string::npos) << log;
  EXPECT_NE(log.find("missing"), std::string::npos) << log;
  EXPECT_FALSE(shader.isLoaded());

  // Both stages of a string source, each named for its stage.
  log = stderrOf([&] {
    EXPECT_FALSE(shader.setupFromSource("#version 120\nvoid main() {\n\n  gl_Position = nope;\n}\n",
                                        "#version 120\nvoid main() { gl_FragColor = 1; }\n"));
  });
  EXPECT_NE(log.find("vertex:4: error: "), std::string::npos) << log;
  EXPECT_NE(log.find("fragment:2: error: "), std::string::npos) << log;

  // Compiles, does not link: no main.
  log = stderrOf([&] {
    EXPECT_FALSE(shader.setupFromSource(kVertex, "#version 120\nvoid helper() {}\n"));
  });
  // A link error belongs to no single stage, so the log line starts with both stage names.
  EXPECT_EQ(log.find("vertex + fragment: "), 0u) << log;
  EXPECT_FALSE(shader.isLoaded());
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ShaderLog, EachDriversLineFormIsMappedToTheFileAndLine) {
  struct Case {
    const char* driver;
    const char* printed;
  };
  // One case per log line form: line and column, line in parentheses, a severity word before the
  // place (moved after it), no place at all (file name only, CR and trailing blank lines dropped),
  // and several lines each mapped.
  const Case cases[] = {
      {"0:12(5): error: `x' undeclared", "a.frag:12: error: `x' undeclared\n"},
      {"0(7) : error C0000: syntax error", "a.frag:7: error C0000: syntax error\n"},
      {"ERROR: 0:3: 'y' : undeclared identifier", "a.frag:3: ERROR: 'y' : undeclared identifier\n"},
      {"WARNING: 0:9: extension not supported", "a.frag:9: WARNING: extension not supported\n"},
      {"error: linking failed\r\n\n", "a.frag: error: linking failed\n"},
      {"0:1(10): error: GLSL 9.90 is not supported\n0:2(1): error: second",
       "a.frag:1: error: GLSL 9.90 is not supported\na.frag:2: error: second\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stderrOf([&] { kwPrintShaderLog("a.frag", c.driver); }), c.printed);
  }
}

TEST_F(ShaderFiles, AutoReloadPicksUpAnEditAndKeepsTheLastGoodProgramOnABrokenOne) {
  const std::string path = write("live.frag", paint("vec4(1.0, 0.0, 0.0, 1.0)"));
  kwShader shader;
  ASSERT_TRUE(shader.load("", path));
  shader.setAutoReload(true);
  // An arbitrary start time; the first poll records the file's state before any edit.
  double now = 1e6;
  kwPollShaderFilesAt(now);
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 0, 0));

  // The trailing space makes this text a different length from the red one, so the edit changes
  // the size as well as the content.
  write("live.frag", paint("vec4(0.0, 1.0, 0.0, 1.0) "));
  kwPollShaderFilesAt(now += 0.2);  // too soon after the last look
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 0, 0));
  // 0.6 seconds after the last look the edit must be picked up.
  kwPollShaderFilesAt(now += 0.4);
  EXPECT_TRUE(paintedBy(shader).rgbEquals(0, 255, 0));

  // Broken while begun: the log, and the green program stays in use.
  write("live.frag", "#version 120\nvoid main() {\n  gl_FragColor = vec4(;\n}\n");
  beginFrame(0);
  shader.begin();
  // The broken edit's log goes to stderr with path and line, while the green program stays bound
  // inside this begin/end.
  const std::string log = stderrOf([&] { kwPollShaderFilesAt(now += 0.6); });
  EXPECT_NE(log.find(path + ":3: error: "), std::string::npos) << log;
  kwDrawRect(10, 10, 20, 20);
  shader.end();
  EXPECT_TRUE(pixelAt(20, 20).rgbEquals(0, 255, 0));
  // Unchanged since the failed build: no second log.
  EXPECT_EQ(stderrOf([&] { kwPollShaderFilesAt(now += 0.6); }), "");

  // Removed, then back: one line, then the new program.
  unlink(path.c_str());
  // A missing file gives one line on stdout, and the last good program is kept.
  const std::string said = stdoutOf([&] { kwPollShaderFilesAt(now += 0.6); });
  EXPECT_NE(said.find("cannot read " + path), std::string::npos) << said;
  EXPECT_EQ(lines(said), 1);
  write("live.frag", paint("vec4(0.0, 0.0, 1.0, 1.0)"));
  kwPollShaderFilesAt(now += 0.6);
  EXPECT_TRUE(paintedBy(shader).rgbEquals(0, 0, 255));

  // reload() at once; off means no more watching.
  write("live.frag", paint("vec4(1.0, 1.0, 0.0, 1.0)"));
  // reload() builds at once, with no waiting on the poll interval.
  EXPECT_TRUE(shader.reload());
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 255, 0));
  shader.setAutoReload(false);
  // Even a changed file is ignored once auto reload is off.
  write("live.frag", paint("vec4(1.0, 1.0, 1.0, 1.0)  "));
  kwPollShaderFilesAt(now += 0.6);
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 255, 0));
  write("live.frag", paint("vec4(;"));
  // A failed reload returns false and keeps the yellow program; its log is captured only to keep
  // it off the test output.
  stderrOf([&] { EXPECT_FALSE(shader.reload()); });
  EXPECT_TRUE(paintedBy(shader).rgbEquals(255, 255, 0));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderFiles, AGeometryShaderJoinsTheProgram) {
  if (!GLEW_VERSION_3_2) GTEST_SKIP() << "no geometry shaders";
  // Each triangle comes out moved 40 pixels right in clip space terms.
  const std::string geometry = write(
      "shift.geom",
      "#version 150\n"
      "layout(triangles) in;\n"
      "layout(triangle_strip, max_vertices = 3) out;\n"
      "void main() {\n"
      "  for (int i = 0; i < 3; i++) {\n"
      "    gl_Position = gl_in[i].gl_Position + vec4(0.1 * gl_in[i].gl_Position.w, 0.0, 0.0, 0.0);\n"
      "    EmitVertex();\n"
      "  }\n"
      "  EndPrimitive();\n"
      "}\n");
  const std::string fragment =
      write("white.frag", "#version 150\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
  const std::string vertex = write(
      "plain.vert", "#version 150 compatibility\nvoid main() { gl_Position = ftransform(); }\n");
  kwShader shader;
  // The geometry shader is the third path given to load().
  ASSERT_TRUE(shader.load(vertex, fragment, geometry));
  beginFrame(0);
  shader.begin();
  // Triangles: a geometry shader taking triangles is not given quads.
  kwDrawTriangle(100, 100, 120, 100, 100, 120);
  kwDrawTriangle(120, 100, 120, 120, 100, 120);
  shader.end();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // 0.1 of clip space is 40 of the window's 800 pixels.
  EXPECT_TRUE(pixelAt(105, 110).rgbEquals(0, 0, 0));
  EXPECT_TRUE(pixelAt(145, 110).rgbEquals(255, 255, 255));
}

TEST_F(ShaderFiles, EachBadInputSaysSoInOneLineAndLeavesNoGlError) {
  kwShader loaded, empty, other;
  ASSERT_TRUE(loaded.setupFromSource(
      kVertex, "#version 120\nuniform vec4 colour;\nuniform vec4 tint;\nuniform sampler2D flat;\nuniform sampler2DRect rect;\n"
               "void main() { gl_FragColor = colour + tint + texture2D(flat, vec2(0.0)) +\n"
               "  texture2DRect(rect, vec2(0.0)); }\n"));
  ASSERT_TRUE(other.setupFromSource(kVertex, paint("vec4(1.0)")));
  kwTexture unallocated, texture;
  texture.allocate(2, 2, GL_RGB);
  kwFbo canvas;
  ASSERT_TRUE(canvas.allocate(2, 2));
  // Which sampler type suits the texture depends on the target it was allocated with.
  const bool rectangles = texture.textureTarget == GL_TEXTURE_RECTANGLE_ARB;
  const std::string folder = dir_;

  struct Case {
    std::string says;
    std::function<void()> run;
  };
  // Each case must print its message first and as the only line; calling the absent uniform twice,
  // or mistyping "colour" twice, still gives one line. Order matters: the double begin leaves
  // loaded begun, and the next case's final loaded.end() ends it.
  const std::vector<Case> cases = {
      {"kwShader::load: cannot read data/no-such.frag: No such file or directory",
       [&] { EXPECT_FALSE(empty.load("", "no-such.frag")); }},
      {"kwShader::load: cannot read " + folder + ": not a regular file",
       [&] { EXPECT_FALSE(empty.load("", folder)); }},
      {"kwShader::load: no fragment shader file was given",
       [&] { EXPECT_FALSE(empty.load("a.vert", "")); }},
      {"kwShader::begin: the shader is not loaded", [&] { empty.begin(); }},
      {"kwShader::end: the shader was not begun", [&] { loaded.end(); }},
      {"kwShader::begin: the shader is begun already", [&] { loaded.begin(); loaded.begin(); }},
      {"kwShader::end: a shader begun after this one is still in use",
       [&] { other.begin(); loaded.end(); other.end(); loaded.end(); }},
      {"kwShader::setUniform4f: the program has no uniform \"absent\"",
       [&] { loaded.setUniform4f("absent", 1, 2, 3, 4); loaded.setUniform4f("absent", 1, 2, 3, 4); }},
      {"kwShader::setUniformTexture: \"tint\" is not a sampler in the program",
       [&] { loaded.setUniformTexture("tint", texture, 1); }},
      {"kwShader::setUniform1f: \"colour\" is not a float or bool in the program",
       [&] { loaded.setUniform1f("colour", 1); loaded.setUniform3f("colour", 1, 1, 1); }},
      {"kwShader::setUniform1f: the shader is not loaded; \"x\" is not set",
       [&] { empty.setUniform1f("x", 1); }},
      {"kwShader::setUniformTexture: texture unit -1 for \"flat\"",
       [&] { loaded.setUniformTexture("flat", texture, -1); }},
      {"kwShader::setUniformTexture: texture unit 100000 for \"rect\"",
       [&] { loaded.setUniformTexture("rect", canvas, 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const std::string said = stdoutOf(c.run);
    EXPECT_EQ(said.find(c.says), 0u) << said;
    EXPECT_EQ(lines(said), 1) << said;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  GLint used = -1;
  // After all cases no program may still be in use.
  glGetIntegerv(GL_CURRENT_PROGRAM, &used);
  EXPECT_EQ(used, 0);

  // Textures: unallocated, and of the other target than the sampler's.
  kwShader fresh;
  ASSERT_TRUE(fresh.setupFromSource(
      kVertex, "#version 120\nuniform sampler2D flat;\nuniform sampler2DRect rect;\n"
               "void main() { gl_FragColor = texture2D(flat, vec2(0.0)) + texture2DRect(rect, vec2(0.0)); }\n"));
  // The target matching this machine's textures, so only the missing allocation is at fault.
  std::string said = stdoutOf([&] { fresh.setUniformTexture(rectangles ? "rect" : "flat", unallocated, 1); });
  EXPECT_EQ(said.find("kwShader::setUniformTexture: the texture for"), 0u) << said;
  // The other target: the message must name the sampler type to declare instead.
  said = stdoutOf([&] { fresh.setUniformTexture(rectangles ? "flat" : "rect", texture, 1); });
  EXPECT_NE(said.find(rectangles ? "declare it sampler2DRect" : "declare it sampler2D"), std::string::npos) << said;
  EXPECT_EQ(lines(said), 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  kwShader never;
  said = stdoutOf([&] { EXPECT_FALSE(never.reload()); });
  EXPECT_EQ(said, "kwShader::reload: the shader was never loaded; nothing to reload\n");

  // A copy is empty; the original keeps its program.
  kwShader copy(loaded);
  EXPECT_FALSE(copy.isLoaded());
  EXPECT_TRUE(glIsProgram(loaded.getProgram()));
}

}  // namespace
