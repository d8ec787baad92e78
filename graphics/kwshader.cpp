// GLSL programs over OpenGL 2.0's shader objects.
//
// Each shader is given to the driver as one string, so the line numbers in
// the driver's log are the file's own; the log is rewritten line by line
// into "FILE:LINE: words" (Mesa writes "0:LINE(COLUMN): words", NVIDIA
// "0(LINE) : words", AMD and others "ERROR: 0:LINE: words"). The program in
// use is tracked here, not asked of OpenGL, and uniforms are found by a key
// made of the name's length and end bytes, first in the slot that followed
// the last one found: a setter's usual path compares three words and calls
// nothing but the driver.

#include "graphics/kwshader.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "graphics/kwfbo.h"
#include "graphics/kwgraphicsframe.h"
#include "graphics/kwshaderlog.h"
#include "graphics/kwtexture.h"
#include "utils/kwutils.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Types and module state
// ----------------------------------------------------------------------------

// What a setUniform call may set.
enum UniformKind { kInt, kFloat, kVec2, kVec3, kVec4, kMat4, kSampler };

// Shader sources are text; anything larger is not one.
constexpr long long kMaxSourceBytes = 16 << 20;

// GLSL 1.20 that hands the framework's vertices, colours and texture
// coordinates on unchanged.
const char* const kPassThroughVertex =
    "#version 120\n"
    "void main() {\n"
    "  gl_FrontColor = gl_Color;\n"
    "  gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "  gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
    "}\n";

// The shaders begun and not yet ended, the innermost last, and the program
// that is in use (0: the fixed pipeline).
std::vector<kwShader*> shadersInUse;
// Mirrors the last program this file passed to glUseProgram, so the setters' fast path and
// currentlyUsed compare with it instead of asking OpenGL; withProgram switches away only briefly
// and leaves it as it was.
GLuint usedProgram = 0;

// The shaders with auto-reload on, and when their files were last looked at.
std::vector<kwShader*> watchedShaders;
// So far in the past that the first poll always goes ahead: seconds - (-1e300) is never under the
// interval.
double lastPoll = -1e300;
// Files are looked at no more than twice a second; a clock that goes back (seconds below lastPoll)
// polls at once and starts the interval again from there.
constexpr double kPollInterval = 0.5;

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

const char* stageName(GLenum kind) {
  // Stages are only ever made as vertex, fragment or geometry, so anything else is the geometry
  // stage.
  switch (kind) {
    case GL_VERTEX_SHADER: return "vertex";
    case GL_FRAGMENT_SHADER: return "fragment";
    default: return "geometry";
  }
}

// kind is a UniformKind. A bool uniform takes the int or the float setter (glUniform1i or
// glUniform1f), and bool vectors take the float vector setters. Samplers are accepted only as
// kSampler, so setUniform1i on a sampler warns and setUniformTexture is the way to set one.
bool accepts(int kind, GLenum type) {
  switch (kind) {
    case kInt: return type == GL_INT || type == GL_BOOL;
    case kFloat: return type == GL_FLOAT || type == GL_BOOL;
    case kVec2: return type == GL_FLOAT_VEC2 || type == GL_BOOL_VEC2;
    case kVec3: return type == GL_FLOAT_VEC3 || type == GL_BOOL_VEC3;
    case kVec4: return type == GL_FLOAT_VEC4 || type == GL_BOOL_VEC4;
    case kMat4: return type == GL_FLOAT_MAT4;
    default:
      switch (type) {
        case GL_SAMPLER_1D:
        case GL_SAMPLER_2D:
        case GL_SAMPLER_3D:
        case GL_SAMPLER_CUBE:
        case GL_SAMPLER_1D_SHADOW:
        case GL_SAMPLER_2D_SHADOW:
        case GL_SAMPLER_2D_RECT:
        case GL_SAMPLER_2D_RECT_SHADOW:
        case GL_SAMPLER_1D_ARRAY:
        case GL_SAMPLER_2D_ARRAY:
        case GL_INT_SAMPLER_2D:
        case GL_INT_SAMPLER_2D_RECT:
        case GL_UNSIGNED_INT_SAMPLER_2D:
        case GL_UNSIGNED_INT_SAMPLER_2D_RECT:
          return true;
        default:
          return false;
      }
  }
}

