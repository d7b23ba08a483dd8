// A field of lit, textured balls that cut into each other, drawn by the engine and by Mesa's
// off-screen renderer from the same models. Tests compare the pictures and benchmarks the times.
#pragma once

#include <GL/osmesa.h>

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "3d/model/polygon_model.h"
#include "3d/render/render_polygon.h"

namespace pimora::test {

inline constexpr int32_t kBallTextureSize = 64;

// Of radius 1, with 2 * columns * (rows - 1) triangles.
inline void AddBall(E3DPolygonModel& model, int32_t columns, int32_t rows,
                    const E3DSurfaceAttribute& surface) {
  std::vector<E3DVertex> points;
  std::vector<PointF> texels;
  for (int32_t row = 0; row <= rows; ++row) {
    // The first and last rows are a single point, a pole. The others have columns + 1, since the
    // last point lies on the first but carries the other edge of the texture: 25 columns and 21
    // rows make 2 + 20 * 26 = 522 points.
    for (int32_t column = 0; column <= (row == 0 || row == rows ? 0 : columns); ++column) {
      const float across = static_cast<float>(column) / static_cast<float>(columns);
      const float down = static_cast<float>(row) / static_cast<float>(rows);
      const float latitude = down * std::numbers::pi_v<float>;
      const float longitude = across * 2 * std::numbers::pi_v<float>;
      // In the picture y grows downwards, so row 0, at y = -1, is the top of the ball.
      points.emplace_back(std::sin(latitude) * std::cos(longitude), -std::cos(latitude),
                          std::sin(latitude) * std::sin(longitude));
      texels.push_back({across * (kBallTextureSize - 1), down * (kBallTextureSize - 1)});
    }
  }
  // On a ball of radius 1 around the origin a point is also its own normal, so the same array
  // serves twice.
  model.AddGridMesh(columns, rows, kGridClosedTop | kGridClosedBottom, {points, points, texels},
                    &surface);
}

struct BallScene {
  static constexpr E3DVector kLightDirection = {0.48F, 0.6F, 0.64F};

  // Each ball has 1000 triangles.
  BallScene(Size size, Size balls) : size(size), models(balls.width * balls.height) {
    for (int32_t i = 0; i < kBallTextureSize * kBallTextureSize; ++i) {
      const Point at = {i % kBallTextureSize, i / kBallTextureSize};
      // The largest coordinate, 63, gives 252, so the colours fit in a byte.
      SetImagePixel(*texture, at.x, at.y, PackBgra(at.x * 4, at.y * 4, 200, 255));
    }
    for (int32_t i = 0; E3DPolygonModel & model : models) {
      AddBall(model, 25, 21,
              model.AddTexturedSurface(texture.get(), kShadingLit, {.diffusion = 256}));
      // The joint points into `models`, which therefore must not be resized afterwards.
      E3DModelJoint& joint = root.AddSubJoint(std::make_unique<E3DModelJoint>(&model));
      const Point cell = {i % balls.width, i / balls.width};
      // Centres 1.7 apart make balls of radius 1 overlap. With three columns x is -1.7, 0 and 1.7,
      // so a row spans 5.4, which is also the width of the view at the nearest depth, 1.8 * 3 =
      // 5.4.
      joint.local_position = {1.7 * (cell.x - (balls.width - 1) / 2.0),
                              1.7 * (cell.y - (balls.height - 1) / 2.0),
                              1.8 * balls.width + 0.3 * (i % 3)};
      // The counter advances here, so this has to stay the last line that uses it.
      joint.RotateY(40.0 * i++);
    }
  }

  ZAMError Attach(E3DRenderPolygon& renderer, uint32_t thread_mode) const {
    // The third component is the focal length in pixels: with a width of 640, a point at x = 1 and
    // z = 5 lands at 320 + 640 / 5 = 448. The frustum in SetProjection matches this.
    const E3DVector projection(E3DRealVector(size.width / 2.0, size.height / 2.0, size.width));
    RETURN_IF_ERROR(renderer.Initialize(color.get(), nullptr, depth.get(), &projection, 1 << 22, 64,
                                        thread_mode));
    const E3DLightEntry sun = {kLightDirectional, kColorMask, 1, 0, kLightDirection};
    return renderer.SetLights({&sun, 1});
  }

  ZAMError Build(E3DRenderPolygon& renderer, bool asynchronous = false) {
    RETURN_IF_ERROR(renderer.FlushAllPolygon());
    RETURN_IF_ERROR(renderer.BeginRendering(asynchronous));
    RETURN_IF_ERROR(renderer.AddModel(root));
    return renderer.SetContextView();
  }

  ZAMError Clear() const {
    RETURN_IF_ERROR(FillImageBuffer(*color, 0));
    return FillImageBuffer(*depth, kClearDepth);
  }

