/*
 * Finds, checks and puts back the database's backups. Backups are found by their stamped names,
 * newest first. checkBackup opens one with the key and turns any failure that means damage into a
 * NotADatabase refusal. restoreFromBackup checks the backup and opens it as the source, then opens
 * the database. If the database opens and passes the check, restoreThroughTheLock keeps its
 * content as a new .bak- copy and replaces it through the engine. If it does not, restoreByRename
 * keeps its raw bytes and renames a verified copy of the backup over it.
 */
#include "Restore.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "Backup.h"
#include "FileWords.h"
#include "db/ClerkWords.h"
#include "platform/Connection.h"
#include "platform/ConnectionString.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/JournalGuard.h"
#include "platform/os/Files.h"
#include "platform/os/Medium.h"
#include "platform/os/StampedName.h"
#include "platform/os/VerifiedCopy.h"

namespace talvo::update {

namespace fs = std::filesystem;

namespace {

std::string fileName(const std::string& path) {
    return fs::path(path).filename().string();
}

// Compares device and inode, so another path or a link to the same file counts as the same; a path
// that cannot be stat'ed never matches.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::unique_ptr<Connection> openKeyed(const std::string& path, std::string_view key) {
    auto drive = FileSystemObject().drivePath(path);
    auto connection = std::make_unique<Connection>();
    connection->Open("DRIVER=" + std::string(Connection::accessDriver) +
                     ";DBQ=" + ConnectionString::quoted(drive) +
                     ";pwd=" + ConnectionString::quoted(std::string(key)));
    return connection;
}

// Why a keyed connection does not read as a sound payroll database; empty when it does.
// Memory or the medium failing the check says nothing of the file: raised as it is.
std::string unsoundBecause(const Connection& db) {
    try {
        // A finding that carries an engine code outside the damage codes is raised, not blamed on
        // the file; one with no code, or a damage code, becomes the reason.
        if (std::string finding = db.quickCheckFinding(); !finding.empty()) {
            if (int code = engineCodeInFinding(finding); code && !saysFileIsDamaged(code))
                throw engineError(code, "", "数据库引擎的检查结果：" + finding);
            return finding;
        }
        for (const char* table : {"dab", "gzbd", "jtwj", "jtbt"})
            if (!db.hasTable(table))
                return "缺少工资数据表";
    } catch (const RuntimeError& error) {
        // Errors with no engine code, or a damage code, become the reason text; any other is
        // rethrown unchanged.
        if (error.engineCode() && !saysFileIsDamaged(error.engineCode()))
            throw;
        return error.text();
    }
    return {};
}

// A file that does not open as a database: a damaged, empty or cut short file, or one that
// the key does not open.
bool doesNotOpen(const RuntimeError& error) {
    // Only these numbers send restoreFromBackup to restoreByRename; any other failure to open
    // stops the restore.
    int n = error.number();
    return n == RuntimeError::NotADatabase || n == RuntimeError::WrongPassword ||
           n == RuntimeError::DatabaseErrorBase + 11 || n == RuntimeError::DatabaseErrorBase + 26;
}

// Being a RestoreError, it passes through restoreThroughTheLock's RestoreError catch unchanged and
// does not get the "not finished" wording.
RestoreError keepFailed(const os::CopyError& error) {
    return RestoreError(error.number(), "无法先把当前数据库另存一份：" + copyFailureReason(error) +
                                            "（" + error.path() + "）。" + nothingChanged);
}

// keptWasDamaged, which only restoreByRename sets, chooses the wording for a byte-for-byte copy of
// a file that did not open or check.
std::string keptNotice(const RestoreResult& result) {
    return result.keptWasDamaged
               ? "当前的 zod.mdb 打不开或没有通过检查，已按原样（逐字节）另存为 " +
                     fileName(result.keptCurrentAs) + "。"
               : "恢复前的内容已另存为 " + fileName(result.keptCurrentAs) + "。";
}

// The file opens and passes the check: its content is kept and replaced under its own lock.
void restoreThroughTheLock(Connection& target, const Connection& source,
                           const std::string& databasePath, std::time_t now,
                           RestoreResult& result) {
    // The stem has the ".bak-" form that backupsNewestFirst lists, so the kept content is later
    // offered as a backup itself.
    const std::string stem = databasePath + ".bak-" + fileTimestamp(now);
    try {
        // The copy is read through target.readFileBytes inside the callback, so it comes through
        // the connection that is replacing the content, not from a second open of the file.
        target.replaceContentWith(source, [&] {
            try {
                result.keptCurrentAs = os::writeVerifiedCopy(
                    [&](const os::ByteSink& sink) { target.readFileBytes(sink); }, stem);
            } catch (const os::CopyError& error) {
                throw keepFailed(error);
            }
        });
    } catch (const RestoreError&) {
        throw;
    } catch (const RuntimeError& error) {
        // Only when a hot journal is left beside the file is nothingChanged replaced by
        // journalKeptNotice.
        std::string more = hotJournalBeside(databasePath)
                               ? std::string("恢复没有完成。") + journalKeptNotice
                               : std::string("恢复没有完成，") + nothingChanged;
        // keptCurrentAs is set only if the callback's copy finished before the failure.
        if (!result.keptCurrentAs.empty())
            more += "\n" + keptNotice(result);
        throw RestoreError(error.number(), error.text() + "\n" + more);
    }
}

// The file does not open: its bytes are kept as they are, and the backup takes its place by
// a rename, with any journal beside it set aside first (it would be played into the backup).
void restoreByRename(const std::string& databasePath, const std::string& backupPath,
                     std::time_t now, RestoreResult& result) {
    const std::string stamp = fileTimestamp(now);
    result.keptWasDamaged = true;
    try {
        // The file's bytes are read directly, not through the engine, so content the engine cannot
        // open or read is still kept.
        result.keptCurrentAs = os::writeVerifiedCopy(os::bytesOfFile(databasePath),
                                                     databasePath + ".damaged-" + stamp);
    } catch (const os::CopyError& error) {
        throw keepFailed(error);
    }
    const auto medium = os::Medium::current();
    std::string incoming;
    try {
        // The backup's bytes stand beside the file before anything beside it changes: a full or
        // pulled medium then leaves the folder as it was, but for the kept copy.
        incoming =
            os::writeVerifiedCopy(os::bytesOfFile(backupPath), databasePath + ".恢复中-" + stamp);
        // A journal under the database's name would be played into the renamed-in backup, so it is
        // moved aside under a name that replaces nothing.
        const std::string journal = databasePath + "-journal";
        std::error_code ec;
        if (fs::exists(journal, ec)) {
            std::string aside = journal + ".恢复前-" + stamp;
            if (medium->renameNoReplace(journal, aside) != 0)
                throw os::CopyError(errno, journal);
            result.notices.push_back("数据库旁的日志文件 zod.mdb-journal 已改名为 " +
                                     fileName(aside) + "，以免它被写进恢复后的数据库。");
        }
        // This is the one step that replaces the database; every earlier step wrote only new names
        // beside it.
        if (medium->renameReplacing(incoming, databasePath) != 0)
            throw os::CopyError(errno, databasePath);
        // From here incoming would name the database itself, so clearing it keeps the catch from
        // deleting the restored file.
        incoming.clear();
        if (int error = os::syncFolderOf(databasePath))
            throw os::CopyError(error, databasePath);
    } catch (const os::CopyError& error) {
        // Only the incoming copy is removed; the kept copy and any journal set aside stay, and the
        // notices gathered so far go into the error.
        std::error_code ignored;
        if (!incoming.empty())
            fs::remove(incoming, ignored);
        std::string notices;
        for (const std::string& notice : result.notices)
            notices += "\n" + notice;
        throw RestoreError(error.number(), "恢复没有完成：" + copyFailureReason(error) + "（" +
                                               error.path() + "）。" + keptNotice(result) +
                                               notices);
    }
}

}  // namespace

