// A rectangle in float screen coordinates, the result type of text measuring.
#pragma once

#include "utils/kwexport.h"

class KW_API kwFloatRect {
public:
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};
