// Meshes over OpenGL 1.5 vertex buffers and the classic client arrays.
//
// The attribute arrays go into one buffer, one after the other (positions,
// colours as four bytes, texture coordinates, normals); the indices into a
// second. A draw points the arrays it has into the buffer, draws, and puts
// back the arrays' on/off state and the buffer bindings it found. When the
// user left one of the four arrays on, the whole client-array state is saved
// (glPushClientAttrib) and restored, so the user's arrays neither leak into
// a mesh nor lose their pointers; in the usual case, all four off, that
// save is skipped: on Mesa it costs more than drawing a small mesh.
#include "graphics/kwmesh.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "graphics/kwgraphics.h"
#include "graphics/kwgraphicsstate.h"
#include "platform/log/kwlogcore.h"

namespace {

// ----------------------------------------------------------------------------
// Internal functions
// ----------------------------------------------------------------------------

// The finest circle: more segments than any screen shows.
constexpr int kMaxShapeResolution = 1 << 20;
// The most vertices a ready-made solid may have (half a gigabyte of arrays):
// a sphere of resolution 2895.
constexpr long long kMaxSolidVertices = 1 << 24;

bool isPrimitive(int mode) { return mode >= KW_PRIMITIVE_POINTS && mode <= KW_PRIMITIVE_TRIANGLE_FAN; }

const GLvoid* bufferOffset(long long bytes) {
  return reinterpret_cast<const GLvoid*>(static_cast<std::uintptr_t>(bytes));
}

template <typename T>
long long bytesOf(const std::vector<T>& v) {
  return static_cast<long long>(v.size() * sizeof(T));
}

// A float colour of 0..1 as bytes.
kwColor colourOf(const float* c) {
  return kwColor(static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
                 static_cast<int>(std::lround(c[2] * 255)), static_cast<int>(std::lround(c[3] * 255)));
}

// Fills (or refills in place) the bound buffer of target with the given parts,
// one after the other.
struct Part {
  const void* data;
  long long bytes;
};
void fillBuffer(GLenum target, GLenum usage, bool inPlace, long long total, const Part* parts, int count) {
  if (!inPlace) glBufferData(target, static_cast<GLsizeiptr>(total), nullptr, usage);
  long long offset = 0;
  for (int i = 0; i < count; i++) {
    if (parts[i].bytes > 0) {
      glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(parts[i].bytes),
                      parts[i].data);
    }
    offset += parts[i].bytes;
  }
}

// The outline of a circle from angle 0, in an array that keeps its storage
// from circle to circle (main thread only).
const std::vector<kwVec2f>& circleRim(kwVec2f centre, float radius, int resolution) {
  static std::vector<kwVec2f> rim;
  rim.resize(static_cast<std::size_t>(resolution));
  for (int i = 0; i < resolution; i++) {
    const double angle = 2.0 * M_PI * i / resolution;
    rim[static_cast<std::size_t>(i)] =
        centre + radius * kwVec2f(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
  }
  return rim;
}

bool finite(float a, float b = 0, float c = 0) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

}  // namespace

// ----------------------------------------------------------------------------
// Public functions
// ----------------------------------------------------------------------------

kwMesh::kwMesh()
    : mode_(KW_PRIMITIVE_TRIANGLES),
      usage_(KW_MESH_STATIC),
      largestIndex_(0),
      vertexBuffer_(0),
      indexBuffer_(0),
      vertexBufferBytes_(0),
      indexBufferBytes_(0),
      uploadedUsage_(KW_MESH_STATIC),
      dirty_(true),
      problemReported_(false) {}

kwMesh::kwMesh(const kwMesh& other) : kwMesh() { *this = other; }

kwMesh& kwMesh::operator=(const kwMesh& other) {
  if (this == &other) return *this;
  mode_ = other.mode_;
  usage_ = other.usage_;
  vertices_ = other.vertices_;
  colors_ = other.colors_;
  texCoords_ = other.texCoords_;
  normals_ = other.normals_;
  indices_ = other.indices_;
  largestIndex_ = other.largestIndex_;
  changed();
  return *this;
}

kwMesh::kwMesh(kwMesh&& other) noexcept : kwMesh() { *this = std::move(other); }

