// A patterned RGB picture for the benchmarks that move pixels around.
#pragma once

#include <cstddef>
#include <vector>

namespace kwbench {

inline std::vector<unsigned char> rgbFrame(int width, int height) {
  std::vector<unsigned char> data(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  return data;
}

}  // namespace kwbench