// Indexed by UniformKind in the enum's order, so kind must be 0 to 6.
const char* kindName(int kind) {
  static const char* const names[] = {"an int or bool", "a float or bool", "a vec2",
                                      "a vec3",          "a vec4",          "a mat4",
                                      "a sampler"};
  return names[kind];
}

// memcpy reads unaligned bytes without breaking aliasing rules; the byte order is the machine's,
// which is harmless because keys are only compared with keys built here.
std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Widened to 64 bits so that keyOf can shift it by 32.
std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The uniform table's key: the length and the first and last eight bytes,
// which hold the whole of a name of up to 16 bytes (overlapping loads for
// shorter names), so such names compare without reading them again.
template <typename Key>
inline Key keyOf(const std::string& name) {
  const char* p = name.data();
  const size_t n = name.size();
  // Key{first, last, length}: last stays 0 for names under 8 bytes.
  Key key{0, 0, n};
  if (n >= 8) {
    key.first = load64(p);
    key.last = load64(p + n - 8);
  } else if (n >= 4) {
    key.first = load32(p) | load32(p + n - 4) << 32;
  } else if (n > 0) {
    // 1 to 3 bytes: bytes 0, n/2 and n-1 are all of them (n = 3 gives 0, 1, 2; n = 1 gives 0 three
    // times).
    key.first = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
                static_cast<unsigned char>(p[n - 1]) << 16;
  }
  return key;
}

// Programs mostly set their uniforms in the same order every frame: the slot
// that followed the last one found, last time, is tried first. It calls
// nothing, so the setters' usual path needs no stack frame. The uniform, or
// null when the guess missed.
template <typename Slots>
inline auto guessedUniform(Slots& slots, std::uint32_t& lastSlot, const std::string& name,
                           int kind) -> decltype(&slots[0].uniform) {
  // Without a table (never built) there is nothing to guess. Names over 16 bytes are skipped,
  // because their key alone does not tell them apart.
  if (!slots || name.empty() || name.size() > 16) return nullptr;
  const auto key = keyOf<decltype(slots[0].key)>(name);
  // Every next starts at 0, so before any full lookup has run the guess is slot 0; a free slot has
  // length 0 and so never matches a name.
  const std::uint32_t guess = slots[lastSlot].next;
  auto& slot = slots[guess];
  // A hit must also accept this setter; otherwise the full path runs and gives the warning.
  if (slot.key.first != key.first || slot.key.last != key.last ||
      slot.key.length != key.length || !(slot.uniform.kinds >> kind & 1u)) {
    return nullptr;
  }
  // Moves along the recorded chain without rewriting it; only lookUpUniform writes next.
  lastSlot = guess;
  return &slot.uniform;
}

std::uint64_t hashKey(std::uint64_t first, std::uint64_t last, size_t length) {
  // The last word is rotated by one bit so that equal first and last words (a name of exactly 8
  // bytes) do not cancel out.
  const std::uint64_t h = (first ^ (last << 1 | last >> 63) ^ length) * 0xFF51AFD7ED558CCDULL;
  // The product's high half depends on every bit of the key, its low bits
  // only on the key's low bits.
  return h ^ (h >> 32);
}

// A file's modification time in nanoseconds and its size; false when it
// cannot be looked at.
bool stampOf(const std::string& path, long long& stamp, long long& size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // st_mtim is POSIX's nanosecond modification time; the size is kept as well, so an edit within
  // the clock's granularity that changes the length still shows.
  stamp = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  size = static_cast<long long>(info.st_size);
  return true;
}

// The whole of a regular file of at most kMaxSourceBytes; false, with one
// line, otherwise.
bool readSource(const char* caller, const std::string& path, std::string& text) {
  struct stat info;
  // stat comes before opening so that a directory, a device or an oversized file is refused
  // without reading it.
  if (stat(path.c_str(), &info) != 0) {
    kwLogOut(KW_LOG_ERROR, "%s: cannot read %s: %s\n", caller, path.c_str(), std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    kwLogOut(KW_LOG_ERROR, "%s: cannot read %s: not a regular file\n", caller, path.c_str());
    return false;
  }
  if (info.st_size > kMaxSourceBytes) {
    kwLogOut(KW_LOG_ERROR, "%s: cannot read %s: %lld bytes is more than a shader source may have (%lld)\n",
                caller, path.c_str(), static_cast<long long>(info.st_size), kMaxSourceBytes);
    return false;
  }
  // stat and fopen failures set errno, which the message reports.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    kwLogOut(KW_LOG_ERROR, "%s: cannot read %s: %s\n", caller, path.c_str(), std::strerror(errno));
    return false;
  }
  text.clear();
  char block[65536];
  size_t got;
  // Reads in 64 KiB blocks until EOF and stops as soon as the total is over the cap, which catches
  // a file that grew after stat. An empty file gives an empty text and true.
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    text.append(block, got);
    if (static_cast<long long>(text.size()) > kMaxSourceBytes) break;
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  // A read error and a file grown past the cap both fail, each with its own wording.
  if (failed || static_cast<long long>(text.size()) > kMaxSourceBytes) {
    kwLogOut(KW_LOG_ERROR, "%s: cannot read %s: %s\n", caller, path.c_str(),
                failed ? "a read error" : "it grew past the size a shader source may have");
    return false;
  }
  return true;
}