kwMesh& kwMesh::operator=(kwMesh&& other) noexcept {
  if (this == &other) return *this;
  deleteBuffers();
  mode_ = other.mode_;
  usage_ = other.usage_;
  vertices_ = std::move(other.vertices_);
  colors_ = std::move(other.colors_);
  texCoords_ = std::move(other.texCoords_);
  normals_ = std::move(other.normals_);
  indices_ = std::move(other.indices_);
  largestIndex_ = other.largestIndex_;
  vertexBuffer_ = std::exchange(other.vertexBuffer_, 0);
  indexBuffer_ = std::exchange(other.indexBuffer_, 0);
  vertexBufferBytes_ = std::exchange(other.vertexBufferBytes_, 0);
  indexBufferBytes_ = std::exchange(other.indexBufferBytes_, 0);
  uploadedUsage_ = other.uploadedUsage_;
  dirty_ = other.dirty_;
  problemReported_ = other.problemReported_;
  other.clear();
  return *this;
}

kwMesh::~kwMesh() { deleteBuffers(); }

void kwMesh::deleteBuffers() {
  // Names exist only once a draw made them, with the window's context.
  if (vertexBuffer_ != 0) glDeleteBuffers(1, &vertexBuffer_);
  if (indexBuffer_ != 0) glDeleteBuffers(1, &indexBuffer_);
  vertexBuffer_ = 0;
  indexBuffer_ = 0;
  vertexBufferBytes_ = 0;
  indexBufferBytes_ = 0;
  dirty_ = true;
}

void kwMesh::changed() {
  dirty_ = true;
  problemReported_ = false;
}

void kwMesh::setMode(int mode) {
  if (!isPrimitive(mode)) {
    kwLogOut(KW_LOG_WARNING, "kwMesh::setMode: %d is not one of the KW_PRIMITIVE_ modes; the mode is unchanged\n",
                mode);
    return;
  }
  mode_ = mode;
}

int kwMesh::getMode() const { return mode_; }

void kwMesh::setUsage(int usage) {
  if (usage != KW_MESH_STATIC && usage != KW_MESH_DYNAMIC) {
    kwLogOut(KW_LOG_WARNING, "kwMesh::setUsage: %d is neither KW_MESH_STATIC nor KW_MESH_DYNAMIC; the usage is "
                "unchanged\n",
                usage);
    return;
  }
  if (usage != usage_) changed();
  usage_ = usage;
}

int kwMesh::getUsage() const { return usage_; }

void kwMesh::addVertex(kwVec3f v) {
  vertices_.push_back(v);
  changed();
}

void kwMesh::addVertex(kwVec2f v) { addVertex(kwVec3f(v, 0.0f)); }

void kwMesh::addVertices(const std::vector<kwVec3f>& vertices) {
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  changed();
}

void kwMesh::addVertices(const std::vector<kwVec2f>& vertices) {
  vertices_.reserve(vertices_.size() + vertices.size());
  for (const kwVec2f& v : vertices) vertices_.emplace_back(v, 0.0f);
  changed();
}

void kwMesh::addColor(const kwColor& c) {
  colors_.push_back(c);
  changed();
}

void kwMesh::addTexCoord(kwVec2f t) {
  texCoords_.push_back(t);
  changed();
}

void kwMesh::addNormal(kwVec3f n) {
  normals_.push_back(n);
  changed();
}

void kwMesh::addIndex(unsigned int i) {
  if (indices_.empty() || i > largestIndex_) largestIndex_ = i;
  indices_.push_back(i);
  changed();
}

void kwMesh::addIndices(const std::vector<unsigned int>& indices) {
  indices_.reserve(indices_.size() + indices.size());
  for (unsigned int i : indices) {
    if (indices_.empty() || i > largestIndex_) largestIndex_ = i;
    indices_.push_back(i);
  }
  changed();
}

void kwMesh::setVertex(int i, kwVec3f v) {
  if (i < 0 || static_cast<std::size_t>(i) >= vertices_.size()) {
    kwLogOut(KW_LOG_WARNING, "kwMesh::setVertex: there is no vertex %d (the mesh has %zu); nothing is changed\n", i,
                vertices_.size());
    return;
  }
  vertices_[static_cast<std::size_t>(i)] = v;
  changed();
}

void kwMesh::setVertex(int i, kwVec2f v) { setVertex(i, kwVec3f(v, 0.0f)); }

