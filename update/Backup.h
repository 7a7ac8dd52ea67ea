#pragma once

#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/Connection.h"
#include "platform/FileDescriptor.h"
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

// A backup of the database file in the making. The constructor copies the file, as it is inside
// the connection's transaction before the first write, to "<file>.bak-YYYYMMDD-HHMMSS" beside
// it, byte for byte, through the connection's own descriptor (the file's locks stay held); a
// name taken already gets a "-2", "-3", ..., and no file is ever overwritten. The copy is then
// checked on a thread of its own, while the caller goes on (to check the file itself): the copy
// and its folder are synced, and the copy is read back from the medium and accepted only if its
// bytes are the file's. The caller has the file pass the engine's quick check in the same
// transaction (checkBeforeFirstWrite): a copy with the very bytes of that file opens with the
// payroll key and passes the same check, without a second key derivation and page pass.
// Raises SafeguardError, with the copy removed, when it cannot be made or checked.
namespace backup {
class Checksum;
class Candidate;
}  // namespace backup

class BackupInProgress {
  public:
    BackupInProgress(const Connection& connection, std::time_t now, BackupMedium medium = {});
    // Waits for the check; the copy is removed unless it was accepted.
    ~BackupInProgress();
    BackupInProgress(const BackupInProgress&) = delete;
    BackupInProgress& operator=(const BackupInProgress&) = delete;

    // Waits for the check and returns the copy's path.
    std::string accepted();

  private:
    void check(FileDescriptor& target, const backup::Checksum& copied) const;

    BackupMedium medium_;
    std::string path_;
    std::unique_ptr<backup::Candidate> copy_;
    std::exception_ptr failure_;  // the check's; read once it has ended
    std::thread checker_;
};

}  // namespace talvo::update