// Reads the line number from the forms of the drivers' logs; `words` is set
// to what follows. False for a line carrying no line number.
bool splitLogLine(const std::string& line, int& number, std::string& words) {
  // number is written by failed attempts too; the caller uses it only when true is returned.
  int source = 0, column = 0, used = 0;
  const char* text = line.c_str();
  // Mesa: 0:12(5): error: ...
  if (std::sscanf(text, "%d:%d(%d): %n", &source, &number, &column, &used) == 3 && used > 0) {
    words = line.substr(used);
    return true;
  }
  // NVIDIA: 0(12) : error C0000: ...
  used = 0;
  // "0(12) : error C0000: x" gives 12 and "error C0000: x"; a Mesa line fails here at the '('
  // right after the first number.
  if (std::sscanf(text, "%d(%d) : %n", &source, &number, &used) == 2 && used > 0) {
    words = line.substr(used);
    return true;
  }
  // AMD and others: ERROR: 0:12: ... (the severity stays with the words)
  for (const char* severity : {"ERROR: ", "WARNING: "}) {
    const size_t length = std::strlen(severity);
    used = 0;
    // "ERROR: 0:12: 'x' : undeclared" gives 12 and "ERROR: 'x' : undeclared", so the severity is
    // kept.
    if (line.compare(0, length, severity) == 0 &&
        std::sscanf(text + length, "%d:%d: %n", &source, &number, &used) == 2 && used > 0) {
      words = std::string(severity) + line.substr(length + used);
      return true;
    }
  }
  return false;
}

}  // namespace

// ----------------------------------------------------------------------------
// Internal interface
// ----------------------------------------------------------------------------

void kwPrintShaderLog(const std::string& label, const std::string& log) {
  size_t start = 0;
  // Splits on '\n'. A last line without one ends at the log's end, and start then passes the size,
  // which stops the loop.
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    int number = 0;
    std::string words;
    // A line with a number becomes "label:12: words"; any other line is printed after the label as
    // it is.
    if (splitLogLine(line, number, words)) {
      kwLogErr(KW_LOG_ERROR, "%s:%d: %s\n", label.c_str(), number, words.c_str());
    } else {
      kwLogErr(KW_LOG_ERROR, "%s: %s\n", label.c_str(), line.c_str());
    }
  }
  // kwLogErr writes to stderr; the flush shows the log at once, before any later output.
  std::fflush(stderr);
}

struct kwShaderWatch {
  static void poll(double seconds) {
    // Polls only when the interval has passed or the clock went back.
    if (seconds - lastPoll < kPollInterval && seconds >= lastPoll) return;
    lastPoll = seconds;
    for (kwShader* shader : watchedShaders) {
      // A failed rebuild keeps the old program, and build has already stored the new times, so the
      // broken files are not rebuilt every poll, only once they change again. build leaves
      // watchedShaders alone, so the loop stays valid.
      if (shader->filesChanged()) shader->build("kwShader (auto-reload)");
    }
  }
};

// Takes the time from the caller; kwPollShaderFiles passes the steady clock.
void kwPollShaderFilesAt(double seconds) { kwShaderWatch::poll(seconds); }

void kwPollShaderFiles() {
  // With nothing watched the clock is not even read.
  if (watchedShaders.empty()) return;
  // steady_clock never goes back on its own, and seconds since its epoch are what poll compares.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  kwPollShaderFilesAt(std::chrono::duration<double>(now).count());
}

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwShader::kwShader()
    : program_(0), stages_{}, stageCount_(0), uniformMask_(0), lastSlot_(0), autoReload_(false) {}

