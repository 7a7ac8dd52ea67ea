#pragma once

#include <exception>

#include "platform/Connection.h"
#include "platform/RuntimeError.h"

namespace talvo::update {

// What to say when memory ran out during a run (std::bad_alloc from anywhere in it): the
// engine's words for a shortage of memory and what the database holds, as the connection
// knows it. A preview never writes into the file; a run's transaction is saved only by its
// commit, and anything thrown before that rolls it back on the way out.
RuntimeError outOfMemoryError(const Connection& connection, bool dryRun);

// Whether an exception says that memory ran out: std::bad_alloc, or a thread that could not be
// started for want of memory for its stack (std::system_error, EAGAIN).
bool saysMemoryRanOut(const std::exception& error);

}  // namespace talvo::update
