/*
 * Limits picture sizes: both sides must lie in 1 to 4096, so 4096x4096 passes, while 0x10 and
 * 4097x1 throw a ToolError that names the picture.
 */
#include "tool/image.h"

#include "tool/error.h"

void check_picture_size(long width, long height, const std::string& what) {
  if (width <= 0 || height <= 0)
    throw ToolError(what + ": bad picture size " + std::to_string(width) + "x" + std::to_string(height));
  const std::string side = std::to_string(MAX_PICTURE_SIDE);
  if (width > MAX_PICTURE_SIDE || height > MAX_PICTURE_SIDE)
    throw ToolError(what + " is " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels; retrace-tool handles pictures of at most " + side + "x" + side);
}
