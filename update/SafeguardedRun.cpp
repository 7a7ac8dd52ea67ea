#include "SafeguardedRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/FileDescriptor.h"
#include "report/ChangeReport.h"
#include "safeguard/Backup.h"
#include "safeguard/Preflight.h"
#include "safeguard/PreviewCopy.h"

namespace talvo::update {

namespace {

// Reads `size` bytes at `offset`, again after an interrupted or short read; false at the end
// of the file or on an error.
bool readAt(int fd, char* data, size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

enum class Comparison { Same, Different, NotCompared };

// Whether the database file holds the very bytes of its backup, read through the connection's
// own descriptor in a unit of its own that writes nothing. A backup or a file that cannot be
// read is not compared: nothing is said of a difference then.
Comparison compareWithBackup(Connection& connection, const std::string& backupPath) {
    try {
        AtomicUnit unit(connection);
        FileDescriptor backup(::open(backupPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (backup.get() < 0)
            return Comparison::NotCompared;
        struct stat backupStat {};
        if (::fstat(backup.get(), &backupStat) != 0)
            return Comparison::NotCompared;
        if (static_cast<std::uint64_t>(backupStat.st_size) != connection.fileSize())
            return Comparison::Different;
        bool same = true, read = true;
        off_t offset = 0;
        std::vector<char> chunk;
        connection.readFileBytes([&](const char* data, size_t size) {
            if (!same || !read)
                return;
            chunk.resize(size);
            read = readAt(backup.get(), chunk.data(), size, offset);
            same = read && std::memcmp(chunk.data(), data, size) == 0;
            offset += static_cast<off_t>(size);
        });
        if (!read)
            return Comparison::NotCompared;
        return same ? Comparison::Same : Comparison::Different;
    } catch (const RuntimeError&) {
        return Comparison::NotCompared;
    }
}

// A run that saved nothing leaves no backup beside the file: the file is that backup, byte for
// byte. Returns what the report says of it.
std::string settleBackup(Connection& connection, const std::string& backupPath, bool nothingSaved,
                         bool& kept) {
    std::string name = std::filesystem::path(backupPath).filename().string();
    kept = true;
    if (!nothingSaved)
        return name;
    switch (compareWithBackup(connection, backupPath)) {
        case Comparison::NotCompared:
            return name + "（本次未保存任何改动，但未能与备份比对，备份保留）";
        case Comparison::Different:
            return name + "（本次未保存任何改动，但数据库文件与备份不同，备份保留）";
        case Comparison::Same:
            break;
    }
    std::error_code ignored;
    kept = !std::filesystem::remove(backupPath, ignored);
    if (kept)
        return name + "（本次未保存任何改动，备份未能删除）";
    return name + "（本次未保存任何改动，数据库文件与备份逐字节相同，备份已删除）";
}

RuntimeError withReportLine(const RuntimeError& error, const SafeguardedRunResult& result) {
    std::string line =
        result.reportComplete ? "更新明细（写到停止处）：" + result.reportPath : reportLine(result);
    RuntimeError reported(error.number(), error.text() + "\n" + line);
    reported.setTransactionLost(error.transactionLost());
    return reported;
}

}  // namespace

std::string reportLine(const SafeguardedRunResult& result) {
    if (result.reportComplete)
        return "更新明细：" + result.reportPath;
    return "更新明细未能写完整（" + result.reportFailure + "）：" + result.reportPath;
}

SafeguardedRunResult runWithSafeguards(Connection& file, RunView& view, bool dryRun,
                                       std::time_t now) {
    SafeguardedRunResult result;
    view.showStatus();
    view.setStatus(standardStatus);

    // Hold the file: its transaction keeps other writers out until the update has ended (its
    // commit or rollback). A real run's writes go into it; a preview writes nothing into it.
    // Settling the backup and reading the report back each take the file again for their reads.
    std::optional<AtomicUnit> held(std::in_place, file);
    removeStalePreviewCopies(file.filePath());

    // Check, and put the safeguard in place: a backup of a real run (synced and read back from
    // the medium before the engine checks the file), a scratch copy for a preview to run on.
    checkRoomForRun(file, dryRun);
    std::optional<PreviewCopy> copy;
    if (dryRun) {
        checkFileIsSound(file);
        copy.emplace(file, now);
        file.releaseCachedPages();  // the file's cache would stand beside the copy's
    } else {
        file.growPageCache(runPageCacheBytes(file.fileSize()));
        BackupInProgress backup(file, now);
        checkFileIsSound(file);
        result.backupPath = backup.accepted();
    }

    ChangeReport report(std::filesystem::path(file.filePath()).parent_path().string(), dryRun, now);
    try {
        report.create();
    } catch (const SafeguardError&) {
        held.reset();
        if (!dryRun)
            settleBackup(file, result.backupPath, true, result.backupKept);
        throw;
    }

    // Update. A preview runs in a transaction of its own on the copy, left open until the
    // report has read what it wrote.
    Connection& database = copy ? copy->connection() : file;
    std::optional<AtomicUnit> onCopy;
    if (copy)
        onCopy.emplace(database);
    std::optional<RuntimeError> failure;
    try {
        RunOptions options;
        options.dryRun = dryRun;
        options.observer = &report;
        result.summary = runUpdate(database, copy ? onCopy : held, view, options);
    } catch (const RunCancelled&) {
        result.cancelled = true;
    } catch (const RuntimeError& error) {
        failure = error;
    }

    // The outcome is known and the database holds it: keep the backup only if it guards
    // something, write the report from what the database holds, and give it its final name.
    bool nothingSaved = report.outcome() && report.outcome()->kept == RunOutcome::Kept::Nothing;
    std::string backup;
    if (!dryRun)
        backup = settleBackup(file, result.backupPath, nothingSaved, result.backupKept);
    report.write(database, backup);
    onCopy.reset();
    copy.reset();
    held.reset();
    result.reportPath = report.path();
    result.reportComplete = report.complete();
    result.reportFailure = report.failure();
    if (failure)
        throw withReportLine(*failure, result);
    if (!result.cancelled)
        showRunEnd(view, dryRun);
    return result;
}

}  // namespace talvo::update