// A copy starts unloaded with no stages: program_ is deleted by the destructor, so two objects
// holding one name would delete it twice.
kwShader::kwShader(const kwShader&) : kwShader() {}

// Assignment leaves the target exactly as it was, with its own program and stages.
kwShader& kwShader::operator=(const kwShader&) { return *this; }

kwShader::~kwShader() {
  // Taken off the watch list first, so that a later poll never reaches a destroyed shader.
  setAutoReload(false);
  for (size_t i = 0; i < shadersInUse.size(); i++) {
    if (shadersInUse[i] != this) continue;
    shadersInUse.erase(shadersInUse.begin() + static_cast<long>(i));
    // After an erase, i-- (wrapping below 0 for a size_t, then back with i++) makes the next pass
    // look at the element that moved into place i.
    i--;
  }
  // Whatever remains begun puts its innermost program back in use, or the fixed pipeline when none
  // is left, before this program is deleted.
  const GLuint wanted = shadersInUse.empty() ? 0 : shadersInUse.back()->program_;
  if (wanted != usedProgram) {
    glUseProgram(wanted);
    usedProgram = wanted;
  }
  if (program_ != 0) glDeleteProgram(program_);
}

bool kwShader::load(std::string vertexPath, std::string fragmentPath, std::string geometryPath) {
  // GLEW_VERSION_2_0 is GLEW's flag for the driver's OpenGL version; these early failures leave
  // the stages and the program as they were.
  if (!GLEW_VERSION_2_0) {
    kwLogOut(KW_LOG_ERROR, "kwShader::load: the driver offers no GLSL programs (OpenGL 2.0)\n");
    return false;
  }
  if (!geometryPath.empty() && !GLEW_VERSION_3_2) {
    kwLogOut(KW_LOG_ERROR, "kwShader::load: the driver offers no geometry shaders (OpenGL 3.2); %s is not "
                "loaded\n",
                kwToDataPath(geometryPath).c_str());
    return false;
  }
  if (fragmentPath.empty()) {
    kwLogOut(KW_LOG_ERROR, "kwShader::load: no fragment shader file was given\n");
    return false;
  }
  // The stages are replaced before the build. If it fails, the old program stays in use while
  // reload and auto-reload look at the new files.
  stageCount_ = 0;
  auto addStage = [&](GLenum kind, const std::string& path) {
    Stage& stage = stages_[stageCount_++];
    stage.kind = kind;
    // An empty vertex path gives a stage with no file that compiles kPassThroughVertex; its label
    // is what the log shows.
    stage.path = path.empty() ? std::string() : kwToDataPath(path);
    stage.label = path.empty() ? std::string("pass-through vertex") : stage.path;
    stage.source = path.empty() ? std::string(kPassThroughVertex) : std::string();
    // Times of -1 make filesChanged report a change until build stats the files.
    stage.stamp = stage.size = -1;
  };
  addStage(GL_VERTEX_SHADER, vertexPath);
  addStage(GL_FRAGMENT_SHADER, fragmentPath);
  if (!geometryPath.empty()) addStage(GL_GEOMETRY_SHADER, geometryPath);
  return build("kwShader::load");
}

bool kwShader::setupFromSource(std::string vertexSource, std::string fragmentSource) {
  if (!GLEW_VERSION_2_0) {
    kwLogOut(KW_LOG_ERROR, "kwShader::setupFromSource: the driver offers no GLSL programs (OpenGL 2.0)\n");
    return false;
  }
  // Stages with no path: build compiles the stored text, filesChanged ignores them, and the logs
  // say "vertex" or "fragment".
  stageCount_ = 2;
  stages_[0] = Stage{GL_VERTEX_SHADER, "", "vertex", std::move(vertexSource), -1, -1};
  stages_[1] = Stage{GL_FRAGMENT_SHADER, "", "fragment", std::move(fragmentSource), -1, -1};
  return build("kwShader::setupFromSource");
}

