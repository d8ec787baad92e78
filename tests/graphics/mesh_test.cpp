// Meshes drawn on the real window and read back: every primitive mode,
// indexed and not, with colours and without; arrays of the wrong length;
// changes reaching the GPU at the next draw; textures, wireframes, builders
// and shapes appended as triangles; the client-array state a draw leaves.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kitewire.h"
#include "support/kwoutput.h"
#include "support/kwtestwindow.h"

namespace {

using kwtest::beginFrame;
using kwtest::Snapshot;
using kwtest::stdoutOf;

bool lit(const Snapshot& shot, int x, int y) { return !shot.at(x, y).rgbEquals(0, 0, 0); }

// Lit anywhere within one pixel: lines and edges along pixel edges may land
// on either side.
bool litNear(const Snapshot& shot, int x, int y) {
  for (int dy = -1; dy <= 1; dy++) {
    for (int dx = -1; dx <= 1; dx++) {
      if (lit(shot, x + dx, y + dy)) return true;
    }
  }
  return false;
}

// The square (100, 100) - (300, 300), corners clockwise on screen from the
// top left, in red, green, blue and white.
const kwVec2f kCorners[4] = {{100, 100}, {300, 100}, {300, 300}, {100, 300}};
const kwColor kCornerColours[4] = {kwColor(255, 0, 0), kwColor(0, 255, 0), kwColor(0, 0, 255),
                                   kwColor(255, 255, 255)};

// The square's corners in order, or stored backwards and put in order by
// indices; with the colours or without.
kwMesh square(int mode, bool indexed, bool coloured) {
  kwMesh mesh;
  mesh.setMode(mode);
  for (int k = 0; k < 4; k++) {
    const int corner = indexed ? 3 - k : k;
    mesh.addVertex(kCorners[corner]);
    if (coloured) mesh.addColor(kCornerColours[corner]);
  }
  if (indexed) mesh.addIndices({3, 2, 1, 0});
  return mesh;
}

class Mesh : public testing::Test {
 protected:
  void SetUp() override { beginFrame(0); }
  void TearDown() override { EXPECT_EQ(glGetError(), GL_NO_ERROR); }
};

// What each mode lights, probed on the edges, at the first corner and inside
// (the triangle A-B-C above the diagonal, the one below it, and the lower
// right half B-C-D). -1: either.
struct ModeCase {
  int mode;
  const char* name;
  int top, right, bottom, left, corner, upperRight, lowerLeft, lowerRight;
};

const ModeCase kModes[] = {
    {KW_PRIMITIVE_POINTS, "points", 0, 0, 0, 0, 1, 0, 0, 0},
    {KW_PRIMITIVE_LINES, "lines", 1, 0, 1, 0, 1, 0, 0, 0},
    {KW_PRIMITIVE_LINE_STRIP, "line strip", 1, 1, 1, 0, 1, 0, 0, 0},
    {KW_PRIMITIVE_LINE_LOOP, "line loop", 1, 1, 1, 1, 1, 0, 0, 0},
    {KW_PRIMITIVE_TRIANGLES, "triangles", 1, 1, 0, 0, -1, 1, 0, 0},
    {KW_PRIMITIVE_TRIANGLE_STRIP, "triangle strip", 1, 1, 1, 0, -1, 1, 0, 1},
    {KW_PRIMITIVE_TRIANGLE_FAN, "triangle fan", 1, 1, 1, 1, -1, 1, 1, 1},
};

void expectProbe(int expected, bool seen, const std::string& what) {
  if (expected >= 0) EXPECT_EQ(seen, expected == 1) << what;
}

TEST_F(Mesh, EachModeDrawsItsPrimitivesIndexedOrNotWithColours) {
  for (const ModeCase& c : kModes) {
    for (bool indexed : {false, true}) {
      beginFrame(0);
      kwMesh mesh = square(c.mode, indexed, true);
      mesh.draw();
      const Snapshot shot;
      const std::string what = std::string(c.name) + (indexed ? ", indexed" : "");
      expectProbe(c.top, litNear(shot, 200, 100), what + ": top edge");
      expectProbe(c.right, litNear(shot, 300, 200), what + ": right edge");
      expectProbe(c.bottom, litNear(shot, 200, 300), what + ": bottom edge");
      expectProbe(c.left, litNear(shot, 100, 200), what + ": left edge");
      expectProbe(c.corner, litNear(shot, 100, 100), what + ": first corner");
      expectProbe(c.upperRight, lit(shot, 250, 150), what + ": above the diagonal");
      expectProbe(c.lowerLeft, lit(shot, 130, 230), what + ": below the diagonal");
      expectProbe(c.lowerRight, lit(shot, 250, 280), what + ": lower right");
      EXPECT_FALSE(lit(shot, 320, 200)) << what;
      if (c.upperRight == 1) {
        // Shaded from the corners' colours: red by the first corner, blue by the third.
        const kwtest::Pixel red = shot.at(108, 104), blue = shot.at(296, 290);
        EXPECT_GT(red.r, 200) << what << " " << red;
        EXPECT_LT(red.g + red.b, 60) << what << " " << red;
        EXPECT_GT(blue.b, 180) << what << " " << blue;
        EXPECT_LT(blue.r, 80) << what << " " << blue;
      }
    }
  }
}

TEST_F(Mesh, WithoutColoursTakesTheDrawingColourAndLeavesItAsItWas) {
  kwSetColor(kwColor(0, 200, 100));
  kwMesh plain = square(KW_PRIMITIVE_TRIANGLE_FAN, true, false);
  plain.draw();
  EXPECT_TRUE(kwtest::pixelAt(200, 200).rgbEquals(0, 200, 100));

  // A coloured mesh leaves OpenGL's current colour at the drawing colour.
  kwMesh coloured = square(KW_PRIMITIVE_TRIANGLE_FAN, false, true);
  coloured.draw();
  GLfloat current[4];
  glGetFloatv(GL_CURRENT_COLOR, current);
  EXPECT_NEAR(current[0], 0.0f, 1e-6);
  EXPECT_NEAR(current[1], 200 / 255.0f, 1e-6);
  EXPECT_NEAR(current[2], 100 / 255.0f, 1e-6);
  EXPECT_NEAR(current[3], 1.0f, 1e-6);
}

struct BadArrays {
  const char* name;
  int colours, texCoords, normals;
  std::vector<unsigned int> indices;
  const char* message;
};

const BadArrays kBadArrays[] = {
    {"too few colours", 3, 0, 0, {},
     "kwMesh::draw: 3 colours for 4 vertices (there must be none or one per vertex); nothing is "
     "drawn\n"},
    {"too many texture coordinates", 0, 5, 0, {},
     "kwMesh::draw: 5 texture coordinates for 4 vertices (there must be none or one per vertex); "
     "nothing is drawn\n"},
    {"one normal", 4, 4, 1, {0, 1, 2, 3},
     "kwMesh::draw: 1 normals for 4 vertices (there must be none or one per vertex); nothing is "
     "drawn\n"},
    {"an index past the end", 4, 0, 0, {0, 1, 2, 4},
     "kwMesh::draw: index 4 is past the last of the 4 vertices; nothing is drawn\n"},
    {"the largest index", 0, 0, 0, {0, 1, 4294967295u, 3},
     "kwMesh::draw: index 4294967295 is past the last of the 4 vertices; nothing is drawn\n"},
};

TEST_F(Mesh, WrongLengthArraysAndIndicesPastTheEndDrawNothingAndSaySoOnce) {
  for (const BadArrays& c : kBadArrays) {
    beginFrame(0);
    kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, false, false);
    for (int i = 0; i < c.colours; i++) mesh.addColor(kwColor(255, 0, 0));
    for (int i = 0; i < c.texCoords; i++) mesh.addTexCoord({0, 0});
    for (int i = 0; i < c.normals; i++) mesh.addNormal({0, 0, 1});
    mesh.addIndices(c.indices);
    EXPECT_EQ(stdoutOf([&] { mesh.draw(); }), c.message) << c.name;
    EXPECT_EQ(stdoutOf([&] { mesh.draw(); }), "") << c.name << ": said once";
    EXPECT_EQ(Snapshot().countDifferent(0), 0) << c.name;
    EXPECT_EQ(glGetError(), GL_NO_ERROR) << c.name;
  }

