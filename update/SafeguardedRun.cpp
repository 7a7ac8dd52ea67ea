#include "SafeguardedRun.h"

#include <filesystem>

#include "Backup.h"
#include "ChangeReport.h"
#include "Preflight.h"

namespace talvo::update {

SafeguardedRunResult runWithSafeguards(Connection& connection, RunView& view, bool dryRun,
                                       std::time_t now) {
    SafeguardedRunResult result;
    std::string folder = std::filesystem::path(connection.filePath()).parent_path().string();
    ChangeReport report(folder, dryRun, now);

    RunOptions options;
    options.dryRun = dryRun;
    options.observer = &report;
    options.beforeFirstWrite = [&] {
        checkBeforeFirstWrite(connection, dryRun);
        if (!dryRun)
            result.backupPath = makeCheckedBackup(connection, now);
        report.open(result.backupPath);
    };
    try {
        result.summary = runUpdate(connection, view, options);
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
