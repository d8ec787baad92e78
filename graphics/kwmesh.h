// Geometry drawn in one call: vertices with optional colours, texture
// coordinates, normals and indices, kept in vertex buffers on the GPU.
//
//   kwMesh circles;                                // triangles by default
//   for (int i = 0; i < 10000; i++)
//     circles.addCircle(kwVec2f(kwRandom(0, 800), kwRandom(0, 600)), 4, 16,
//                       kwColor::fromHsb(i * 0.036f, 0.7f, 1.0f));
//   ...
//   circles.draw();                                // one draw call
//
// A mesh keeps its arrays in memory and uploads them to vertex buffers at the
// first draw after a change; an unchanged mesh draws from the buffers it has.
// KW_MESH_DYNAMIC tells the driver the mesh changes often (each frame), and
// then a change that keeps the sizes refills the buffers in place.
//
// Drawing follows the current transform (or a kwCamera) like every drawing
// call. The arrays reach OpenGL through the classic client arrays (vertex,
// colour, texture coordinate and normal pointers), so the fixed pipeline
// lights and textures a mesh, and GLSL 1.20 shaders see it through gl_Vertex,
// gl_Color, gl_MultiTexCoord0 and gl_Normal. A mesh without colours takes the
// drawing colour (kwSetColor); texture coordinates, when present, go to the
// texture bound on unit 0 (a kwTexture on the rectangle target takes them in
// texels).
//
// To stay as cheap as a hand-written draw, a draw asks OpenGL nothing and
// saves nothing. It relies on the framework's convention that, outside its
// calls, the four client arrays are off, no array or element buffer is bound
// and the client-active texture unit is unit 0, and it leaves things that
// way: after a draw the four arrays are off (an array the caller left on is
// turned off too), GL_ARRAY_BUFFER and GL_ELEMENT_ARRAY_BUFFER are bound to
// 0, and the pointers of the arrays the mesh used point into its buffer. Code
// of your own that uses client arrays sets its pointers before each draw of
// its own and turns its arrays off afterwards. A mesh with colours puts the
// drawing colour back as the framework's colour calls last set it (kwSetColor,
// kwPopStyle), not a colour set by a raw glColor since.
//
// Each attribute array (colours, texture coordinates, normals) holds either
// nothing or one entry per vertex, and every index names a vertex. A mesh
// that breaks this draws nothing and says so in one line, the first time it
// is drawn after the change that broke it.
//
// Copying a mesh copies its arrays, not its GPU buffers: the copy uploads its
// own at its first draw. Drawing needs the window's OpenGL context; building
// a mesh does not. Main thread only.
#pragma once

#include <vector>

#include "graphics/kwcolor.h"
#include "graphics/kwgl.h"
#include "utils/kwexport.h"
#include "utils/kwvectors.h"

// How the vertices (or the indices, when there are any) make primitives;
// the values are OpenGL's.
constexpr int KW_PRIMITIVE_POINTS = 0x0000;
constexpr int KW_PRIMITIVE_LINES = 0x0001;
constexpr int KW_PRIMITIVE_LINE_LOOP = 0x0002;
constexpr int KW_PRIMITIVE_LINE_STRIP = 0x0003;
constexpr int KW_PRIMITIVE_TRIANGLES = 0x0004;
constexpr int KW_PRIMITIVE_TRIANGLE_STRIP = 0x0005;
constexpr int KW_PRIMITIVE_TRIANGLE_FAN = 0x0006;

// How often the mesh is expected to change: hardly ever, or every frame.
constexpr int KW_MESH_STATIC = 0;
constexpr int KW_MESH_DYNAMIC = 1;

class KW_API kwMesh {
 public:
  kwMesh();
  // Copies the arrays; the copy has GPU buffers of its own.
  kwMesh(const kwMesh& other);
  kwMesh& operator=(const kwMesh& other);
  kwMesh(kwMesh&& other) noexcept;
  kwMesh& operator=(kwMesh&& other) noexcept;
  ~kwMesh();

  // One of the KW_PRIMITIVE_ values (KW_PRIMITIVE_TRIANGLES at first); any
  // other value prints one line and changes nothing.
  void setMode(int mode);
  int getMode() const;
  // KW_MESH_STATIC (at first) or KW_MESH_DYNAMIC; another value prints one line.
  void setUsage(int usage);
  int getUsage() const;