  // A wireframe names itself; an empty mesh draws nothing quietly.
  kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, false, false);
  mesh.addColor(kwColor(255, 0, 0));
  EXPECT_EQ(stdoutOf([&] { mesh.drawWireframe(); }),
            "kwMesh::drawWireframe: 1 colours for 4 vertices (there must be none or one per vertex); "
            "nothing is drawn\n");
  kwMesh empty;
  EXPECT_EQ(stdoutOf([&] { empty.draw(); }), "");
  // Mended, it draws.
  mesh.clear();
  mesh.addVertices(std::vector<kwVec2f>(kCorners, kCorners + 4));
  mesh.setMode(KW_PRIMITIVE_TRIANGLE_FAN);
  EXPECT_EQ(stdoutOf([&] { mesh.draw(); }), "");
  EXPECT_TRUE(lit(Snapshot(), 200, 200));
}

TEST_F(Mesh, WrongArgumentsSayWhyAndChangeNothing) {
  kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, false, true);
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { mesh.setMode(7); },
       "kwMesh::setMode: 7 is not one of the KW_PRIMITIVE_ modes; the mode is unchanged\n"},
      {[&] { mesh.setUsage(2); },
       "kwMesh::setUsage: 2 is neither KW_MESH_STATIC nor KW_MESH_DYNAMIC; the usage is unchanged\n"},
      {[&] { mesh.setVertex(4, kwVec2f(0, 0)); },
       "kwMesh::setVertex: there is no vertex 4 (the mesh has 4); nothing is changed\n"},
      {[&] { mesh.setVertex(-1, kwVec3f(0, 0, 0)); },
       "kwMesh::setVertex: there is no vertex -1 (the mesh has 4); nothing is changed\n"},
      {[&] { mesh.setColor(9, kwColor(0)); },
       "kwMesh::setColor: there is no colour 9 (the mesh has 4); nothing is changed\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(stdoutOf(c.call), c.message);
  EXPECT_EQ(mesh.getMode(), KW_PRIMITIVE_TRIANGLE_FAN);
  EXPECT_EQ(mesh.getUsage(), KW_MESH_STATIC);
  mesh.draw();
  const Snapshot shot;
  EXPECT_TRUE(lit(shot, 200, 200));
  EXPECT_GT(shot.at(108, 104).r, 200);
}

