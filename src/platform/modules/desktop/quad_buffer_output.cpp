// StereoOutput on a quad-buffered OpenGL window. The few entry points it needs are looked up
// through SDL, so that nothing loads OpenGL until a script asks for stereo.
#include <SDL.h>
#include <SDL_opengl.h>

#include "platform/modules/desktop/back_ends.h"
#include "platform/modules/desktop/sdl_window.h"
#include "platform/modules/desktop/video_thread.h"

namespace pimora::platform {
namespace {

template <typename Function>
Function* LookUp(const char* name) {
  return reinterpret_cast<Function*>(SDL_GL_GetProcAddress(name));
}

// OpenGL 1.0, which every driver has. Needs a current context to be constructed.
struct OpenGl {
  decltype(&glViewport) Viewport = LookUp<decltype(glViewport)>("glViewport");
  decltype(&glDrawBuffer) DrawBuffer = LookUp<decltype(glDrawBuffer)>("glDrawBuffer");
  decltype(&glClear) Clear = LookUp<decltype(glClear)>("glClear");
  decltype(&glRasterPos2i) RasterPos = LookUp<decltype(glRasterPos2i)>("glRasterPos2i");
  decltype(&glBitmap) Bitmap = LookUp<decltype(glBitmap)>("glBitmap");
  decltype(&glPixelZoom) PixelZoom = LookUp<decltype(glPixelZoom)>("glPixelZoom");
  decltype(&glPixelStorei) PixelStore = LookUp<decltype(glPixelStorei)>("glPixelStorei");
  decltype(&glDrawPixels) DrawPixels = LookUp<decltype(glDrawPixels)>("glDrawPixels");
  decltype(&glGetError) GetError = LookUp<decltype(glGetError)>("glGetError");
};

// While one of these lives, new OpenGL windows and contexts ask for four buffers.
struct StereoVisualRequest {
  StereoVisualRequest() { SDL_GL_SetAttribute(SDL_GL_STEREO, 1); }
  ~StereoVisualRequest() { SDL_GL_ResetAttributes(); }
};

class QuadBufferOutput final : public StereoOutput {
 public:
  QuadBufferOutput(sdl::SdlWindow& window, SDL_GLContext context)
      : window_(window), context_(context) {}

  ~QuadBufferOutput() override {
    sdl::RunOnVideoThread([this] {
      SDL_GL_DeleteContext(context_);
      window_.Rebuild(/*opengl=*/false);
    });
  }

  bool Present(const PixelView& right, const PixelView& left, const Box& destination) override {
    if (right.size.IsEmpty() || left.size.IsEmpty()) return false;
    return sdl::AskVideoThread([&] {
      if (SDL_GL_MakeCurrent(window_.Handle(), context_) != 0) return false;
      const Size client = window_.ClientBox().Extent();
      gl_.Viewport(0, 0, client.width, client.height);
      gl_.DrawBuffer(GL_BACK);
      gl_.Clear(GL_COLOR_BUFFER_BIT);
      DrawEye(GL_BACK_RIGHT, right, destination, client.height);
      DrawEye(GL_BACK_LEFT, left, destination, client.height);
      SDL_GL_SwapWindow(window_.Handle());
      return gl_.GetError() == GL_NO_ERROR;
    });
  }

 private:
  // OpenGL reads rows at rising addresses and counts them from the bottom of the window, so a
  // top-down picture is drawn from its top edge with a negative zoom.
  void DrawEye(GLenum buffer, const PixelView& eye, const Box& destination, int32_t client_height) {
    const bool bottom_up = eye.pitch < 0;
    const int64_t first_edge = bottom_up ? destination.EndY() : destination.y;
    const float zoom_x = static_cast<float>(destination.width) / static_cast<float>(eye.size.width);
    const float zoom_y =
        static_cast<float>(destination.height) / static_cast<float>(eye.size.height);

    gl_.DrawBuffer(buffer);
    gl_.RasterPos(-1, -1);
    // An empty bitmap moves the raster position by pixels, even out of the window.
    gl_.Bitmap(0, 0, 0, 0, static_cast<float>(destination.x),
               static_cast<float>(client_height - first_edge), nullptr);
    gl_.PixelZoom(zoom_x, bottom_up ? zoom_y : -zoom_y);
    gl_.PixelStore(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(std::abs(eye.pitch) / 4));
    gl_.DrawPixels(eye.size.width, eye.size.height, GL_BGRA, GL_UNSIGNED_BYTE,
                   eye.Row(bottom_up ? eye.size.height - 1 : 0));
  }

  sdl::SdlWindow& window_;
  SDL_GLContext context_;
  const OpenGl gl_;
};

}  // namespace

bool sdl::IsQuadBufferAvailable() {
  static const bool available = sdl::AskVideoThread([] {
    if (sdl::IsOffScreen()) return false;
    const StereoVisualRequest request;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe == nullptr) return false;

    // A driver that knows nothing of stereo may hand out a plain visual without complaint.
    int stereo = 0;
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
      SDL_GL_GetAttribute(SDL_GL_STEREO, &stereo);
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return stereo != 0;
  });
  return available;
}

std::unique_ptr<StereoOutput> sdl::OpenQuadBufferOutput(sdl::SdlWindow& native) {
  if (!IsQuadBufferAvailable()) return nullptr;
  return sdl::AskVideoThread([&]() -> std::unique_ptr<StereoOutput> {
    const StereoVisualRequest request;
    if (!native.Rebuild(/*opengl=*/true)) return nullptr;
    if (SDL_GLContext context = SDL_GL_CreateContext(native.Handle())) {
      return std::make_unique<QuadBufferOutput>(native, context);
    }
    native.Rebuild(/*opengl=*/false);
    return nullptr;
  });
}

}  // namespace pimora::platform
