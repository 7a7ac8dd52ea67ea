#include "BackupChoice.h"

#include "AlreadyApplied.h"
#include "Restore.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/FileSystemObject.h"

namespace talvo::update {

namespace {

// Whether the standard is applied in a backup: asked through a connection of its own, as the
// start-up asks it of the file. A backup is another file than the database, so the shared
// connection's locks are not touched.
bool appliedIn(const std::string& backupPath) {
    Connection backup;
    backup.ConnectionString = std::string("DRIVER=") + Connection::accessDriver + ";DBQ=" +
                              ConnectionString::quoted(FileSystemObject().drivePath(backupPath)) +
                              ";pwd=" + ConnectionString::quoted(ModMainpub::databasePassword);
    backup.Open();
    return standardAlreadyApplied(backup);
}

}  // namespace

BackupFacts readBackupFacts(const std::string& databasePath, const std::string& backupPath) {
    BackupFacts facts;
    facts.path = backupPath;
    facts.takenAt = backupTakenAt(databasePath, backupPath);
    facts.persons = checkBackup(backupPath, ModMainpub::databasePassword).persons;
    try {
        facts.standardApplied = appliedIn(backupPath);
    } catch (const RuntimeError& error) {
        throw RestoreError(error.number(), error.text());
    }
    return facts;
}

std::optional<BackupFacts> newestBackupBeforeStandard(const std::string& databasePath) {
    for (const auto& path : backupsNewestFirst(databasePath)) {
        try {
            BackupFacts facts = readBackupFacts(databasePath, path);
            if (!facts.standardApplied)
                return facts;
        } catch (const RuntimeError&) {
            // A damaged backup cannot be offered: the one before it may still be sound.
        }
    }
    return std::nullopt;
}

std::string restoreQuestion(const BackupFacts& backup, const std::string& backupShown,
                            const std::string& databaseShown) {
    std::string when = backup.takenAt.empty() ? "" : backup.takenAt + " 的";
    return "将用" + when + "备份 " + backupShown + "（" + std::to_string(backup.persons) + " 人，" +
           (backup.standardApplied ? "其中津贴标准已经更新过" : "其中津贴标准尚未更新") +
           "）恢复 " + databaseShown + "；恢复前先把当前内容另存为新的备份。";
}

}  // namespace talvo::update
