// The exit routine closes the image library before the application's exit():
// an image cleared there must not call into FreeImage any more.
#include <gtest/gtest.h>

#include "support/kwprocess.h"

TEST(ImageLibraryAtExit, IsClosedBeforeTheApplicationsExit) {
  const kwtest::ProcessResult result = kwtest::runProgram({KW_IMAGE_EXIT_PROBE});
  EXPECT_EQ(result.exitStatus, 0);
  const std::vector<std::string> expected = {"loaded 4 x 3", "unloads by clear at exit: 0"};
  EXPECT_EQ(result.lines, expected);
}