bool kwShader::build(const char* caller) {
  // Times first: an edit saved while the files are read shows as a change.
  std::string sources[3];
  // Every stage is read even after one fails (readSource comes before && readable), so each
  // unreadable file gets its own message.
  bool readable = true;
  for (int i = 0; i < stageCount_; i++) {
    Stage& stage = stages_[i];
    if (stage.path.empty()) {
      sources[i] = stage.source;
      continue;
    }
    // A file that cannot be stat-ed is stored as -1, which filesChanged compares against later.
    if (!stampOf(stage.path, stage.stamp, stage.size)) stage.stamp = stage.size = -1;
    readable = readSource(caller, stage.path, sources[i]) && readable;
  }
  if (!readable) return false;

  GLuint shaders[3] = {0, 0, 0};
  bool compiled = true;
  // Every stage is compiled even after one fails, so that all the compile logs are printed
  // together.
  for (int i = 0; i < stageCount_; i++) {
    shaders[i] = glCreateShader(stages_[i].kind);
    const char* text = sources[i].c_str();
    const GLint length = static_cast<GLint>(sources[i].size());
    glShaderSource(shaders[i], 1, &text, &length);
    glCompileShader(shaders[i]);
    GLint ok = GL_FALSE, logLength = 0;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &ok);
    if (ok) continue;
    compiled = false;
    glGetShaderiv(shaders[i], GL_INFO_LOG_LENGTH, &logLength);
    std::string log(logLength > 0 ? logLength : 0, '\0');
    if (logLength > 0) glGetShaderInfoLog(shaders[i], logLength, nullptr, &log[0]);
    // The reported length counts the terminating NUL; cutting at strlen drops it and any padding a
    // driver leaves.
    log.resize(std::strlen(log.c_str()));
    if (log.empty()) log = std::string("the ") + stageName(stages_[i].kind) + " shader did not compile";
    kwPrintShaderLog(stages_[i].label, log);
  }

  GLuint program = 0;
  // Linking is tried only when every stage compiled.
  if (compiled) {
    program = glCreateProgram();
    for (int i = 0; i < stageCount_; i++) glAttachShader(program, shaders[i]);
    glLinkProgram(program);
    GLint ok = GL_FALSE, logLength = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
      std::string log(logLength > 0 ? logLength : 0, '\0');
      if (logLength > 0) glGetProgramInfoLog(program, logLength, nullptr, &log[0]);
      log.resize(std::strlen(log.c_str()));
      if (log.empty()) log = "the program did not link";
      std::string label;
      // A link log belongs to no single file, so its label joins the stages' labels: "a.vert +
      // a.frag".
      for (int i = 0; i < stageCount_; i++) label += (i ? " + " : "") + stages_[i].label;
      kwPrintShaderLog(label, log);
      glDeleteProgram(program);
      program = 0;
    } else {
      // Detached on success, so glDeleteShader below frees the shader objects now rather than
      // together with the program.
      for (int i = 0; i < stageCount_; i++) glDetachShader(program, shaders[i]);
    }
  }
  // Runs on every path; names left at 0 are ignored by glDeleteShader.
  for (int i = 0; i < stageCount_; i++) glDeleteShader(shaders[i]);
  // On any failure the old program_, its uniform table and its warnings stay.
  if (program == 0) return false;

  if (program_ != 0) glDeleteProgram(program_);
  program_ = program;
  readUniforms();
  // A new program may have other uniforms, so each name may warn again.
  warned_.clear();
  // If this shader is the innermost begun, the new program replaces the old one at once.
  useProgramWhileBegun();
  return true;
}

void kwShader::useProgramWhileBegun() {
  // With nothing begun the fixed pipeline stays; the program is used only between begin and end.
  if (shadersInUse.empty()) return;
  const GLuint wanted = shadersInUse.back()->program_;
  if (wanted != usedProgram) {
    glUseProgram(wanted);
    usedProgram = wanted;
  }
}

