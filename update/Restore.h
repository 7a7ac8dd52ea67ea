#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/RuntimeError.h"

namespace talvo::update {

// A restore refused or failed; the database keeps the content it had.
class RestoreError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

// The newest of the backups a run leaves beside the database ("zod.mdb.bak-YYYYMMDD-HHMMSS",
// then "-2", "-3", ... for more within one second), by the time in its name; "" when there is
// none.
std::string newestBackup(const std::string& databasePath);

struct BackupCheck {
    long persons = 0;  // rows of dab
};

// Opens the backup with the key and checks it: PRAGMA quick_check passes and it holds the
// payroll tables. Raises RestoreError when it does not.
BackupCheck checkBackup(const std::string& backupPath, std::string_view key);

struct RestoreResult {
    std::string keptCurrentAs;  // the new backup of the content that was replaced
};

// Puts the backup's content into the database. The backup is checked first. Then, holding the
// database's own exclusive lock from start to end: the current file is copied to a new backup
// beside it (flushed and read back from the medium), and the backup's pages are written into
// the database through the engine, journalled, so a crash leaves the old content and a
// program holding the file reads the new content instead of writing into a replaced file.
// Raises RestoreError, with the database's content unchanged, when any step fails.
RestoreResult restoreFromBackup(const std::string& databasePath, const std::string& backupPath,
                                std::string_view key, std::time_t now);

}  // namespace talvo::update