void kwMesh::setColor(int i, const kwColor& c) {
  if (i < 0 || static_cast<std::size_t>(i) >= colors_.size()) {
    kwLogOut(KW_LOG_WARNING, "kwMesh::setColor: there is no colour %d (the mesh has %zu); nothing is changed\n", i,
                colors_.size());
    return;
  }
  colors_[static_cast<std::size_t>(i)] = c;
  changed();
}

void kwMesh::clear() {
  vertices_.clear();
  colors_.clear();
  texCoords_.clear();
  normals_.clear();
  indices_.clear();
  largestIndex_ = 0;
  changed();
}

int kwMesh::getNumVertices() const { return static_cast<int>(vertices_.size()); }
int kwMesh::getNumColors() const { return static_cast<int>(colors_.size()); }
int kwMesh::getNumTexCoords() const { return static_cast<int>(texCoords_.size()); }
int kwMesh::getNumNormals() const { return static_cast<int>(normals_.size()); }
int kwMesh::getNumIndices() const { return static_cast<int>(indices_.size()); }
const std::vector<kwVec3f>& kwMesh::getVertices() const { return vertices_; }
const std::vector<kwColor>& kwMesh::getColors() const { return colors_; }
const std::vector<kwVec2f>& kwMesh::getTexCoords() const { return texCoords_; }
const std::vector<kwVec3f>& kwMesh::getNormals() const { return normals_; }
const std::vector<unsigned int>& kwMesh::getIndices() const { return indices_; }

// ----------------------------------------------------------------------------
// Drawing
// ----------------------------------------------------------------------------

// Whether the mesh can be drawn: arrays of matching lengths, indices within
// the vertices, a context with vertex buffers. Says what is wrong once per
// change.
bool kwMesh::readyToDraw(const char* caller) {
  // Buffers are uploaded only after these checks pass, and every change
  // marks the mesh dirty: an unchanged mesh passed them already.
  if (!dirty_) return true;
  const std::size_t n = vertices_.size();
  if (n == 0) return false;
  char problem[160] = "";
  const char* const rule = "(there must be none or one per vertex)";
  if (!colors_.empty() && colors_.size() != n) {
    std::snprintf(problem, sizeof problem, "%zu colours for %zu vertices %s", colors_.size(), n, rule);
  } else if (!texCoords_.empty() && texCoords_.size() != n) {
    std::snprintf(problem, sizeof problem, "%zu texture coordinates for %zu vertices %s",
                  texCoords_.size(), n, rule);
  } else if (!normals_.empty() && normals_.size() != n) {
    std::snprintf(problem, sizeof problem, "%zu normals for %zu vertices %s", normals_.size(), n, rule);
  } else if (!indices_.empty() && largestIndex_ >= n) {
    std::snprintf(problem, sizeof problem, "index %u is past the last of the %zu vertices",
                  largestIndex_, n);
  } else if (n > static_cast<std::size_t>(INT_MAX) || indices_.size() > static_cast<std::size_t>(INT_MAX)) {
    std::snprintf(problem, sizeof problem, "%zu vertices and %zu indices are more than one draw takes",
                  n, indices_.size());
  } else if (!GLEW_VERSION_1_5) {
    std::snprintf(problem, sizeof problem,
                  "vertex buffers need the window's OpenGL context (kwSetupOpenGL)");
  }
  if (problem[0] == '\0') return true;
  if (!problemReported_) kwLogOut(KW_LOG_WARNING, "%s: %s; nothing is drawn\n", caller, problem);
  problemReported_ = true;
  return false;
}