// Static meshes are uploaded anew after a change, dynamic ones in place when
// their sizes stay; both show the change at the next draw, and only then.
TEST_F(Mesh, ChangesShowAtTheNextDraw) {
  for (int usage : {KW_MESH_STATIC, KW_MESH_DYNAMIC}) {
    const std::string what = usage == KW_MESH_STATIC ? "static" : "dynamic";
    kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, true, true);
    mesh.setUsage(usage);
    mesh.draw();
    EXPECT_TRUE(lit(Snapshot(), 280, 280)) << what;

    // Moved vertex and changed colour, same sizes. The stored vertex 1 is
    // the third corner (300, 300), stored 3 the first (red).
    mesh.setVertex(1, kwVec2f(200, 200));
    mesh.setColor(3, kwColor(0, 255, 0));
    beginFrame(0);
    mesh.draw();
    Snapshot moved;
    EXPECT_FALSE(lit(moved, 280, 280)) << what;
    EXPECT_TRUE(lit(moved, 150, 200)) << what;
    EXPECT_GT(moved.at(106, 103).g, 200) << what << " " << moved.at(106, 103);
    EXPECT_LT(moved.at(106, 103).r, 60) << what;

    // Unchanged, it draws the same again.
    beginFrame(0);
    mesh.draw();
    EXPECT_FALSE(lit(Snapshot(), 280, 280)) << what;

    // Rebuilt larger: two squares of indexed triangles.
    mesh.clear();
    mesh.setMode(KW_PRIMITIVE_TRIANGLES);
    for (int square = 0; square < 2; square++) {
      for (int k = 0; k < 4; k++) {
        mesh.addVertex(kCorners[k] + kwVec2f(400.0f * square, 0));
        mesh.addColor(square == 0 ? kwColor(255, 0, 0) : kwColor(0, 0, 255));
      }
      const unsigned int base = 4u * square;
      mesh.addIndices({base, base + 1, base + 2, base, base + 2, base + 3});
    }
    beginFrame(0);
    mesh.draw();
    Snapshot grown;
    EXPECT_TRUE(grown.at(200, 200).rgbEquals(255, 0, 0)) << what << " " << grown.at(200, 200);
    EXPECT_TRUE(grown.at(600, 200).rgbEquals(0, 0, 255)) << what << " " << grown.at(600, 200);
  }
}