std::vector<std::string> backupsNewestFirst(const std::string& databasePath) {
    const fs::path database(databasePath);
    return os::stampedFilesNewestFirst(database.parent_path().string(),
                                       database.filename().string() + ".bak-");
}

std::string newestBackup(const std::string& databasePath) {
    auto backups = backupsNewestFirst(databasePath);
    return backups.empty() ? std::string() : backups.front();
}

// The checks run in order: a regular file, no hot journal beside it, then the keyed open and
// unsoundBecause. Persons are counted only in a backup that passed all of them.
BackupCheck checkBackup(const std::string& backupPath, std::string_view key) {
    auto refused = [&](const std::string& why) {
        return RestoreError(RuntimeError::NotADatabase,
                            "备份文件已损坏或不是工资数据库的备份，不能用来恢复：" +
                                fileName(backupPath) + "（" + why + "）。" + nothingChanged);
    };
    std::error_code ec;
    if (!fs::is_regular_file(backupPath, ec))
        throw RestoreError(RuntimeError::FileNotFound,
                           "找不到备份文件：" + backupPath + "。" + nothingChanged);
    if (hotJournalBeside(backupPath))
        throw refused("旁边有未完成的写入留下的日志文件");
    try {
        auto db = openKeyed(backupPath, key);
        if (std::string why = unsoundBecause(*db); !why.empty())
            throw refused(why);
        BackupCheck result;
        result.persons =
            std::stol(db->Execute("select count(*) as n from dab").Fields("n").toText());
        return result;
    } catch (const RestoreError&) {
        throw;
    } catch (const RuntimeError& error) {
        // A failure with an engine code outside the damage codes keeps its own number and text, so
        // newestSoundBackup does not skip it as a bad backup.
        if (error.engineCode() && !saysFileIsDamaged(error.engineCode()))
            throw RestoreError(error.number(), "检查备份文件 " + fileName(backupPath) +
                                                   " 时出错：" + error.text() + "\n" +
                                                   nothingChanged);
        throw refused(error.text());
    }
}