// Copies the arrays into the buffers, which are bound afterwards: in place
// when the mesh is dynamic and its sizes stayed, anew otherwise.
void kwMesh::upload() {
  const GLenum usage = usage_ == KW_MESH_DYNAMIC ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const bool sameUsage = usage_ == KW_MESH_DYNAMIC && uploadedUsage_ == KW_MESH_DYNAMIC;

  const Part attributes[] = {{vertices_.data(), bytesOf(vertices_)},
                             {colors_.data(), bytesOf(colors_)},
                             {texCoords_.data(), bytesOf(texCoords_)},
                             {normals_.data(), bytesOf(normals_)}};
  long long vertexBytes = 0;
  for (const Part& part : attributes) vertexBytes += part.bytes;
  if (vertexBuffer_ == 0) glGenBuffers(1, &vertexBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  fillBuffer(GL_ARRAY_BUFFER, usage, sameUsage && vertexBytes == vertexBufferBytes_, vertexBytes,
             attributes, 4);
  vertexBufferBytes_ = vertexBytes;

  if (!indices_.empty()) {
    const Part part{indices_.data(), bytesOf(indices_)};
    if (indexBuffer_ == 0) glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    fillBuffer(GL_ELEMENT_ARRAY_BUFFER, usage, sameUsage && part.bytes == indexBufferBytes_, part.bytes,
               &part, 1);
    indexBufferBytes_ = part.bytes;
  }
  uploadedUsage_ = usage_;
  dirty_ = false;
}

void kwMesh::drawNow(const char* caller) {
  if (!readyToDraw(caller)) return;
  const bool coloured = !colors_.empty();
  const bool textured = !texCoords_.empty();
  const bool lit = !normals_.empty();

  // The framework's calls leave the four client arrays off and no buffer
  // bound (see kwgraphicsstate.h), so a draw neither asks OpenGL nor saves
  // anything: it turns on what it uses and takes it down again. An array it
  // does not use is turned off all the same, so that one the user left on
  // cannot be read past its end (a no-op when it is off already).
  if (dirty_) {
    upload();
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    if (!indices_.empty()) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  }
  long long offset = bytesOf(vertices_);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, bufferOffset(0));
  if (coloured) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, bufferOffset(offset));
    offset += bytesOf(colors_);
  } else {
    glDisableClientState(GL_COLOR_ARRAY);
  }
  if (textured) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, bufferOffset(offset));
    offset += bytesOf(texCoords_);
  } else {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  if (lit) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, bufferOffset(offset));
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }

  if (indices_.empty()) {
    glDrawArrays(static_cast<GLenum>(mode_), 0, static_cast<GLsizei>(vertices_.size()));
  } else {
    glDrawElements(static_cast<GLenum>(mode_), static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT,
                   bufferOffset(0));
  }

  glDisableClientState(GL_VERTEX_ARRAY);
  if (coloured) glDisableClientState(GL_COLOR_ARRAY);
  if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (lit) glDisableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (!indices_.empty()) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // A colour array leaves OpenGL's current colour undefined: the drawing
  // colour comes back from the framework's copy, without a query (which
  // would wait for the draw).
  if (coloured) glColor4fv(kwGraphics().color);
}

void kwMesh::draw() { drawNow("kwMesh::draw"); }