TEST_F(Mesh, ACopyDrawsFromBuffersOfItsOwn) {
  kwMesh* original = new kwMesh(square(KW_PRIMITIVE_TRIANGLE_FAN, true, true));
  original->draw();
  kwMesh copy(*original);
  kwMesh assigned;
  assigned = *original;
  kwMesh moved(std::move(*original));
  delete original;  // deletes whatever buffers it still has
  EXPECT_EQ(copy.getNumVertices(), 4);
  EXPECT_EQ(copy.getNumIndices(), 4);
  for (kwMesh* mesh : {&copy, &assigned, &moved}) {
    beginFrame(0);
    mesh->draw();
    const Snapshot shot;
    EXPECT_TRUE(lit(shot, 200, 200));
    EXPECT_GT(shot.at(108, 104).r, 200);
  }
}

TEST_F(Mesh, TextureCoordinatesSampleTheBoundTexture) {
  // A 2 x 1 texture: red on the left, blue on the right.
  const unsigned char texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);

  kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, false, false);
  for (kwVec2f t : {kwVec2f(0, 0), kwVec2f(1, 0), kwVec2f(1, 1), kwVec2f(0, 1)}) mesh.addTexCoord(t);
  mesh.draw();
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &texture);

  const Snapshot shot;
  EXPECT_TRUE(shot.at(150, 200).rgbEquals(255, 0, 0)) << shot.at(150, 200);
  EXPECT_TRUE(shot.at(250, 200).rgbEquals(0, 0, 255)) << shot.at(250, 200);
}

