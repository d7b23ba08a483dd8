/*
 * Reads and writes JPEG files in memory through libjpeg. JpegReader and JpegWriter each serve one
 * call and hold the library's state. Read and Write set the jump target before their first library
 * call; from then on any error lands back there and gives an empty result. The destructors then
 * release what the library had allocated.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// These two need <cstdio>, and jerror.h needs the other.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/modules/pictures/codecs.h"

namespace pimora::platform {
namespace {

using Layout = PackedPicture::Layout;

// Every scan of a progressive file passes over the whole image, however short it is.
constexpr int kMostScans = 500;

// The library gets a pointer to the base class, and the handler casts it back to reach the target.
// error_exit must not return, so it jumps.
struct ErrorJump : jpeg_error_mgr {
  ErrorJump() {
    jpeg_std_error(this);
    error_exit = [](j_common_ptr codec) {
      std::longjmp(static_cast<ErrorJump*>(codec->err)->target, 1);
    };
    // The library would only warn of missing data, and make the rest of the picture grey.
    emit_message = [](j_common_ptr codec, int) {
      if (codec->err->msg_code == JWRN_HIT_MARKER) codec->err->error_exit(codec);
    };
  }

  std::jmp_buf target;
};

// The library calls this repeatedly as it works, so a file with too many scans is stopped during
// decoding.
void LimitScans(j_common_ptr codec) {
  if (reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number > kMostScans) {
    codec->err->error_exit(codec);
  }
}

// The inks are stored inverted: 255 is none.
void InksToColors(PackedPicture& picture) {
  for (size_t offset = 0; offset < picture.pixels.size(); offset += 4) {
    uint8_t* pixel = &picture.pixels[offset];
    // Scales a color by the black part: an ink of 200 with black at 128 gives 200 * 128 / 255 =
    // 100.
    const auto lit = [black = pixel[3]](int ink) {
      return static_cast<uint8_t>(ink * black / 255);
    };
    // Cyan sits where blue has to go, so red is saved before that byte is overwritten.
    const uint8_t red = lit(pixel[0]);
    pixel[0] = lit(pixel[2]);
    pixel[1] = lit(pixel[1]);
    pixel[2] = red;
  }
}

class JpegReader {
 public:
  ~JpegReader() { jpeg_destroy_decompress(&codec_); }

  std::optional<PackedPicture> Read(FileBytes file) {
    codec_.err = &errors_;
    if (setjmp(errors_.target)) return std::nullopt;
    jpeg_create_decompress(&codec_);
    // Creating the decompressor clears the struct except for err, so this has to come after it.
    codec_.progress = &progress_;
    jpeg_mem_src(&codec_, file.data(), file.size());
    jpeg_read_header(&codec_, TRUE);
    const auto width = static_cast<int32_t>(codec_.image_width);
    const auto height = static_cast<int32_t>(codec_.image_height);
    if (!PackedPicture::IsPlausible(width, height, file.size())) return std::nullopt;

    const bool grey = codec_.out_color_space == JCS_GRAYSCALE;
    // The library does not turn inks into RGB. They also take four bytes a pixel, so they are read
    // into the kBgrx picture and converted in place.
    const bool inks = codec_.out_color_space == JCS_CMYK;
    if (!grey && !inks) codec_.out_color_space = JCS_EXT_BGRX;
    picture_ = PackedPicture(grey ? Layout::kGrey : Layout::kBgrx, width, height);
    jpeg_start_decompress(&codec_);
    while (codec_.output_scanline < codec_.output_height) {
      JSAMPROW row = picture_.Row(codec_.output_scanline);
      if (jpeg_read_scanlines(&codec_, &row, 1) == 0) return std::nullopt;
    }
    if (inks) InksToColors(picture_);
    return std::move(picture_);
  }

 private:
  jpeg_decompress_struct codec_{};
  jpeg_progress_mgr progress_{.progress_monitor = LimitScans};
  ErrorJump errors_;
  PackedPicture picture_;
};

class JpegWriter {
 public:
  ~JpegWriter() {
    jpeg_destroy_compress(&codec_);
    std::free(file_);
  }

  std::vector<uint8_t> Write(const PackedPicture& picture) {
    codec_.err = &errors_;
    if (setjmp(errors_.target)) return {};
    jpeg_create_compress(&codec_);
    jpeg_mem_dest(&codec_, &file_, &file_size_);
    codec_.image_width = picture.width;
    codec_.image_height = picture.height;
    codec_.input_components = picture.BytesPerPixel();
    // Any layout other than kGrey is passed as blue, green and red, so its pixels must have three
    // bytes.
    codec_.in_color_space = picture.layout == Layout::kGrey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on in_color_space, which must be set by now.
    jpeg_set_defaults(&codec_);

    jpeg_start_compress(&codec_, TRUE);
    while (codec_.next_scanline < codec_.image_height) {
      auto* row = const_cast<JSAMPROW>(picture.Row(codec_.next_scanline));
      jpeg_write_scanlines(&codec_, &row, 1);
    }
    // Writes out the last data and stores the final address and size in file_ and file_size_, so
    // they are read only afterwards.
    jpeg_finish_compress(&codec_);
    return {file_, file_ + file_size_};
  }

 private:
  jpeg_compress_struct codec_{};
  ErrorJump errors_;
  unsigned char* file_ = nullptr;
  unsigned long file_size_ = 0;
};

}  // namespace

std::optional<PackedPicture> DecodeJpeg(FileBytes file) { return JpegReader().Read(file); }

std::vector<uint8_t> EncodeJpeg(const PackedPicture& picture) {
  return JpegWriter().Write(picture);
}

}  // namespace pimora::platform
