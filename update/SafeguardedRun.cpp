#include "SafeguardedRun.h"

#include <filesystem>
#include <optional>

#include "Backup.h"
#include "ChangeReport.h"
#include "Preflight.h"
#include "PreviewCopy.h"

namespace talvo::update {

SafeguardedRunResult runWithSafeguards(Connection& connection, RunView& view, bool dryRun,
                                       std::time_t now) {
    SafeguardedRunResult result;
    std::string folder = std::filesystem::path(connection.filePath()).parent_path().string();
    ChangeReport report(folder, dryRun, now);

    // A preview runs on a copy of the file, taken inside a transaction on the file that holds
    // its lock until the preview has ended and writes nothing into it.
    std::optional<AtomicUnit> fileHeld;
    std::optional<PreviewCopy> copy;
    if (dryRun) {
        fileHeld.emplace(connection);
        removeStalePreviewCopies(connection.filePath());
        checkBeforeFirstWrite(connection, dryRun);
        copy.emplace(connection, now);
        connection.releaseCachedPages();  // the file's cache would stand beside the copy's
    }

    RunOptions options;
    options.dryRun = dryRun;
    options.observer = &report;
    options.beforeFirstWrite = [&] {
        if (!dryRun) {
            removeStalePreviewCopies(connection.filePath());
            checkRoomForRun(connection, dryRun);
            connection.growPageCache(runPageCacheBytes(connection.fileSize()));
            // The copy is synced and read back from the medium while the file is checked.
            BackupInProgress backup(connection, now);
            checkFileIsSound(connection);
            result.backupPath = backup.accepted();
        }
        report.open(result.backupPath);
    };
    try {
        result.summary = runUpdate(copy ? copy->connection() : connection, view, options);
    } catch (const SafeguardError&) {
        throw;
    } catch (const RunCancelled&) {
        result.cancelled = true;
    } catch (const RuntimeError& error) {
        if (report.path().empty())  // stopped before the report was begun
            throw;
        RuntimeError withReport(error.number(), error.text() + "\n" +
                                                    (report.complete() ? "更新明细（写到停止处）："
                                                                       : "更新明细（未写完整）：") +
                                                    report.path());
        withReport.setTransactionLost(error.transactionLost());
        throw withReport;
    }
    result.reportPath = report.path();
    result.reportComplete = report.complete();
    return result;
}

}  // namespace talvo::update
