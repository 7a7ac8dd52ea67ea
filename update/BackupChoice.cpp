/*
 * Finds the database's own backups in its folder and describes them for a restore. Names must be
 * the database file name followed by a timestamp suffix, and they are ordered newest first by
 * stamp and then by sequence. Each candidate is checked and opened on a connection of its own to
 * learn its person count and whether the standard is already applied in it. The newest readable
 * backup without the standard is the one offered, and restoreQuestion words the prompt.
 */
#include "BackupChoice.h"

#include <algorithm>
#include <filesystem>
#include <regex>

#include "AlreadyApplied.h"
#include "Restore.h"
#include "db/ModMainpub.h"
#include "platform/ConnectionString.h"
#include "platform/FileSystemObject.h"

namespace talvo::update {

namespace fs = std::filesystem;

namespace {

// "zod.mdb.bak-20261213-041230" or "zod.mdb.bak-20261213-041230-2": the stamp and the sequence
// within its second (the first has none).
const std::regex backupSuffix(R"(\.bak-((\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})(\d{2}))(?:-(\d+))?$)");

// `stamp` is the "YYYYMMDD-HHMMSS" text, so string order is time order; `sequence` is 1 for a name
// without "-N".
struct Named {
    std::string path, stamp;
    long sequence;
};

std::optional<Named> parse(const fs::path& path, const std::string& databaseName) {
    std::string name = path.filename().string();
    std::smatch m;
    // The suffix must start right after the database name. For
    // "zod.mdb.bak-old.bak-20261213-041230" the match starts at 15, not at 7, so the name is
    // rejected.
    if (name.rfind(databaseName + ".bak-", 0) != 0 || !std::regex_search(name, m, backupSuffix) ||
        static_cast<size_t>(m.position(0)) != databaseName.size())
        return std::nullopt;
    // An unnumbered name gets sequence 1, so "-2", "-3" rank after it within the same second.
    return Named{path.string(), m[1].str(), m[8].matched ? std::stol(m[8].str()) : 1};
}

// Gives "YYYY-MM-DD HH:MM:SS" from the name, or "" when the suffix does not match; the
// database-name prefix is not checked here.
std::string takenAt(const std::string& backupPath) {
    std::string name = fs::path(backupPath).filename().string();
    std::smatch m;
    if (!std::regex_search(name, m, backupSuffix))
        return {};
    return m[2].str() + "-" + m[3].str() + "-" + m[4].str() + " " + m[5].str() + ":" + m[6].str() +
           ":" + m[7].str();
}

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

// checkBackup's errors propagate as they are. Errors from opening the backup for the applied check
// become RestoreError with the same number and text.
BackupFacts readBackupFacts(const std::string& backupPath) {
    BackupFacts facts;
    facts.path = backupPath;
    facts.takenAt = takenAt(backupPath);
    facts.persons = checkBackup(backupPath, ModMainpub::databasePassword).persons;
    try {
        facts.standardApplied = appliedIn(backupPath);
    } catch (const RuntimeError& error) {
        throw RestoreError(error.number(), error.text());
    }
    return facts;
}

std::vector<std::string> backupsBeside(const std::string& databasePath) {
    const fs::path database(databasePath);
    std::vector<Named> found;
    std::error_code ec;
    // The error_code forms make an unreadable folder or entry give fewer results instead of
    // throwing; entries that are not regular files are skipped.
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec))
        if (entry.is_regular_file(ec))
            if (auto named = parse(entry.path(), database.filename().string()))
                found.push_back(*named);
    // Descending order, so the latest second comes first and, within it, "-3" comes before "-2"
    // before the unnumbered copy.
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.sequence > b.sequence;
    });
    std::vector<std::string> paths;
    for (const auto& named : found)
        paths.push_back(named.path);
    return paths;
}

std::optional<BackupFacts> newestBackupBeforeStandard(const std::string& databasePath) {
    for (const auto& path : backupsBeside(databasePath)) {
        try {
            BackupFacts facts = readBackupFacts(path);
            if (!facts.standardApplied)
                return facts;
        } catch (const RuntimeError&) {
            // A damaged backup cannot be offered: the one before it may still be sound.
        }
    }
    // Reached when there are no backups, or every one is damaged or already has the standard.
    return std::nullopt;
}

std::string restoreQuestion(const BackupFacts& backup, const std::string& backupShown,
                            const std::string& databaseShown) {
    // With no stamp readable from the name, the date phrase is left out of the question.
    std::string when = backup.takenAt.empty() ? "" : backup.takenAt + " 的";
    return "将用" + when + "备份 " + backupShown + "（" + std::to_string(backup.persons) + " 人，" +
           (backup.standardApplied ? "其中津贴标准已经更新过" : "其中津贴标准尚未更新") +
           "）恢复 " + databaseShown + "；恢复前先把当前内容另存为新的备份。";
}

}  // namespace talvo::update
