// The capture library's frame mailbox and pixel copy, with real threads and
// no device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "capture/capturemailbox.h"
#include "support/kwoutput.h"

namespace {

using kwtest::stdoutOf;
using Bytes = std::vector<unsigned char>;

// Text that SampleCB is expected to print on standard output when a sample's length differs from
// the buffer set up, including any sample with data before setupBuffer.
const char kMismatch[] = "ERROR: SampleCB() - buffer sizes do not match\n";

// Each row is small enough to trace by hand. With swap, the three bytes of each pixel reverse, so
// (1,2,3) becomes (3,2,1). With flip, rows come out in reverse order, so the 1 x 2 frame {1,2,3 |
// 4,5,6} becomes {4,5,6 | 1,2,3}.
TEST(CopyPixels, SwapsAndFlipsAsAsked) {
  const struct {
    const char* what;
    Bytes source;
    int width, height;
    bool swap, flip;
    Bytes expected;
  } table[] = {
      {"neither", {1, 2, 3, 4, 5, 6}, 2, 1, false, false, {1, 2, 3, 4, 5, 6}},
      {"swap only", {1, 2, 3, 4, 5, 6}, 2, 1, true, false, {3, 2, 1, 6, 5, 4}},
      {"flip only", {1, 2, 3, 4, 5, 6}, 1, 2, false, true, {4, 5, 6, 1, 2, 3}},
      {"both", {1, 2, 3, 4, 5, 6}, 1, 2, true, true, {6, 5, 4, 3, 2, 1}},
      {"both, 2 x 2",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       2,
       2,
       true,
       true,
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
  };
  for (const auto& row : table) {
    // The destination has the source's size and starts zeroed, so any byte copyPixels skips shows
    // up as a mismatch.
    Bytes destination(row.source.size(), 0);
    copyPixels(row.source.data(), destination.data(), row.width, row.height, row.swap, row.flip);
    EXPECT_EQ(destination, row.expected) << row.what;
  }
}

// Bytes change from one index to the next (i * 31 plus a slow i / 7 term), so neighbouring
// channels and pixels differ and a wrong channel or shifted pixel alters the result.
Bytes patterned(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; i++) bytes[i] = static_cast<unsigned char>(i * 31 + i / 7);
  return bytes;
}

// Every row swap this processor runs, on rows around each vector width and
// its tail, against the rule written out pixel by pixel. The row sits between
// guard bytes that must stay untouched.
TEST(CopyPixels, EveryRowSwapFollowsThePixelRule) {
  // Row lengths in bytes are width * 3. For example, 16 pixels give 48 bytes, 22 give 66 and 641
  // give 1923, so each swap meets both whole runs and leftover tails.
  const int widths[] = {1, 2, 5, 15, 16, 17, 20, 21, 22, 23, 32, 42, 43, 64, 85, 640, 641};
  const std::size_t guard = 64;
  // Each variant from pixelRowSwaps() is checked on its own, and its name labels any failure.
  for (const pixelRowSwap& swap : pixelRowSwaps()) {
    for (int width : widths) {
      const std::size_t bytes = static_cast<std::size_t>(width) * 3;
      const Bytes source = patterned(bytes + 2 * guard);
      // Destination and expected both start as 0xee, so a write into either 64-byte guard before
      // or after the row makes them differ.
      Bytes destination(source.size(), 0xee);
      swap.copy(source.data() + guard, destination.data() + guard, width);
      Bytes expected(source.size(), 0xee);
      for (std::size_t i = 0; i < bytes; i++)
        expected[guard + i] = source[guard + i + 2 - 2 * (i % 3)];
      EXPECT_EQ(destination, expected) << swap.name << ", " << width << " pixels";
    }
  }
}

// Swap is always on here. The whole-frame path is compared, with and without flip, against a
// formula written independently per pixel and channel.
TEST(CopyPixels, WholeFramesFollowThePixelRule) {
  for (int width : {16, 37, 640}) {
    const int height = 3;
    const Bytes source = patterned(static_cast<std::size_t>(width) * height * 3);
    for (bool flip : {false, true}) {
      Bytes destination(source.size(), 0);
      copyPixels(source.data(), destination.data(), width, height, true, flip);
      Bytes expected(source.size());
      for (int r = 0; r < height; r++) {
        // With flip, output row r comes from source row height - 1 - r. For height 3, row 0 reads
        // row 2 and row 1 reads itself.
        const int from = flip ? height - 1 - r : r;
        for (int x = 0; x < width; x++) {
          for (int c = 0; c < 3; c++) {
            expected[(r * width + x) * 3 + c] = source[(from * width + x) * 3 + 2 - c];
          }
        }
      }
      EXPECT_EQ(destination, expected) << width << (flip ? " flipped" : "");
    }
  }
}

// A zero width or zero height must leave all three destination bytes at 9 for every combination of
// swap and flip.
TEST(CopyPixels, EmptyFrameWritesNothing) {
  const Bytes source = {1, 2, 3};
  for (bool swap : {false, true}) {
    for (bool flip : {false, true}) {
      Bytes destination = {9, 9, 9};
      copyPixels(source.data(), destination.data(), 0, 1, swap, flip);
      copyPixels(source.data(), destination.data(), 1, 0, swap, flip);
      EXPECT_EQ(destination, (Bytes{9, 9, 9}));
    }
  }
}

// A mailbox for 2 x 1 frames.
class Mailbox : public testing::Test {
 protected:
  // Six bytes hold 2 x 1 pixels of three bytes each, and every test in this fixture starts with
  // that buffer in place.
  void SetUp() override { ASSERT_TRUE(mailbox.setupBuffer(6)); }
  // Delivers a sample from a streaming thread of its own, as a device would.
  std::string deliverFromThread(const Bytes& sample) {
    // Output is captured around the whole thread and join, so whatever SampleCB prints on the
    // other thread is returned. The join makes the delivery finish before this returns.
    return stdoutOf([&] {
      std::thread([&] {
        mailbox.SampleCB(0.0, captureSample{sample.data(), static_cast<long>(sample.size())});
      }).join();
    });
  }
  // Holds one frame at a time, passed between a delivering thread and the reader.
  SampleGrabberCallback mailbox;
};

// A second setupBuffer, even with a larger size, returns false and keeps both the buffer pointer
// and the expected length of 6.
TEST_F(Mailbox, SetupBufferOnlyOnce) {
  unsigned char* first = mailbox.pixels;
  EXPECT_FALSE(mailbox.setupBuffer(12));
  EXPECT_EQ(mailbox.pixels, first);
  EXPECT_EQ(mailbox.expectedLength, 6);
}

// While a frame waits untaken, a later sample is dropped rather than replacing it. The take
// therefore yields the first sample, swapped here to {3,2,1,6,5,4}.
TEST_F(Mailbox, KeepsTheFirstOfTwoSamplesWithoutATake) {
  EXPECT_EQ(deliverFromThread({1, 2, 3, 4, 5, 6}), "");
  EXPECT_TRUE(mailbox.hasNewFrame());
  EXPECT_EQ(deliverFromThread({7, 8, 9, 10, 11, 12}), "");
  Bytes taken(6, 0);
  ASSERT_TRUE(mailbox.takeFrame(taken.data(), 2, 1, true, false, 1000));
  EXPECT_EQ(taken, (Bytes{3, 2, 1, 6, 5, 4}));
  EXPECT_FALSE(mailbox.hasNewFrame());
  // Emptied, it accepts the next sample.
  deliverFromThread({7, 8, 9, 10, 11, 12});
  ASSERT_TRUE(mailbox.takeFrame(taken.data(), 2, 1, false, false, 1000));
  EXPECT_EQ(taken, (Bytes{7, 8, 9, 10, 11, 12}));
}

// A longer and a shorter sample both get the mismatch text. latestLength still records the last
// sample's length, 5, although that sample was refused.
TEST_F(Mailbox, RefusesASampleOfAnotherLength) {
  EXPECT_EQ(deliverFromThread({1, 2, 3, 4, 5, 6, 7}), kMismatch);
  EXPECT_EQ(deliverFromThread({1, 2, 3, 4, 5}), kMismatch);
  EXPECT_FALSE(mailbox.hasNewFrame());
  EXPECT_EQ(mailbox.latestLength, 5);
}

// A null data pointer with the right length is skipped silently: nothing is printed and no frame
// is stored.
TEST_F(Mailbox, IgnoresASampleWithoutData) {
  EXPECT_EQ(stdoutOf([&] { mailbox.SampleCB(0.0, captureSample{nullptr, 6}); }), "");
  EXPECT_FALSE(mailbox.hasNewFrame());
}

// Once the only frame is taken, a take with a 300 ms limit returns false no sooner than 300 ms
// later. It writes nothing into second, which keeps its 42s.
TEST_F(Mailbox, ATakeWithNothingNewWaitsTheTimeOutAndLeavesTheDestination) {
  deliverFromThread({1, 2, 3, 4, 5, 6});
  Bytes taken(6, 0);
  ASSERT_TRUE(mailbox.takeFrame(taken.data(), 2, 1, false, false, 1000));
  Bytes second(6, 42);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mailbox.takeFrame(second.data(), 2, 1, false, false, 300));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(second, Bytes(6, 42));
}