void kwShader::readUniforms() {
  // The old table goes before anything is queried, so a failure in between leaves no slots
  // pointing at the old program.
  uniforms_.reset();
  uniformMask_ = 0;
  GLint count = 0, longest = 0;
  glGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program_, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  struct Active {
    std::string name;
    GLint location;
    GLenum type;
  };
  std::vector<Active> active;
  // GL_ACTIVE_UNIFORM_MAX_LENGTH counts the NUL; the length returned by glGetActiveUniform does
  // not.
  std::vector<char> name(longest > 0 ? longest : 1);
  for (GLint i = 0; i < count; i++) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program_, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()),
                       &length, &size, &type, name.data());
    std::string full(name.data(), length);
    // Built-ins and members of uniform blocks have no location of their own.
    const GLint location = glGetUniformLocation(program_, full.c_str());
    if (location < 0) continue;
    // An array is listed as "name[0]"; its elements go by "name[i]", the
    // first also by "name".
    const size_t bracket = full.rfind("[0]");
    if (bracket != std::string::npos && bracket + 3 == full.size()) {
      const std::string base = full.substr(0, bracket);
      active.push_back({base, location, type});
      // size is the number of array elements the driver reports active; any element without a
      // location is left out.
      for (GLint element = 0; element < size; element++) {
        std::string elementName = base + "[" + std::to_string(element) + "]";
        const GLint elementLocation = glGetUniformLocation(program_, elementName.c_str());
        if (elementLocation >= 0) active.push_back({std::move(elementName), elementLocation, type});
      }
    } else {
      active.push_back({std::move(full), location, type});
    }
  }
  size_t slots = 8;
  while (slots < active.size() * 2) slots *= 2;
  // Value-initialised: every key of length 0, a free slot.
  uniforms_.reset(new UniformSlot[slots]());
  // Fresh slots all have next 0, so the chain starts from slot 0 again.
  lastSlot_ = 0;
  uniformMask_ = slots - 1;
  for (const Active& a : active) addUniform(a.name, a.location, a.type);
}

void kwShader::addUniform(const std::string& name, GLint location, GLenum type) {
  unsigned kinds = 0;
  for (int kind = kInt; kind <= kSampler; kind++) {
    // A bitmask of the setters this type takes: GL_BOOL gets kInt and kFloat, that is 3.
    if (accepts(kind, type)) kinds |= 1u << kind;
  }
  const NameKey key = keyOf<NameKey>(name);
  const size_t mask = uniformMask_;
  // Linear probing from the hash; readUniforms sized the table so that a free slot always ends the
  // loop.
  for (size_t i = hashKey(key.first, key.last, key.length) & mask;; i = (i + 1) & mask) {
    UniformSlot& slot = uniforms_[i];
    // Free slots have empty names (value-initialised); an equal name is overwritten rather than
    // listed twice.
    if (slot.name.empty() || slot.name == name) {
      slot = UniformSlot{key, name, Uniform{location, type, kinds}, 0};
      return;
    }
  }
}


const kwShader::Uniform* kwShader::lookUpUniform(const std::string& name, const char* caller,
                                                 int kind) {
  const Uniform* found = nullptr;
  if (uniforms_ && !name.empty()) {
    const NameKey key = keyOf<NameKey>(name);
    const size_t mask = uniformMask_;
    // Probes the same sequence as addUniform; a free slot (length 0) ends the search as a miss.
    for (size_t i = hashKey(key.first, key.last, key.length) & mask;; i = (i + 1) & mask) {
      UniformSlot& slot = uniforms_[i];
      if (slot.key.length == 0) break;
      if (slot.key.first == key.first && slot.key.last == key.last &&
          slot.key.length == key.length && (key.length <= 16 || slot.name == name)) {
        // Records this hit as the one after the previous hit. With "time" then "res" each frame,
        // frame two's "time" misses and links res to time, and from frame three every guess hits.
        uniforms_[lastSlot_].next = static_cast<std::uint32_t>(i);
        lastSlot_ = static_cast<std::uint32_t>(i);
        found = &slot.uniform;
        break;
      }
    }
  }
  // A uniform that does not take this setter counts as not found, so the caller sets nothing.
  if (found && (found->kinds >> kind & 1u)) return found;
  // warned_ allows one message per name until the next build; setUniformTexture's messages share
  // the same set.
  if (!warned_.insert(name).second) return nullptr;
  if (program_ == 0) {
    kwLogOut(KW_LOG_WARNING, "%s: the shader is not loaded; \"%s\" is not set\n", caller, name.c_str());
  } else if (!found) {
    kwLogOut(KW_LOG_ERROR, "%s: the program has no uniform \"%s\" (or never uses it)\n", caller,
                name.c_str());
  } else {
    kwLogOut(KW_LOG_WARNING, "%s: \"%s\" is not %s in the program; it is not set\n", caller, name.c_str(),
                kindName(kind));
  }
  return nullptr;
}

bool kwShader::isLoaded() const { return program_ != 0; }

GLuint kwShader::getProgram() const { return program_; }

bool kwShader::isBegun() const {
  for (const kwShader* shader : shadersInUse) {
    if (shader == this) return true;
  }
  return false;
}

// True only while this program is the one last put in use here; a shader begun under another still
// running does not count.
bool kwShader::currentlyUsed() const { return program_ != 0 && program_ == usedProgram; }

