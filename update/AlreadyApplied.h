#pragma once

#include "platform/Connection.h"

namespace talvo::update {

// Whether jtwj records this program's document for its month: the standard was applied to the
// file before. A row of that month for another document does not count.
bool standardAlreadyApplied(Connection& connection);

}  // namespace talvo::update
