// Camera frames: the capture library's converting copy (red and blue swapped,
// rows flipped) against memcpy of the same bytes (goal: at least 0.8 of its
// bandwidth), and a whole grab per frame from the fake camera (conversion,
// mailbox, copy, rescale-free copy, texture upload) against libv4lconvert's
// conversion of the same frame alone. Run with a display:
//   bash scripts/with-test-servers.sh ./build/bench/capture_bench
#include <benchmark/benchmark.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>

#include <cstring>
#include <memory>
#include <vector>

#include "benchframe.h"
#include "capture/capturemailbox.h"
#include "kitewire.h"
#include "platform/camera/kwcamera.h"
#include "platform/camera/kwfakecamera.h"
#include "support/kwalloccount.h"

namespace {

void BM_Memcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<unsigned char> source = kwbench::rgbFrame(w, h);
  std::vector<unsigned char> destination(source.size());
  for (auto _ : state) {
    std::memcpy(destination.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}

void BM_CopyPixelsSwapFlip(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const std::vector<unsigned char> source = kwbench::rgbFrame(w, h);
  std::vector<unsigned char> destination(source.size());
  for (auto _ : state) {
    copyPixels(source.data(), destination.data(), w, h, true, true);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size());
}

BENCHMARK(BM_Memcpy)->Apply(kwbench::pictureSizes);
BENCHMARK(BM_CopyPixelsSwapFlip)->Apply(kwbench::pictureSizes);

kwFakeCameraConfig camera(std::uint32_t pixelFormat, double fps) {
  kwFakeCameraSize size;
  size.width = 640;
  size.height = 480;
  kwFakeCameraConfig config;
  config.formats = {{pixelFormat, {size}}};
  config.framesPerSecond = fps;
  return config;
}

const char* formatName(std::int64_t pixelFormat) {
  return pixelFormat == V4L2_PIX_FMT_MJPEG ? "MJPEG" : "YUYV";
}

// One frame as the fake camera sends it, taken through the V4L2 seam.
std::vector<unsigned char> capturedFrame(kwFakeCamera& device, v4l2_format& format) {
  std::unique_ptr<kwCameraNode> node = device.open();
  format = v4l2_format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  node->ioctl(VIDIOC_G_FMT, &format);
  v4l2_requestbuffers request{};
  request.count = 2;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  node->ioctl(VIDIOC_REQBUFS, &request);
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  node->ioctl(VIDIOC_QUERYBUF, &buffer);
  void* address = node->map(buffer.length, buffer.m.offset);
  node->ioctl(VIDIOC_QBUF, &buffer);
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  node->ioctl(VIDIOC_STREAMON, &type);
  while (node->waitReadable(1000) == 1 && node->ioctl(VIDIOC_DQBUF, &buffer) != 0) {
  }
  const unsigned char* bytes = static_cast<unsigned char*>(address);
  std::vector<unsigned char> data(bytes, bytes + buffer.bytesused);
  node->ioctl(VIDIOC_STREAMOFF, &type);
  node->unmap(address, buffer.length);
  return data;
}

void BM_V4lconvertAlone(benchmark::State& state) {
  state.SetLabel(formatName(state.range(0)));
  auto device =
      std::make_shared<kwFakeCamera>(camera(static_cast<std::uint32_t>(state.range(0)), 100));
  v4l2_format source{};
  const std::vector<unsigned char> data = capturedFrame(*device, source);
  v4l2_format target = source;
  target.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
  target.fmt.pix.bytesperline = 640 * 3;
  target.fmt.pix.sizeimage = 640 * 480 * 3;
  std::vector<unsigned char> out(640 * 480 * 3);
  std::unique_ptr<kwCameraNode> node = device->open();
  libv4l_dev_ops ops{};
  ops.ioctl = [](void* node, int, unsigned long request, void* argument) {
    return static_cast<kwCameraNode*>(node)->ioctl(request, argument);
  };
  v4lconvert_data* converter = v4lconvert_create_with_dev_ops(-1, node.get(), &ops);
  for (auto _ : state) {
    const int converted =
        v4lconvert_convert(converter, &source, &target, const_cast<unsigned char*>(data.data()),
                           static_cast<int>(data.size()), out.data(), static_cast<int>(out.size()));
    if (converted != static_cast<int>(out.size())) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  v4lconvert_destroy(converter);
}

// Frames come as fast as the pipeline takes them; each iteration is one new
// frame grabbed and uploaded. allocations/frame counts the heap allocations of
// the whole process per frame. Kitewire's own path makes none; what shows is
// Mesa's (two small records per texture upload, as for any glTexSubImage2D),
// libjpeg's working memory, which libv4lconvert sets up afresh for every
// MJPEG frame, and the fake device's buffer queues (a block per 128 frames).
void BM_GrabberFrame(benchmark::State& state) {
  state.SetLabel(formatName(state.range(0)));
  captureHub::setVerbose(false);
  kwCameraSetDeviceSource(
      {std::make_shared<kwFakeCamera>(camera(static_cast<std::uint32_t>(state.range(0)), 5000))},
      false);
  kwVideoGrabber grabber;
  grabber.initGrabber(640, 480);
  const long before = kwtest::processAllocations();
  for (auto _ : state) {
    do {
      grabber.grabFrame();
    } while (!grabber.isFrameNew());
    glFinish();
  }
  state.counters["allocations/frame"] =
      static_cast<double>(kwtest::processAllocations() - before) / state.iterations();
  grabber.close();
  kwCameraResetDeviceSource();
}

BENCHMARK(BM_V4lconvertAlone)
    ->Arg(V4L2_PIX_FMT_YUYV)
    ->Arg(V4L2_PIX_FMT_MJPEG)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrabberFrame)
    ->Arg(V4L2_PIX_FMT_YUYV)
    ->Arg(V4L2_PIX_FMT_MJPEG)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  kwSetupOpenGL(640, 480, KW_WINDOW);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