void kwShader::begin() {
  if (!isLoaded()) {
    kwLogOut(KW_LOG_ERROR, "kwShader::begin: the shader is not loaded; drawing stays as it was\n");
    return;
  }
  // A shader can be on the stack once; a second begin changes nothing.
  if (isBegun()) {
    kwLogOut(KW_LOG_ERROR, "kwShader::begin: the shader is begun already\n");
    return;
  }
  shadersInUse.push_back(this);
  useProgramWhileBegun();
}

void kwShader::end() {
  if (!isBegun()) {
    kwLogOut(KW_LOG_WARNING, "kwShader::end: the shader was not begun; nothing changes\n");
    return;
  }
  // Begin and end nest strictly: only the innermost shader may end.
  if (shadersInUse.back() != this) {
    kwLogOut(KW_LOG_ERROR, "kwShader::end: a shader begun after this one is still in use; end it first\n");
    return;
  }
  shadersInUse.pop_back();
  // The enclosing shader's program comes back, or 0 for the fixed pipeline.
  const GLuint wanted = shadersInUse.empty() ? 0 : shadersInUse.back()->program_;
  if (wanted != usedProgram) {
    glUseProgram(wanted);
    usedProgram = wanted;
  }
}


namespace {

// Runs the setting call with the shader's program in use, putting back the
// one in use before when it was another.
template <typename Set>
void withProgram(GLuint program, Set set) {
  // In OpenGL 2.0 glUniform* acts on the program in use, so any other program is put in use for
  // the call and then usedProgram goes back.
  if (program == usedProgram) {
    set();
    return;
  }
  glUseProgram(program);
  set();
  // usedProgram itself never changes here, so the tracking stays right.
  glUseProgram(usedProgram);
}

}  // namespace

void kwShader::setSlowly(const std::string& name, const char* caller, int kind, float v0,
                         float v1, float v2, float v3, int i, const kwMatrix4x4* m) {
  // lookUpUniform returns null whenever program_ is 0, so the program used below is a real one.
  const Uniform* u = lookUpUniform(name, caller, kind);
  if (!u) return;
  withProgram(program_, [&] {
    // The arguments a kind does not use are zeros; m is read only by the mat4 branch.
    switch (kind) {
      case kInt: glUniform1i(u->location, i); break;
      case kFloat: glUniform1f(u->location, v0); break;
      case kVec2: glUniform2f(u->location, v0, v1); break;
      case kVec3: glUniform3f(u->location, v0, v1, v2); break;
      case kVec4: glUniform4f(u->location, v0, v1, v2, v3); break;
      default: glUniformMatrix4fv(u->location, 1, GL_FALSE, glm::value_ptr(*m)); break;
    }
  });
}

// Each setter: the guessed slot and the program in use, else the full path.
void kwShader::setUniform1i(const std::string& name, int v) {
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kInt);
  // The fast path needs a hit on the guess and this program already in use; otherwise setSlowly
  // looks the name up in full, warns when it must, and switches programs.
  if (u && program_ == usedProgram) return glUniform1i(u->location, v);
  setSlowly(name, "kwShader::setUniform1i", kInt, 0, 0, 0, 0, v, nullptr);
}

void kwShader::setUniform1f(const std::string& name, float v) {
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kFloat);
  if (u && program_ == usedProgram) return glUniform1f(u->location, v);
  setSlowly(name, "kwShader::setUniform1f", kFloat, v, 0, 0, 0, 0, nullptr);
}

void kwShader::setUniform2f(const std::string& name, float v0, float v1) {
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kVec2);
  if (u && program_ == usedProgram) return glUniform2f(u->location, v0, v1);
  setSlowly(name, "kwShader::setUniform2f", kVec2, v0, v1, 0, 0, 0, nullptr);
}

void kwShader::setUniform3f(const std::string& name, float v0, float v1, float v2) {
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kVec3);
  if (u && program_ == usedProgram) return glUniform3f(u->location, v0, v1, v2);
  setSlowly(name, "kwShader::setUniform3f", kVec3, v0, v1, v2, 0, 0, nullptr);
}

void kwShader::setUniform4f(const std::string& name, float v0, float v1, float v2, float v3) {
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kVec4);
  if (u && program_ == usedProgram) return glUniform4f(u->location, v0, v1, v2, v3);
  setSlowly(name, "kwShader::setUniform4f", kVec4, v0, v1, v2, v3, 0, nullptr);
}

