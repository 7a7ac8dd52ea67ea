#pragma once

#include <ctime>
#include <string>

#include "platform/Connection.h"
#include "platform/RuntimeError.h"
#include "platform/os/StampedName.h"

namespace talvo::update {

// A safeguard could not be put in place before the run: nothing was written to the database.
class SafeguardError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

using os::fileTimestamp;

// A backup of the database file. The constructor copies the file, as it is inside the
// connection's transaction before the first write, to "<file>.bak-YYYYMMDD-HHMMSS" beside it,
// byte for byte, through the connection's own descriptor (the file's locks stay held), as one
// verified copy: written as ".part", synced, read back from the medium and compared, then
// renamed without replacing and the folder synced. A name taken already gets a "-2", "-3", ...,
// and no file is ever overwritten. The caller has the file pass the engine's quick check in the
// same transaction (checkFileIsSound): a copy with the very bytes of that file opens with
// the payroll key and passes the same check, without a second key derivation and page pass.
// Raises SafeguardError, with nothing left behind, when it cannot be made.
class BackupInProgress {
  public:
    BackupInProgress(const Connection& connection, std::time_t now);
    // The copy is removed unless it was accepted.
    ~BackupInProgress();
    BackupInProgress(const BackupInProgress&) = delete;
    BackupInProgress& operator=(const BackupInProgress&) = delete;

    // The copy's path; it stays.
    std::string accepted();

  private:
    std::string path_;
    bool accepted_ = false;
};

}  // namespace talvo::update
