#pragma once

#include <string>
#include <vector>

#include "Drive.h"

namespace talvo {

// The mounts of a mount table text (the format of /proc/self/mounts), fields unescaped, in the
// table's order. A later mount on the same point hides the earlier one; lines that cannot be
// read are skipped. No letters are given here.
std::vector<Mount> parseMountTable(const std::string& text);

}  // namespace talvo