void kwMesh::drawWireframe() {
  glPushAttrib(GL_POLYGON_BIT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  drawNow("kwMesh::drawWireframe");
  glPopAttrib();
}

// ----------------------------------------------------------------------------
// Shapes appended as triangles
// ----------------------------------------------------------------------------

bool kwMesh::acceptsShape(const char* caller, int resolution) {
  if (mode_ != KW_PRIMITIVE_TRIANGLES) {
    kwLogOut(KW_LOG_WARNING, "%s: shapes are added to meshes in KW_PRIMITIVE_TRIANGLES mode only; nothing is added\n",
                caller);
    return false;
  }
  if (resolution < 3 || resolution > kMaxShapeResolution) {
    kwLogOut(KW_LOG_WARNING, "%s: a resolution of %d is outside 3 to %d; nothing is added\n", caller, resolution,
                kMaxShapeResolution);
    return false;
  }
  return true;
}

// Adds a convex shape given by its outline as a fan of triangles, around
// *centre when given (a circle) or from the outline's first point (a
// rectangle), with the attributes the mesh has.
void kwMesh::appendShape(const kwVec2f* outline, int count, const kwVec2f* centre,
                         const kwColor* colour, bool useDrawingColour) {
  // The shape's own vertices: the centre (if any), then the outline. The
  // scratch arrays keep their storage from shape to shape (main thread only).
  static std::vector<kwVec2f> points;
  static std::vector<unsigned int> triangles;
  points.clear();
  triangles.clear();
  if (centre) points.push_back(*centre);
  points.insert(points.end(), outline, outline + count);
  const unsigned int first = centre ? 1 : 0;
  const int fanTriangles = centre ? count : count - 2;
  for (int i = 0; i < fanTriangles; i++) {
    const unsigned int a = first + static_cast<unsigned int>(i);
    const unsigned int b = first + static_cast<unsigned int>((i + 1) % count);
    if (centre) {
      triangles.insert(triangles.end(), {0u, a, b});
    } else {
      triangles.insert(triangles.end(), {0u, a + 1, b + 1});
    }
  }

  kwVec2f low = points[0], high = points[0];
  for (const kwVec2f& p : points) {
    low = glm::min(low, p);
    high = glm::max(high, p);
  }
  const kwVec2f span = glm::max(high - low, kwVec2f(1e-30f));

  const bool indexed = vertices_.empty() || !indices_.empty();
  const bool withColours = colour || (useDrawingColour && !colors_.empty());
  const kwColor vertexColour = colour ? *colour : colourOf(kwGraphics().color);
  const bool withTexCoords = !texCoords_.empty();
  const bool withNormals = !normals_.empty();
  auto addPoint = [&](const kwVec2f& p) {
    vertices_.emplace_back(p, 0.0f);
    if (withColours) colors_.push_back(vertexColour);
    if (withTexCoords) texCoords_.push_back((p - low) / span);
    if (withNormals) normals_.emplace_back(0.0f, 0.0f, 1.0f);
  };
  if (indexed) {
    const unsigned int base = static_cast<unsigned int>(vertices_.size());
    for (const kwVec2f& p : points) addPoint(p);
    for (unsigned int i : triangles) indices_.push_back(base + i);
    const unsigned int last = base + static_cast<unsigned int>(points.size()) - 1;
    if (indices_.size() == triangles.size() || last > largestIndex_) largestIndex_ = last;
  } else {
    for (unsigned int i : triangles) addPoint(points[i]);
  }
  changed();
}

void kwMesh::addCircle(kwVec2f centre, float radius, int resolution) {
  if (!acceptsShape("kwMesh::addCircle", resolution)) return;
  const std::vector<kwVec2f>& rim = circleRim(centre, radius, resolution);
  appendShape(rim.data(), resolution, &centre, nullptr, true);
}

void kwMesh::addCircle(kwVec2f centre, float radius, int resolution, const kwColor& c) {
  if (!acceptsShape("kwMesh::addCircle", resolution)) return;
  const std::vector<kwVec2f>& rim = circleRim(centre, radius, resolution);
  appendShape(rim.data(), resolution, &centre, &c, false);
}

namespace {

// The rectangle's corners clockwise on screen from the top left, placed as
// the rectangle mode says.
void rectCorners(float x, float y, float w, float h, kwVec2f corners[4]) {
  if (kwGetRectMode() == KW_RECTMODE_CENTER) {
    x -= w / 2;
    y -= h / 2;
  }
  corners[0] = {x, y};
  corners[1] = {x + w, y};
  corners[2] = {x + w, y + h};
  corners[3] = {x, y + h};
}

}  // namespace

void kwMesh::addRect(float x, float y, float w, float h) {
  if (!acceptsShape("kwMesh::addRect", 4)) return;
  kwVec2f corners[4];
  rectCorners(x, y, w, h, corners);
  appendShape(corners, 4, nullptr, nullptr, true);
}

void kwMesh::addRect(float x, float y, float w, float h, const kwColor& c) {
  if (!acceptsShape("kwMesh::addRect", 4)) return;
  kwVec2f corners[4];
  rectCorners(x, y, w, h, corners);
  appendShape(corners, 4, nullptr, &c, false);
}

void kwMesh::addRect(kwVec2f position, float w, float h) { addRect(position.x, position.y, w, h); }

// ----------------------------------------------------------------------------
// Ready-made solids
// ----------------------------------------------------------------------------

kwMesh kwMesh::plane(float w, float h, int columns, int rows) {
  kwMesh mesh;
  if (!finite(w, h) || columns < 1 || rows < 1 ||
      (columns + 1LL) * (rows + 1LL) > kMaxSolidVertices) {
    kwLogOut(KW_LOG_ERROR, "kwMesh::plane: a plane of %g x %g in %d x %d cells cannot be made (finite sizes, at "
                "least one cell each way, at most %lld vertices); the mesh is empty\n",
                w, h, columns, rows, kMaxSolidVertices);
    return mesh;
  }
  const std::size_t count = static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1);
  mesh.vertices_.reserve(count);
  mesh.normals_.reserve(count);
  mesh.texCoords_.reserve(count);
  for (int r = 0; r <= rows; r++) {
    const float v = static_cast<float>(r) / rows;
    for (int c = 0; c <= columns; c++) {
      const float u = static_cast<float>(c) / columns;
      mesh.vertices_.emplace_back(-w / 2 + w * u, h / 2 - h * v, 0.0f);
      mesh.normals_.emplace_back(0.0f, 0.0f, 1.0f);
      mesh.texCoords_.emplace_back(u, v);
    }
  }
  std::vector<unsigned int> indices;
  indices.reserve(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 6);
  const unsigned int stride = static_cast<unsigned int>(columns) + 1;
  for (unsigned int r = 0; r < static_cast<unsigned int>(rows); r++) {
    for (unsigned int c = 0; c < static_cast<unsigned int>(columns); c++) {
      const unsigned int topLeft = r * stride + c;
      const unsigned int bottomLeft = topLeft + stride;
      indices.insert(indices.end(),
                     {topLeft, bottomLeft, bottomLeft + 1, topLeft, bottomLeft + 1, topLeft + 1});
    }
  }
  mesh.addIndices(indices);
  return mesh;
}