std::string backupTakenAt(const std::string& databasePath, const std::string& backupPath) {
    const std::string stem = fileName(databasePath) + ".bak-";
    const std::string name = fileName(backupPath);
    // Only a name that starts with the database's name plus ".bak-" and carries a stamp that
    // stampOf accepts gives a time.
    auto stamp = name.rfind(stem, 0) == 0 ? os::stampOf(std::string_view(name).substr(stem.size()))
                                          : std::nullopt;
    if (!stamp)
        return {};
    const std::string& t = stamp->time;  // "YYYYMMDD-HHMMSS"
    // Slices "YYYYMMDD-HHMMSS" at fixed offsets, skipping the dash at index 8, into "YYYY-MM-DD
    // HH:MM:SS".
    return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2) + " " + t.substr(9, 2) +
           ":" + t.substr(11, 2) + ":" + t.substr(13, 2);
}

ChosenBackup newestSoundBackup(const std::string& databasePath, std::string_view key) {
    ChosenBackup chosen;
    for (const auto& path : backupsNewestFirst(databasePath)) {
        try {
            chosen.persons = checkBackup(path, key).persons;
        } catch (const RestoreError& error) {
            // Only NotADatabase, the refusal of the file itself, moves on to an older backup; a
            // missing file or any other error ends the search.
            if (error.number() != RuntimeError::NotADatabase)
                throw;  // not the backup's fault: memory, the medium
            chosen.skipped.push_back("跳过备份 " + fileName(path) +
                                     "：它已损坏或打不开（可能是写到一半时中断了）。");
            continue;
        }
        // Reached only for a backup that passed; if none passes, path and time stay empty and
        // skipped names each one.
        chosen.path = path;
        chosen.time = backupTakenAt(databasePath, path);
        break;
    }
    return chosen;
}

RestoreResult restoreFromBackup(const std::string& databasePath, const std::string& backupPath,
                                std::string_view key, std::time_t now) {
    if (sameFile(databasePath, backupPath))
        throw RestoreError(RuntimeError::FileAlreadyExists,
                           "备份文件就是数据库本身，不能用来恢复。" + std::string(nothingChanged));
    // The result is not used; the call is made for the refusal it raises before the database is
    // opened.
    checkBackup(backupPath, key);
    std::unique_ptr<Connection> source;
    try {
        source = openKeyed(backupPath, key);
    } catch (const RuntimeError& error) {
        throw RestoreError(error.number(), error.text() + "\n" + nothingChanged);
    }

    RestoreResult result;
    std::unique_ptr<Connection> target;
    // At most two attempts. A first failure with no hot journal left is retried once. A second
    // failure, or a first one with the journal still there, goes to restoreByRename.
    for (int attempt = 1; !target; ++attempt) {
        try {
            target = openKeyed(databasePath, key);
        } catch (const RuntimeError& error) {
            // A journal still beside the file may have been played back in part: only without
            // one is the file known to be as it was.
            if (!doesNotOpen(error))
                throw RestoreError(error.number(), hotJournalBeside(databasePath)
                                                       ? error.text()
                                                       : error.text() + "\n" + nothingChanged);
            // A journal from another file is set aside and the file put back by the first
            // attempt, which says so: the second finds the file as it is.
            if (attempt == 1 && !hotJournalBeside(databasePath)) {
                result.notices.push_back(error.text());
                continue;
            }
            // Reaching attempt 2 means attempt 1 pushed its error text, so this removes exactly
            // that notice.
            if (attempt == 2)
                result.notices.pop_back();
            restoreByRename(databasePath, backupPath, now, result);
            result.notices.push_back(keptNotice(result));
            return result;
        }
    }
    if (target->journalRolledBackAtOpen())
        result.notices.push_back(journalRolledBackNotice);
    else if (target->journalIgnoredAtOpen())
        result.notices.push_back(journalIgnoredNotice);
    bool damaged = false;
    try {
        // A check that fails without judging the file stops the restore with nothing changed.
        damaged = !unsoundBecause(*target).empty();
    } catch (const RuntimeError& error) {
        throw RestoreError(error.number(), error.text() + "\n" + nothingChanged);
    }
    if (damaged) {
        // The engine cannot journal pages it cannot read: the damaged file goes by a rename.
        target.reset();
        // target was closed just before, so this process holds no connection on the file while it
        // is copied and renamed over.
        restoreByRename(databasePath, backupPath, now, result);
        result.notices.push_back(keptNotice(result));
        return result;
    }
    restoreThroughTheLock(*target, *source, databasePath, now, result);
    return result;
}

}  // namespace talvo::update
