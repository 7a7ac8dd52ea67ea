#pragma once

#include "platform/Connection.h"

namespace talvo::update {

// What the clerk is told and asked when the file was updated before.
inline constexpr const char* alreadyAppliedNotice = "该文件的津贴标准已经更新过。";
inline constexpr const char* alreadyAppliedQuestion = "该文件的津贴标准已经更新过，是否再次更新？";

// Whether jtwj records this program's document for its month: the standard was applied to the
// file before. A row of that month for another document does not count.
bool standardAlreadyApplied(Connection& connection);

}  // namespace talvo::update
