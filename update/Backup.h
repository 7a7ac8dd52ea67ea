#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "platform/Connection.h"
#include "platform/RuntimeError.h"

namespace talvo::update {

// A safeguard could not be put in place before the run: nothing was written to the database.
class SafeguardError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

// "20261212-154130", local time.
std::string fileTimestamp(std::time_t now);

// The calls through which a backup reaches the medium. Tests replace them to see a sync fail
// and a copy go bad between being written and being read back.
struct BackupMedium {
    std::function<int(int fd)> sync;                            // fsync(2) by default
    std::function<void(const std::string& path)> afterWritten;  // nothing by default
};

// Copies the database file, as it is inside the connection's transaction before the first
// write, to "<file>.bak-YYYYMMDD-HHMMSS" beside it, byte for byte, through the connection's own
// descriptor (the file's locks stay held). The copy and its folder are synced; the copy is then
// read back from the medium and accepted only if its bytes are the file's. The caller has had
// the file pass the engine's quick check in the same transaction (checkBeforeFirstWrite): a
// copy with the very bytes of that file opens with the payroll key and passes the same check,
// without a second key derivation and a second pass over the pages. Never overwrites a file: a
// name taken already gets a "-2", "-3", ... Raises SafeguardError, with the copy removed, when
// it cannot be made or checked. Returns the copy's path.
std::string makeVerifiedBackup(const Connection& connection, std::time_t now,
                               const BackupMedium& medium = {});

}  // namespace talvo::update
