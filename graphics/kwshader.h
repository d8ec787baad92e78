// GLSL programs: loaded from files or strings, used between begin() and
// end(), fed uniforms by name, rebuilt when their files change.
//
//   kwShader shader;
//   shader.load("", "glow.frag");        // data/glow.frag, pass-through vertex
//   shader.setAutoReload(true);          // saved edits show at once
//   ...
//   shader.begin();
//   shader.setUniform1f("time", kwGetElapsedTimef());
//   kwDrawRect(0, 0, kwGetWidth(), kwGetHeight());
//   shader.end();                        // the fixed pipeline again
//
// Everything drawn between begin() and end() goes through the program:
// shapes, textures, images, fonts. GLSL 1.20 shaders see what the framework
// draws through the compatibility built-ins (gl_Vertex, gl_Color,
// gl_MultiTexCoord0, gl_ModelViewProjectionMatrix); the pass-through vertex
// shader hands gl_Color and gl_TexCoord[0] on. Later GLSL versions work as
// far as the driver allows. Textures are rectangle textures where the driver
// has them (see kwtexture.h): sample them with sampler2DRect, in texels.
//
// A compile or link failure prints the driver's log on standard error, as a
// compiler does, each line turned into "FILE:LINE: the driver's words"
// (for setupFromSource the file is the stage: "vertex:3: ..."). Every other
// refusal prints one line on standard output and leaves no OpenGL error. A
// failed build keeps the last good program in use (none, if there never was
// one). Uniform locations are looked up once per build and kept; a name the
// program lacks (the driver also drops uniforms a program never uses), or
// of another type than the call sets, prints one line, once per name and
// build. Uniforms may be set whether or not the shader is begun.
//
// Needs OpenGL 2.0; geometry shaders need 3.2. Main thread only, with the
// window's context current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "graphics/kwgl.h"
#include "utils/kwexport.h"
#include "utils/kwvectors.h"

class kwTexture;
class kwFbo;

class KW_API kwShader {
 public:
  kwShader();
  // Copies start empty: two shaders never share a program.
  kwShader(const kwShader& other);
  // Changes nothing: the target keeps its own program.
  kwShader& operator=(const kwShader& other);
  // A shader destroyed while begun stops being used first.
  ~kwShader();

  // Builds a program from files found by the data-folder rule (kwToDataPath).
  // An empty vertex path uses the pass-through vertex shader; a geometry path
  // adds a geometry shader. The paths are kept for reload() and auto-reload
  // even when the build fails. A missing or unreadable file prints one line
  // with its path.
  bool load(std::string vertexPath, std::string fragmentPath, std::string geometryPath = "");
  // Builds a program from the two sources.
  bool setupFromSource(std::string vertexSource, std::string fragmentSource);
  bool isLoaded() const;

  // Draws through the program until end(); shaders nest, each end() going
  // back to the program in use before its begin(). Refused for a shader that
  // is not loaded or already begun.
  void begin();
  // Refused without a begin, or while a shader begun after this one is in use.
  void end();

  // Each costs a compare of the name's length and first and last eight bytes
  // with the uniform set after the one set last (uniforms set in the same
  // order every frame), else a hash of them, besides OpenGL's own call.
  void setUniform1i(const std::string& name, int v);
  void setUniform1f(const std::string& name, float v);
  void setUniform2f(const std::string& name, float v0, float v1);
  void setUniform3f(const std::string& name, float v0, float v1, float v2);
  void setUniform4f(const std::string& name, float v0, float v1, float v2, float v3);
  void setUniformMatrix4f(const std::string& name, const kwMatrix4x4& m);
  // Binds the texture to texture unit `unit` and points the sampler there.
  // Use units above 0 for textures beside the one kwTexture::draw binds.
  void setUniformTexture(const std::string& name, kwTexture& texture, int unit);
  void setUniformTexture(const std::string& name, kwFbo& canvas, int unit);

  // While on, the frame loop looks at the files' modification times (at most
  // twice a second) and rebuilds the program when one changed.
  void setAutoReload(bool on);
  // Rebuilds at once from the same files (or sources); false, with the log,
  // when the new program fails, and the last good one stays.
  bool reload();

  // The GL program name, 0 when not loaded (for OpenGL calls of one's own,
  // such as glGetAttribLocation).
  GLuint getProgram() const;

 private:
  // The frame loop's watch over the files (kwshader.cpp).
  friend struct kwShaderWatch;
  struct Uniform {
    GLint location;
    GLenum type;
    unsigned kinds;  // the setters that may set it, one bit each
  };
  struct NameKey {
    std::uint64_t first;
    std::uint64_t last;
    std::size_t length;
  };
  // A slot of the open-addressing table of uniforms by name; free when the
  // name is empty.
  struct UniformSlot {
    NameKey key;
    std::string name;
    Uniform uniform;
    std::uint32_t next;  // the slot looked up after this one, last time
  };
  struct Stage {
    GLenum kind;
    std::string path;    // resolved; empty for a source given as a string
    std::string label;   // the name log lines carry: the path, or "vertex"
    std::string source;  // for setupFromSource
    long long stamp;     // the file's modification time in ns, -1 when missing
    long long size;
  };

  bool build(const char* caller);
  // True when a watched file changed since the last build.
  bool filesChanged() const;
  void readUniforms();
  void addUniform(const std::string& name, GLint location, GLenum type);
  // The uniform by its hash, or null (with its one line) when the program
  // has none of a type the caller may set (a kind of kwshader.cpp's
  // UniformKind).
  const Uniform* lookUpUniform(const std::string& name, const char* caller, int kind);
  // A setter's whole path, when the guess missed or the program is not in use.
  void setSlowly(const std::string& name, const char* caller, int kind, float v0, float v1,
                 float v2, float v3, int i, const kwMatrix4x4* m);
  void useProgramWhileBegun();
  bool currentlyUsed() const;
  bool isBegun() const;

  GLuint program_;
  Stage stages_[3];
  int stageCount_;
  // A power-of-two number of slots, at most half of them used; none before
  // the first build. (An array, not a vector: no standard function template
  // is made for the slot type, which the library would export.)
  std::unique_ptr<UniformSlot[]> uniforms_;
  std::size_t uniformMask_;  // the number of slots less one
  std::uint32_t lastSlot_;   // the slot found last
  std::unordered_set<std::string> warned_;
  bool autoReload_;
};
