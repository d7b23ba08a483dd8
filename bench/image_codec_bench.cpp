// Decoding one picture beside libpng and libjpeg-turbo. The coded sizes are printed first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

// These two need <cstdio> before them.
#include <jpeglib.h>
#include <png.h>

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "compare.h"
#include "image/codec/decoder.h"
#include "image/codec/encoder.h"
#include "image/image_buffer.h"

namespace pimora::bench {
namespace {

using Bytes = std::vector<uint8_t>;
using Info = YAVImageInfoHeader;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kJpegQuality = 90;

// Like a game's background: shaded areas with hard edges, and grain in half of them.
ImageRef MakePicture() {
  ImageRef image = CreateImageBuffer(kImageRgb, kWidth, kHeight, 24);
  // The fixed seed makes the picture, and with it the printed sizes, repeatable.
  std::minstd_rand random(1);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The sine term plus 2 stays between 0 and 4, so the area is never negative and `area % 2`
      // is 0 or 1. At the top left the area is 2, without grain; at x = 90 in the same row it is
      // 3, with grain.
      const int area = static_cast<int>(x / 90.0 + 2 * std::sin(y / 70.0) + 2) + y / 130;
      const int grain = area % 2 ? static_cast<int>(random() % 9) : 0;
      for (int channel = 0; channel < 3; ++channel) {
        const double shade = std::sin(x / 40.0 + area * (channel + 1)) * std::cos(y / 55.0 + area);
        // The shade lies between -1 and 1 and the grain between 0 and 8, so values run from 20 to
        // 228 and need no clamping.
        image->Address(x, y)[channel] = static_cast<uint8_t>(120 + 100 * shade + grain);
      }
    }
  }
  return image;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

// The same header drives the encoder and the decoder, so the two always agree. The three variants
// differ only in transformation and coder.
Info MakeInfo(uint32_t transformation, int32_t coder) {
  return {.version = Info::kVersionAdaptive,
          .transformation = transformation,
          .architecture = coder,
          .format = kImageRgb,
          .width = kWidth,
          .height = kHeight,
          .bits_per_pixel = 24,
          .sampling = Info::kSampling411,
          .blocking_degree = 3};
}

// Encodes once, during registration, so the size is printed ahead of the table and a failure
// aborts before anything is timed. The returned workload keeps its own copy of the coded bytes and
// the header.
Workload OurDecoding(const char* name, const PIXImageBuffer& picture, const Info& info) {
  EMemoryFile coded;
  TOVAKEncodeContext out(0x10000);
  out.AttachOutputFile(&coded);
  TOVAKEncoder encoder;
  Require(encoder.Initialize(info).Succeeded() && encoder.EncodeImage(picture, out).Succeeded());
  const Bytes payload(coded.GetBytes().begin(), coded.GetBytes().end());
  std::printf("%-12s %8zu bytes\n", name, payload.size());

  return [=](benchmark::State& state) {
    // Decodes to four bytes a pixel although the coded picture has 24 bits, to match the BGRA and
    // BGRX output asked of the two peers.
    const ImageRef image = CreateImageBuffer(kImageRgb, kWidth, kHeight, 32);
    for (auto _ : state) {
      // File, context and decoder are built anew in each pass, so set-up counts towards our time
      // as it does for the peers.
      EMemoryFile file;
      file.Open(payload);
      TOVAKDecodeContext in(0x10000);
      in.AttachInputFile(&file);
      TOVAKDecoder decoder;
      Require(decoder.Initialize(info).Succeeded() && decoder.DecodeImage(*image, in).Succeeded());
    }
  };
}

Workload PngDecoding(const PIXImageBuffer& picture) {
  png_image header = {
      .version = PNG_IMAGE_VERSION, .width = kWidth, .height = kHeight, .format = PNG_FORMAT_BGR};
  // An upper bound for the coded size. The write call replaces it with the real length, to which
  // the buffer is then cut.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(header);
  Bytes coded(size);
  Require(png_image_write_to_memory(&header, coded.data(), &size, 0, picture.first_line,
                                    static_cast<png_int_32>(picture.pitch), nullptr));
  coded.resize(size);
  std::printf("%-12s %8zu bytes\n", "PNG", coded.size());

  return [=](benchmark::State& state) {
    Bytes pixels(size_t{kWidth} * kHeight * 4);
    for (auto _ : state) {
      png_image png = {.version = PNG_IMAGE_VERSION};
      Require(png_image_begin_read_from_memory(&png, coded.data(), coded.size()));
      // Has to stand between the two calls: the first fills in the format found in the file, and
      // the second converts to whatever is set here.
      png.format = PNG_FORMAT_BGRA;
      Require(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
    }
  };
}

Bytes EncodeJpeg(const PIXImageBuffer& picture) {
  jpeg_error_mgr errors;
  // The standard error handler ends the process on a fatal error, which is why the calls below
  // have no results to check. It has to be in place before the struct is created.
  jpeg_compress_struct jpeg = {.err = jpeg_std_error(&errors)};
  jpeg_create_compress(&jpeg);
  // The raw size, 1024 * 768 * 3 = 2359296 bytes, leaves ample room. On running out, libjpeg would
  // go on in a buffer of its own instead of `coded`.
  Bytes coded(size_t{kWidth} * kHeight * 3);
  unsigned char* start = coded.data();
  unsigned long size = coded.size();
  jpeg_mem_dest(&jpeg, &start, &size);
  jpeg.image_width = kWidth;
  jpeg.image_height = kHeight;
  jpeg.input_components = 3;
  jpeg.in_color_space = JCS_EXT_BGR;
  // Defaults depend on the input colour space, so that is set first. They also reset the quality,
  // so that is set after them.
  jpeg_set_defaults(&jpeg);
  jpeg_set_quality(&jpeg, kJpegQuality, TRUE);
  jpeg_start_compress(&jpeg, TRUE);
  for (int y = 0; y < kHeight; ++y) {
    JSAMPROW row = picture.Line(y);
    jpeg_write_scanlines(&jpeg, &row, 1);
  }
  jpeg_finish_compress(&jpeg);
  jpeg_destroy_compress(&jpeg);
  // `size` holds the coded length only once jpeg_finish_compress() has run.
  coded.resize(size);
  return coded;
}

Workload JpegDecoding(const PIXImageBuffer& picture) {
  const Bytes coded = EncodeJpeg(picture);
  std::printf("%-12s %8zu bytes\n", "JPEG", coded.size());

  return [=](benchmark::State& state) {
    const ImageRef image = CreateImageBuffer(kImageRgb, kWidth, kHeight, 32);
    for (auto _ : state) {
      jpeg_error_mgr errors;
      jpeg_decompress_struct jpeg = {.err = jpeg_std_error(&errors)};
      jpeg_create_decompress(&jpeg);
      jpeg_mem_src(&jpeg, coded.data(), coded.size());
      jpeg_read_header(&jpeg, TRUE);
      // Reading the header picks a default output format, so the choice must follow it and come
      // before decompression starts.
      jpeg.out_color_space = JCS_EXT_BGRX;
      jpeg_start_decompress(&jpeg);
      // jpeg_read_scanlines() advances output_scanline, which both ends the loop and selects the
      // next row.
      while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW row = image->Line(jpeg.output_scanline);
        jpeg_read_scanlines(&jpeg, &row, 1);
      }
      jpeg_destroy_decompress(&jpeg);
    }
  };
}

}  // namespace

void RegisterComparisons() {
  const ImageRef picture = MakePicture();
  // Built once, so the JPEG is encoded a single time and serves as the peer of both lossy rows.
  const Workload png = PngDecoding(*picture);
  const Workload jpeg = JpegDecoding(*picture);
  Compare("decode lossless image",
          OurDecoding("lossless", *picture, MakeInfo(Info::kLossless, Info::kHuffmanCoder)),
          "libpng", png, 1.5);
  Compare("decode lossy image",
          OurDecoding("lossy", *picture, MakeInfo(Info::kCosineTransform, Info::kGammaCoder)),
          "libjpeg-turbo", jpeg, 3);
  Compare("decode lapped lossy image",
          OurDecoding("lapped", *picture, MakeInfo(Info::kLappedTransform, Info::kGammaCoder)),
          "libjpeg-turbo", jpeg, 3);
}

}  // namespace pimora::bench
