#pragma once

#include <ctime>
#include <string>

#include "platform/RuntimeError.h"

namespace talvo::update {

// A safeguard could not be put in place before the run: nothing was written to the database.
class SafeguardError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

// "20261212-154130", local time.
std::string fileTimestamp(std::time_t now);

// Copies the database file to "<file>.bak-YYYYMMDD-HHMMSS" beside it, flushed to the medium, and
// reads the copy back to check its size and checksum. Never overwrites a file: a name taken
// already gets a "-2", "-3", ... Raises SafeguardError, with the copy removed, when it cannot
// be made or checked. Returns the copy's path.
std::string makeVerifiedBackup(const std::string& databasePath, std::time_t now);

}  // namespace talvo::update
