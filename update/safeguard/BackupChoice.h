#pragma once

#include <optional>
#include <string>

namespace talvo::update {

// What the clerk needs to know of a backup before putting it back.
struct BackupFacts {
    std::string path;
    std::string takenAt;  // "2026-12-13 04:12:30", from its name; "" when the name has no time
    long persons = 0;
    bool standardApplied = false;  // the backup holds this program's document already
};

// Checks the backup (checkBackup: it opens with the payroll key and is sound) and reads what it
// holds. Raises RestoreError when it is not a backup that can be put back.
BackupFacts readBackupFacts(const std::string& databasePath, const std::string& backupPath);

// The newest backup that does not hold the standard yet: the file as it was before the standard
// was first applied. Backups that cannot be read are passed over. Nothing when there is none.
std::optional<BackupFacts> newestBackupBeforeStandard(const std::string& databasePath);

// The question put before a restore, in the window and on the terminal alike: the backup's
// time, its persons, and whether the standard is applied in it. The backup and the database
// are named as given (the window gives file names, the terminal paths).
std::string restoreQuestion(const BackupFacts& backup, const std::string& backupShown,
                            const std::string& databaseShown);

}  // namespace talvo::update
