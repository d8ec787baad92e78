// The one seam between the camera layer and a video device: open, ioctl,
// mmap, poll and close, and nothing else. A real node is a V4L2 character
// device (/dev/videoN); the fake camera (kwfakecamera.h) answers the same
// V4L2 ioctls with the same structures behind this interface, so everything
// above it, format negotiation, streaming and conversion included, runs the
// same code for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class kwCameraNode {
 public:
  virtual ~kwCameraNode() = default;  // closes the node

  // A V4L2 ioctl: 0, or -1 with errno set. Interrupted calls are retried.
  virtual int ioctl(unsigned long request, void* argument) = 0;
  // Maps a buffer at the offset VIDIOC_QUERYBUF gave; null on failure.
  virtual void* map(std::size_t length, std::int64_t offset) = 0;
  virtual void unmap(void* address, std::size_t length) = 0;
  // Waits at most timeoutMs for a filled buffer or an error: 1 when the next
  // dequeue will answer (with a buffer or with the error), 0 on time-out, -1
  // when the wait itself failed.
  virtual int waitReadable(int timeoutMs) = 0;
  // The file descriptor of a real node, -1 for the fake.
  virtual int descriptor() const { return -1; }
};

// Opens a real device node for streaming (non-blocking, closed on exec).
// Null when it cannot be opened.
std::unique_ptr<kwCameraNode> kwCameraOpenRealNode(const std::string& path);
