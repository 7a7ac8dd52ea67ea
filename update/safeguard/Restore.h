#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RuntimeError.h"

namespace talvo::update {

// A restore refused or failed; the message says what the database holds.
class RestoreError : public RuntimeError {
  public:
    using RuntimeError::RuntimeError;
};

// The backups a run leaves beside the database ("zod.mdb.bak-YYYYMMDD-HHMMSS", then "-2",
// "-3", ... for more within one second), newest first by the time and sequence in their names,
// whatever order the folder lists them in. A copy still being written (".part") is none.
std::vector<std::string> backupsNewestFirst(const std::string& databasePath);
// The first of them; "" when there is none.
std::string newestBackup(const std::string& databasePath);

struct BackupCheck {
    long persons = 0;  // rows of dab
};

// Opens the backup with the key and checks it: the engine's quick check passes and it holds
// the payroll tables. Raises RestoreError when it does not.
BackupCheck checkBackup(const std::string& backupPath, std::string_view key);

// The newest backup that passes checkBackup, with the time in its name ("2026-12-12 15:41:30")
// and what was said of each newer one that did not; an empty path when none passes.
// "2026-12-12 15:41:30", the time in a backup's name; "" for a name without one.
std::string backupTakenAt(const std::string& databasePath, const std::string& backupPath);

struct ChosenBackup {
    std::string path, time;
    long persons = 0;
    std::vector<std::string> skipped;  // the refusals, newest first
};
ChosenBackup newestSoundBackup(const std::string& databasePath, std::string_view key);

struct RestoreResult {
    std::string keptCurrentAs;    // the copy of the content that was replaced
    bool keptWasDamaged = false;  // it did not open or pass the engine's check
    // What happened on the way, in the clerk's words: a journal beside the file rolled back or
    // set aside, the current content kept as it was.
    std::vector<std::string> notices;
};

// Puts the backup's content into the database. The backup is checked first. The current
// content is kept byte for byte, as a new backup when it opens and passes the engine's check,
// else as "zod.mdb.damaged-…" (an empty or cut short file too). Then, when the file opens:
// holding the database's own exclusive lock from the copy to the end, the backup's pages are
// written in through the engine, journalled, so a crash leaves the old content and a program
// holding the file reads the new content. When it does not open: the backup is written to a
// new file in the folder, synced, renamed over the database and the folder synced.
// Raises RestoreError when any step fails, saying what the database holds.
RestoreResult restoreFromBackup(const std::string& databasePath, const std::string& backupPath,
                                std::string_view key, std::time_t now);

}  // namespace talvo::update