kwMesh kwMesh::box(float w, float h, float d) {
  kwMesh mesh;
  if (!finite(w, h, d)) {
    kwLogOut(KW_LOG_ERROR, "kwMesh::box: a box of %g x %g x %g cannot be made (finite sizes); the mesh is empty\n",
                w, h, d);
    return mesh;
  }
  const kwVec3f half(w / 2, h / 2, d / 2);
  // Each face: its normal, and the axes across (u) and up (v) with u x v = n,
  // so its corners run counter-clockwise seen from outside.
  struct Face {
    kwVec3f n, u, v;
  };
  const Face faces[6] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                         {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                         {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  std::vector<unsigned int> indices;
  for (const Face& face : faces) {
    const unsigned int base = static_cast<unsigned int>(mesh.vertices_.size());
    for (const auto& corner : corners) {
      mesh.vertices_.push_back((face.n + corner[0] * face.u + corner[1] * face.v) * half);
      mesh.normals_.push_back(face.n);
      mesh.texCoords_.emplace_back((corner[0] + 1) / 2, (1 - corner[1]) / 2);
    }
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  mesh.addIndices(indices);
  return mesh;
}

kwMesh kwMesh::sphere(float radius, int resolution) {
  kwMesh mesh;
  if (!finite(radius) || resolution < 2 ||
      (resolution + 1LL) * (2LL * resolution + 1) > kMaxSolidVertices) {
    kwLogOut(KW_LOG_ERROR, "kwMesh::sphere: a sphere of radius %g and resolution %d cannot be made (a finite "
                "radius, a resolution of 2 to 2895); the mesh is empty\n",
                radius, resolution);
    return mesh;
  }
  const int rings = resolution;
  const int segments = 2 * resolution;
  for (int i = 0; i <= rings; i++) {
    const double polar = M_PI * i / rings;  // from +y down to -y
    for (int j = 0; j <= segments; j++) {
      const double around = 2.0 * M_PI * j / segments;  // from +z towards +x
      const kwVec3f n(static_cast<float>(std::sin(polar) * std::sin(around)),
                      static_cast<float>(std::cos(polar)),
                      static_cast<float>(std::sin(polar) * std::cos(around)));
      mesh.vertices_.push_back(n * radius);
      mesh.normals_.push_back(n);
      mesh.texCoords_.emplace_back(static_cast<float>(j) / segments, static_cast<float>(i) / rings);
    }
  }
  std::vector<unsigned int> indices;
  const unsigned int stride = static_cast<unsigned int>(segments) + 1;
  for (unsigned int i = 0; i < static_cast<unsigned int>(rings); i++) {
    for (unsigned int j = 0; j < static_cast<unsigned int>(segments); j++) {
      const unsigned int a = i * stride + j, b = a + 1, c = a + stride, d = c + 1;
      indices.insert(indices.end(), {a, c, d, a, d, b});
    }
  }
  mesh.addIndices(indices);
  return mesh;
}