void kwShader::setUniformMatrix4f(const std::string& name, const kwMatrix4x4& m) {
  // Same as the other setters; m is passed on to setSlowly by address.
  const Uniform* u = guessedUniform(uniforms_, lastSlot_, name, kMat4);
  if (u && program_ == usedProgram) {
    return glUniformMatrix4fv(u->location, 1, GL_FALSE, glm::value_ptr(m));
  }
  setSlowly(name, "kwShader::setUniformMatrix4f", kMat4, 0, 0, 0, 0, 0, &m);
}

void kwShader::setUniformTexture(const std::string& name, kwTexture& texture, int unit) {
  const char* caller = "kwShader::setUniformTexture";
  // Textures always take the full lookup; the guessed slot is not tried.
  const Uniform* u = lookUpUniform(name, caller, kSampler);
  if (!u) return;
  static GLint units = 0;
  // Queried at the first call that gets this far and kept for every shader after that.
  if (units == 0) glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
  if (unit < 0 || unit >= units) {
    if (warned_.insert(name).second) {
      kwLogOut(KW_LOG_ERROR, "%s: texture unit %d for \"%s\" is not one of the driver's 0 to %d\n", caller,
                  unit, name.c_str(), units - 1);
    }
    return;
  }
  // A texture name of 0 means no texture was allocated.
  if (texture.textureName == 0) {
    if (warned_.insert(name).second) {
      kwLogOut(KW_LOG_WARNING, "%s: the texture for \"%s\" is not allocated; it is not set\n", caller,
                  name.c_str());
    }
    return;
  }
  const bool rectangleTexture = texture.textureTarget == GL_TEXTURE_RECTANGLE_ARB;
  const bool rectangleSampler = u->type == GL_SAMPLER_2D_RECT ||
                                u->type == GL_SAMPLER_2D_RECT_SHADOW ||
                                u->type == GL_INT_SAMPLER_2D_RECT ||
                                u->type == GL_UNSIGNED_INT_SAMPLER_2D_RECT;
  // The texture's target must match the sampler: a texture on GL_TEXTURE_RECTANGLE_ARB given to a
  // sampler2D is refused, and the message suggests sampler2DRect.
  if (rectangleTexture != rectangleSampler) {
    if (warned_.insert(name).second) {
      kwLogOut(KW_LOG_ERROR, "%s: \"%s\" samples %s but the texture is %s; declare it %s\n", caller,
                  name.c_str(), rectangleSampler ? "a rectangle texture" : "a 2D texture",
                  rectangleTexture ? "a rectangle texture" : "a 2D texture",
                  rectangleTexture ? "sampler2DRect" : "sampler2D");
    }
    return;
  }
  // The binding is made on the chosen unit, then unit 0 is made active again so later binds go
  // there.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(texture.textureTarget, texture.textureName);
  glActiveTexture(GL_TEXTURE0);
  withProgram(program_, [&] { glUniform1i(u->location, unit); });
}

void kwShader::setUniformTexture(const std::string& name, kwFbo& canvas, int unit) {
  // The canvas's texture goes through the same checks.
  setUniformTexture(name, canvas.getTexture(), unit);
}

void kwShader::setAutoReload(bool on) {
  // The flag changes even when the list already has the shader in the state asked for.
  autoReload_ = on;
  for (size_t i = 0; i < watchedShaders.size(); i++) {
    if (watchedShaders[i] != this) continue;
    // Already watched: the shader is never listed twice.
    if (on) return;
    watchedShaders.erase(watchedShaders.begin() + static_cast<long>(i));
    return;
  }
  if (on) watchedShaders.push_back(this);
}

bool kwShader::reload() {
  // Only a load or setupFromSource that got as far as setting up its stages gives something to
  // reload.
  if (stageCount_ == 0) {
    kwLogOut(KW_LOG_ERROR, "kwShader::reload: the shader was never loaded; nothing to reload\n");
    return false;
  }
  return build("kwShader::reload");
}

bool kwShader::filesChanged() const {
  for (int i = 0; i < stageCount_; i++) {
    const Stage& stage = stages_[i];
    if (stage.path.empty()) continue;
    long long stamp = -1, size = -1;
    // A file that was missing at the last build and is still missing matches the stored -1 and
    // does not count as a change; a file that appears does.
    if (!stampOf(stage.path, stamp, size)) stamp = size = -1;
    if (stamp != stage.stamp || size != stage.size) return true;
  }
  return false;
}