  // Has to stay ahead of the images, whose initialisers read it.
  Size size;
  ImageRef color = CreateImageBuffer(kImageRgb, size.width, size.height, 32);
  ImageRef depth = CreateImageBuffer(kImageZBuffer, size.width, size.height, 32);
  ImageRef texture = CreateImageBuffer(kImageRgb, kBallTextureSize, kBallTextureSize, 32);
  std::vector<E3DPolygonModel> models;
  E3DModelJoint root;
};

// Draws a scene whose joints have been transformed. Line 0 is the top, as in the engine.
class MesaRenderer {
 public:
  explicit MesaRenderer(const BallScene& scene)
      : scene_(scene), pixels_(static_cast<size_t>(scene.size.width) * scene.size.height) {
    // Mesa draws straight into `pixels_`, so the vector must keep its size, and this has to come
    // before the OpenGL calls below. Draw and Depths use whichever context is current, so finish
    // with one renderer before making another.
    OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, scene.size.width,
                      scene.size.height);
    SetProjection();
    SetMaterial();
    // The balls share one grid, so the corners and texels of the first serve for each; Draw
    // changes only the matrix, positions and normals.
    const auto& ball = std::get<ModelMesh>(scene.models[0].GetPrimitives()[0].shape);
    ForEachFace(ball.faces, ball.VertexCount(), [&](std::span<const uint32_t> corners) {
      indices_.insert(indices_.end(), corners.begin(), corners.end());
    });
    glTexCoordPointer(2, GL_FLOAT, 0, ball.data.data());
  }
  ~MesaRenderer() { OSMesaDestroyContext(context_); }

  void Draw() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (const auto& joint : scene_.root.GetSubJoints()) {
      const auto& m = joint->GetWorldMatrix().m;
      const E3DRealVector& at = joint->GetWorldPosition();
      // OpenGL takes a matrix column by column, whereas m is indexed by row first; the last four
      // values are the position.
      const double columns[] = {m[0][0], m[1][0], m[2][0], 0, m[0][1], m[1][1], m[2][1], 0,
                                m[0][2], m[1][2], m[2][2], 0, at.x,    at.y,    at.z,    1};
      glLoadMatrixd(columns);
      const ModelArrays arrays = joint->GetModels()[0].get()->SourceArrays();
      glVertexPointer(3, GL_FLOAT, sizeof(E3DVertex), arrays.vertices.data());
      glNormalPointer(GL_FLOAT, sizeof(E3DVertex), arrays.normals.data());
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT,
                     indices_.data());
    }
    // Waits for the drawing to end, so that the pixels are complete and a measured time covers all
    // the work.
    glFinish();
  }

  const std::vector<Pixel>& Colors() const { return pixels_; }

  // In camera space; kFar where nothing was drawn.
  std::vector<float> Depths() const {
    std::vector<float> depths(pixels_.size());
    glReadPixels(0, 0, scene_.size.width, scene_.size.height, GL_DEPTH_COMPONENT, GL_FLOAT,
                 depths.data());
    // Undoes the perspective scaling of depth: 0 gives 1, 1 gives 100, and 0.5 gives 100 / 50.5,
    // about 1.98.
    for (float& depth : depths) depth = kNear * kFar / (kFar - depth * (kFar - kNear));
    return depths;
  }

  static constexpr float kNear = 1;
  static constexpr float kFar = 100;

 private:
  // The engine samples a pixel at its corner and looks along +Z.
  void SetProjection() const {
    const double width = scene_.size.width;
    const double height = scene_.size.height;
    glMatrixMode(GL_PROJECTION);
    // OpenGL samples at pixel centres. A pixel is 2 / width in these units, so this shifts the
    // picture by half of one. Issued first, it acts last, after the projection.
    glTranslated(1 / width, 1 / height, 0);
    glFrustum(-0.5, 0.5, -height / width / 2, height / width / 2, kNear, kFar);
    glScaled(1, 1, -1);
    glMatrixMode(GL_TEXTURE);
    // Acts after the translation below it: texel 0 becomes 0.5 / 64, the centre of the first
    // texel, and 63 becomes 63.5 / 64.
    glScaled(1.0 / kBallTextureSize, 1.0 / kBallTextureSize, 1);
    glTranslated(0.5, 0.5, 0);
    glMatrixMode(GL_MODELVIEW);
  }

  void SetMaterial() const {
    const E3DVector sun = -BallScene::kLightDirection;
    // OpenGL wants the direction towards the light, with a fourth component of 0 for one
    // infinitely far away. It is transformed by the model-view matrix of this moment, so it has to
    // be set while that is still the identity, before Draw.
    glLightfv(GL_LIGHT0, GL_POSITION, std::array{sun.x, sun.y, sun.z, 0.0F}.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, std::array{1.0F, 1.0F, 1.0F, 1.0F}.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, std::array{0.0F, 0.0F, 0.0F, 1.0F}.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kBallTextureSize, kBallTextureSize, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, scene_.texture->first_line);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);  // The engine lights the side in view.
    glFrontFace(GL_CW);  // Through the mirrored projection, the outside of a ball turns clockwise.
    // The default filter expects mipmaps, and without them the texture would count as incomplete
    // and not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (const GLenum feature : {GL_DEPTH_TEST, GL_TEXTURE_2D, GL_LIGHTING, GL_LIGHT0}) {
      glEnable(feature);
    }
    for (const GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
      glEnableClientState(array);
    }
  }

  // Has to outlive the renderer, which also leaves OpenGL a pointer to the texture coordinates in
  // its first model.
  const BallScene& scene_;
  OSMesaContext context_ = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
  std::vector<Pixel> pixels_;
  std::vector<uint32_t> indices_;
};

}  // namespace pimora::test