// The take starts before any sample exists and must be woken by the sample arriving about 50 ms
// later, well inside its 5000 ms limit.
TEST_F(Mailbox, ATakeWaitsForTheNextSample) {
  Bytes taken(6, 0);
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Bytes sample = {1, 2, 3, 4, 5, 6};
    mailbox.SampleCB(0.0, captureSample{sample.data(), 6});
  });
  EXPECT_TRUE(mailbox.takeFrame(taken.data(), 2, 1, false, false, 5000));
  device.join();
  EXPECT_EQ(taken, (Bytes{1, 2, 3, 4, 5, 6}));
}

// Without setupBuffer no sample with data matches the expected length, so even a 3-byte sample is
// refused with the mismatch text.
TEST(MailboxBeforeSetup, RefusesEverySampleWithData) {
  SampleGrabberCallback mailbox;
  const Bytes sample = {1, 2, 3};
  EXPECT_EQ(stdoutOf([&] { mailbox.SampleCB(0.0, captureSample{sample.data(), 3}); }), kMismatch);
  EXPECT_FALSE(mailbox.hasNewFrame());
}

// A device thread delivering frames as fast as it can while the reader takes
// them: every frame taken is whole, never a mix of two.
TEST(MailboxUnderLoad, FramesTakenAreNeverTorn) {
  // 64 x 48 pixels of three bytes gives 9216 bytes.
  constexpr int kBytes = 64 * 48 * 3;
  SampleGrabberCallback mailbox;
  ASSERT_TRUE(mailbox.setupBuffer(kBytes));
  std::atomic<bool> running{true};
  std::thread device([&] {
    Bytes sample(kBytes);
    // Each sample is one byte value repeated, changing on every delivery and wrapping after 255. A
    // frame holding two values would therefore show a copy that overlapped a delivery.
    for (unsigned value = 1; running; value++) {
      std::fill(sample.begin(), sample.end(), static_cast<unsigned char>(value));
      mailbox.SampleCB(0.0, captureSample{sample.data(), kBytes});
    }
  });
  Bytes frame(kBytes);
  int taken = 0;
  for (int i = 0; i < 200; i++) {
    // Swap and flip only reorder bytes, so a uniform frame stays uniform. A take that times out is
    // skipped here and caught by the final count.
    if (!mailbox.takeFrame(frame.data(), 64, 48, true, true, 1000)) continue;
    taken++;
    // Counting bytes equal to the first checks uniformity without knowing which value the frame
    // received.
    ASSERT_EQ(std::count(frame.begin(), frame.end(), frame[0]), kBytes) << "frame " << i;
  }
  // Ends the device loop; without it join would never return.
  running = false;
  device.join();
  EXPECT_EQ(taken, 200);
}

}  // namespace