TEST_F(Mesh, LeavesTheArraysOffNoBufferBoundAndTheDrawingColour) {
  // A colour array the user left on (against the convention) must neither
  // colour a mesh without colours nor be read past its four entries.
  const GLubyte green[4 * 4] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, green);
  kwSetColor(255, 0, 0);
  kwMesh plain = kwMesh::plane(200, 200, 20, 20);  // far more vertices than four
  kwPushMatrix();
  kwTranslate(200, 200);
  plain.draw();
  kwPopMatrix();
  EXPECT_TRUE(kwtest::pixelAt(200, 200).rgbEquals(255, 0, 0)) << kwtest::pixelAt(200, 200);

  // Every array on, then the drawing colour back once the colours are drawn.
  kwSetColor(0, 0, 255);
  kwMesh full = square(KW_PRIMITIVE_TRIANGLE_FAN, false, true);
  for (int k = 0; k < 4; k++) full.addTexCoord({0, 0});
  for (int k = 0; k < 4; k++) full.addNormal({0, 0, 1});
  full.draw();
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY}) {
    EXPECT_FALSE(glIsEnabled(array)) << std::hex << array;
  }
  GLint arrayBuffer = -1, elementBuffer = -1;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
  EXPECT_EQ(arrayBuffer, 0);
  EXPECT_EQ(elementBuffer, 0);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 0.0f);
  EXPECT_EQ(colour[2], 1.0f);

  // The user's own client arrays work after it: their pointers are read from
  // memory, not from the mesh's buffer.
  beginFrame(0);
  const GLfloat corners[4 * 2] = {100, 100, 300, 100, 300, 300, 100, 300};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, green);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  EXPECT_TRUE(kwtest::pixelAt(200, 200).rgbEquals(0, 255, 0)) << kwtest::pixelAt(200, 200);
}

TEST_F(Mesh, WireframeOutlinesTheTrianglesAndRestoresThePolygonMode) {
  kwMesh mesh = square(KW_PRIMITIVE_TRIANGLE_FAN, false, false);
  mesh.drawWireframe();
  const Snapshot shot;
  EXPECT_TRUE(litNear(shot, 200, 100));
  EXPECT_TRUE(litNear(shot, 100, 200));
  EXPECT_TRUE(litNear(shot, 200, 200));  // the diagonal between the two triangles
  EXPECT_FALSE(lit(shot, 250, 150));
  EXPECT_FALSE(lit(shot, 150, 250));
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  EXPECT_EQ(modes[0], GL_FILL);
  EXPECT_EQ(modes[1], GL_FILL);
}

TEST_F(Mesh, BuildersMakeSolidsWithNormalsAndTextureCoordinates) {
  const kwMesh plane = kwMesh::plane(200, 100, 4, 2);
  EXPECT_EQ(plane.getNumVertices(), 15);
  EXPECT_EQ(plane.getNumIndices(), 48);
  const kwMesh box = kwMesh::box(2, 4, 6);
  EXPECT_EQ(box.getNumVertices(), 24);
  EXPECT_EQ(box.getNumIndices(), 36);
  const kwMesh sphere = kwMesh::sphere(100, 8);
  EXPECT_EQ(sphere.getNumVertices(), 9 * 17);
  EXPECT_EQ(sphere.getNumIndices(), 8 * 16 * 6);

  for (const kwMesh* mesh : {&plane, &box, &sphere}) {
    ASSERT_EQ(mesh->getNumNormals(), mesh->getNumVertices());
    ASSERT_EQ(mesh->getNumTexCoords(), mesh->getNumVertices());
    for (int i = 0; i < mesh->getNumVertices(); i++) {
      const kwVec3f n = mesh->getNormals()[i];
      EXPECT_NEAR(glm::length(n), 1.0f, 1e-5);
      const kwVec2f t = mesh->getTexCoords()[i];
      EXPECT_TRUE(t.x >= 0 && t.x <= 1 && t.y >= 0 && t.y <= 1);
    }
    // Every triangle faces outward: counter-clockwise seen from its normal's side.
    const std::vector<unsigned int>& idx = mesh->getIndices();
    for (std::size_t k = 0; k + 2 < idx.size(); k += 3) {
      const kwVec3f a = mesh->getVertices()[idx[k]], b = mesh->getVertices()[idx[k + 1]],
                    c = mesh->getVertices()[idx[k + 2]];
      const kwVec3f face = glm::cross(b - a, c - a);
      if (glm::length(face) < 1e-3f) continue;  // the sphere's triangles at the poles
      EXPECT_GT(glm::dot(face, mesh->getNormals()[idx[k]]), 0.0f) << "triangle " << k / 3;
    }
  }
  // The box's sides are where its size says, face by face: +x, -x, +y, -y, +z, -z.
  const float faceDepth[6] = {1, 1, 2, 2, 3, 3};
  for (int face = 0; face < 6; face++) {
    for (int k = 0; k < 4; k++) {
      const int i = face * 4 + k;
      EXPECT_FLOAT_EQ(glm::dot(box.getVertices()[i], box.getNormals()[i]), faceDepth[face]);
    }
  }
  for (int i = 0; i < sphere.getNumVertices(); i++) {
    EXPECT_NEAR(glm::length(sphere.getVertices()[i] - 100.0f * sphere.getNormals()[i]), 0.0f, 1e-3);
  }

  // Drawn flat in the window, the plane and the sphere cover what their sizes say.
  kwPushMatrix();
  kwTranslate(400, 300);
  kwScale(1, 1, 0);
  kwMesh(plane).draw();
  int x0, y0, x1, y1;
  ASSERT_TRUE(Snapshot().extent(0, x0, y0, x1, y1));
  EXPECT_NEAR(x0, 300, 1);
  EXPECT_NEAR(x1, 499, 1);
  EXPECT_NEAR(y0, 250, 1);
  EXPECT_NEAR(y1, 349, 1);
  beginFrame(0);
  kwTranslate(400, 300);
  kwScale(1, 1, 0);
  kwMesh(sphere).draw();
  ASSERT_TRUE(Snapshot().extent(0, x0, y0, x1, y1));
  EXPECT_NEAR(x0, 300, 1);
  EXPECT_NEAR(x1, 499, 1);
  EXPECT_NEAR(y0, 200, 1);
  EXPECT_NEAR(y1, 399, 1);
}