  void addVertex(kwVec3f v);
  // At z = 0.
  void addVertex(kwVec2f v);
  void addVertices(const std::vector<kwVec3f>& vertices);
  void addVertices(const std::vector<kwVec2f>& vertices);
  void addColor(const kwColor& c);
  void addTexCoord(kwVec2f t);
  void addNormal(kwVec3f n);
  void addIndex(unsigned int i);
  void addIndices(const std::vector<unsigned int>& indices);

  // Move a vertex or change its colour; an index past the array prints one
  // line and changes nothing.
  void setVertex(int i, kwVec3f v);
  void setVertex(int i, kwVec2f v);
  void setColor(int i, const kwColor& c);

  // Empties every array; the mode and usage stay.
  void clear();
  int getNumVertices() const;
  int getNumColors() const;
  int getNumTexCoords() const;
  int getNumNormals() const;
  int getNumIndices() const;
  const std::vector<kwVec3f>& getVertices() const;
  const std::vector<kwColor>& getColors() const;
  const std::vector<kwVec2f>& getTexCoords() const;
  const std::vector<kwVec3f>& getNormals() const;
  const std::vector<unsigned int>& getIndices() const;

  // Draws the mesh in one call, uploading what changed since the last draw.
  void draw();
  // The same with triangles as their outlines (in the current line width).
  void drawWireframe();

  // Filled shapes appended as triangles (indexed when the mesh is empty or
  // already indexed, as plain triangles otherwise), so that thousands draw
  // in one call. The mesh must be in KW_PRIMITIVE_TRIANGLES mode; otherwise,
  // or with a resolution outside 3 to 2^20, nothing is added and one line
  // says why. The form with a colour gives it to the new vertices; the form
  // without gives them the drawing colour when the mesh has colours, and
  // none when it has not. Normals, when the mesh has them, face +z; texture
  // coordinates, when it has them, span the shape's bounding box from 0 to 1.
  void addCircle(kwVec2f centre, float radius, int resolution);
  void addCircle(kwVec2f centre, float radius, int resolution, const kwColor& c);
  // (x, y) is the top-left corner or the centre, as the rectangle mode says.
  void addRect(float x, float y, float w, float h);
  void addRect(float x, float y, float w, float h, const kwColor& c);
  void addRect(kwVec2f position, float w, float h);

  // Ready-made solids, centred on the origin, with normals and texture
  // coordinates (v = 0 along the top, +y), indexed triangles facing outward
  // (counter-clockwise seen from outside). A size that is not finite or a
  // grid beyond 2^24 vertices prints one line and gives an empty mesh.
  //
  // A w x h grid of columns x rows cells in the xy plane, facing +z.
  static kwMesh plane(float w, float h, int columns = 1, int rows = 1);
  // Six faces of four vertices each, in the order +x, -x, +y, -y, +z, -z.
  static kwMesh box(float w, float h, float d);
  // resolution rings of latitude (at least 2) and twice as many segments of
  // longitude; the seam's vertices are doubled for the texture coordinates.
  static kwMesh sphere(float radius, int resolution = 16);

 private:
  void changed();
  bool readyToDraw(const char* caller);
  void upload();
  void drawNow(const char* caller);
  bool acceptsShape(const char* caller, int resolution);
  void appendShape(const kwVec2f* outline, int count, const kwVec2f* centre, const kwColor* colour,
                   bool useDrawingColour);
  void deleteBuffers();

  int mode_;
  int usage_;
  std::vector<kwVec3f> vertices_;
  std::vector<kwColor> colors_;
  std::vector<kwVec2f> texCoords_;
  std::vector<kwVec3f> normals_;
  std::vector<unsigned int> indices_;
  unsigned int largestIndex_;
  // The GPU's copy: one buffer of the attribute arrays one after the other,
  // one of the indices, with the sizes last uploaded.
  GLuint vertexBuffer_;
  GLuint indexBuffer_;
  long long vertexBufferBytes_;
  long long indexBufferBytes_;
  int uploadedUsage_;
  bool dirty_;
  bool problemReported_;
};
