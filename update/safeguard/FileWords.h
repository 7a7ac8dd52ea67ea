#pragma once

#include <string>

#include "platform/os/VerifiedCopy.h"

namespace talvo::update {

inline constexpr const char* nothingChanged = "数据库未作任何改动。";

// A failed write's errno in the clerk's words.
std::string writeFailureReason(int error);
// Why a copy could not be made whole, in the clerk's words.
std::string copyFailureReason(const os::CopyError& error);

}  // namespace talvo::update