TEST_F(Mesh, BuildersRefuseSizesThatMakeNoSolid) {
  const struct {
    std::function<kwMesh()> build;
    const char* message;
  } cases[] = {
      {[] { return kwMesh::plane(NAN, 1); },
       "kwMesh::plane: a plane of nan x 1 in 1 x 1 cells cannot be made (finite sizes, at least one "
       "cell each way, at most 16777216 vertices); the mesh is empty\n"},
      {[] { return kwMesh::plane(1, 1, 0, 3); },
       "kwMesh::plane: a plane of 1 x 1 in 0 x 3 cells cannot be made (finite sizes, at least one "
       "cell each way, at most 16777216 vertices); the mesh is empty\n"},
      {[] { return kwMesh::plane(1, 1, 100000, 100000); },
       "kwMesh::plane: a plane of 1 x 1 in 100000 x 100000 cells cannot be made (finite sizes, at "
       "least one cell each way, at most 16777216 vertices); the mesh is empty\n"},
      {[] { return kwMesh::box(1, INFINITY, 1); },
       "kwMesh::box: a box of 1 x inf x 1 cannot be made (finite sizes); the mesh is empty\n"},
      {[] { return kwMesh::sphere(1, 1); },
       "kwMesh::sphere: a sphere of radius 1 and resolution 1 cannot be made (a finite radius, a "
       "resolution of 2 to 2895); the mesh is empty\n"},
      {[] { return kwMesh::sphere(1, 2896); },
       "kwMesh::sphere: a sphere of radius 1 and resolution 2896 cannot be made (a finite radius, a "
       "resolution of 2 to 2895); the mesh is empty\n"},
  };
  for (const auto& c : cases) {
    kwMesh mesh;
    EXPECT_EQ(stdoutOf([&] { mesh = c.build(); }), c.message);
    EXPECT_EQ(mesh.getNumVertices(), 0);
    EXPECT_EQ(mesh.getNumIndices(), 0);
  }
}

TEST_F(Mesh, CirclesAndRectanglesAreAppendedAsTriangles) {
  kwMesh mesh;
  mesh.addCircle({200, 200}, 50, 32, kwColor(255, 0, 0));
  mesh.addRect(400, 150, 100, 100, kwColor(0, 255, 0));
  kwSetRectMode(KW_RECTMODE_CENTER);
  kwSetColor(0, 0, 255);
  mesh.addRect({650, 200}, 60, 60);  // the drawing colour: the mesh has colours
  kwSetRectMode(KW_RECTMODE_CORNER);
  EXPECT_EQ(mesh.getNumVertices(), 33 + 4 + 4);
  EXPECT_EQ(mesh.getNumIndices(), 96 + 6 + 6);
  EXPECT_EQ(mesh.getNumColors(), mesh.getNumVertices());
  kwSetColor(255, 255, 255);
  mesh.draw();
  Snapshot shot;
  EXPECT_TRUE(shot.at(200, 200).rgbEquals(255, 0, 0));
  EXPECT_TRUE(shot.at(245, 200).rgbEquals(255, 0, 0));
  EXPECT_TRUE(shot.at(200, 155).rgbEquals(255, 0, 0));
  EXPECT_FALSE(lit(shot, 255, 200));
  EXPECT_FALSE(lit(shot, 240, 240));  // outside the circle, inside its box
  EXPECT_TRUE(shot.at(405, 155).rgbEquals(0, 255, 0));
  EXPECT_TRUE(shot.at(495, 245).rgbEquals(0, 255, 0));
  EXPECT_FALSE(lit(shot, 395, 200));
  EXPECT_TRUE(shot.at(625, 175).rgbEquals(0, 0, 255));
  EXPECT_FALSE(lit(shot, 615, 200));

  // A mesh of plain triangles gets plain triangles; without colours, with
  // texture coordinates over the shape's box.
  kwMesh plain;
  plain.addVertices(std::vector<kwVec2f>{{0, 0}, {10, 0}, {0, 10}});
  plain.addTexCoord({0, 0});
  plain.addTexCoord({1, 0});
  plain.addTexCoord({0, 1});
  plain.addCircle({400, 400}, 20, 12);
  plain.addRect(100, 400, 40, 20);
  EXPECT_EQ(plain.getNumVertices(), 3 + 36 + 6);
  EXPECT_EQ(plain.getNumIndices(), 0);
  EXPECT_EQ(plain.getNumColors(), 0);
  EXPECT_EQ(plain.getNumTexCoords(), plain.getNumVertices());
  EXPECT_NEAR(plain.getTexCoords()[3].x, 0.5f, 1e-6);  // the circle's centre
  EXPECT_NEAR(plain.getTexCoords()[3].y, 0.5f, 1e-6);
  beginFrame(0);
  kwSetColor(0, 255, 255);
  plain.draw();
  shot = Snapshot();
  EXPECT_TRUE(shot.at(400, 400).rgbEquals(0, 255, 255));
  EXPECT_TRUE(shot.at(120, 410).rgbEquals(0, 255, 255));
  EXPECT_FALSE(lit(shot, 425, 400));

  // Refused: another mode, a resolution out of range.
  kwMesh lines;
  lines.setMode(KW_PRIMITIVE_LINES);
  EXPECT_EQ(stdoutOf([&] { lines.addCircle({0, 0}, 5, 8); }),
            "kwMesh::addCircle: shapes are added to meshes in KW_PRIMITIVE_TRIANGLES mode only; "
            "nothing is added\n");
  EXPECT_EQ(stdoutOf([&] { lines.addRect(0, 0, 5, 5); }),
            "kwMesh::addRect: shapes are added to meshes in KW_PRIMITIVE_TRIANGLES mode only; "
            "nothing is added\n");
  EXPECT_EQ(stdoutOf([&] { mesh.addCircle({0, 0}, 5, 2, kwColor(0)); }),
            "kwMesh::addCircle: a resolution of 2 is outside 3 to 1048576; nothing is added\n");
  EXPECT_EQ(lines.getNumVertices(), 0);
  EXPECT_EQ(mesh.getNumVertices(), 41);
}

}  // namespace
