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
    ChangeReport report(ChangeReport::pathFor(folder, dryRun, now));

    RunOptions options;
    options.dryRun = dryRun;
    options.observer = &report;
    options.beforeFirstWrite = [&] {
        checkBeforeFirstWrite(connection, dryRun);
        if (!dryRun)
            result.backupPath = makeVerifiedBackup(connection, now);
        report.open();
        result.reportPath = report.path();
    };
    try {
        result.summary = runUpdate(connection, view, options);
    } catch (const SafeguardError&) {
        throw;
    } catch (const RuntimeError& error) {
        if (result.reportPath.empty())
            throw;
        RuntimeError withReport(error.number(),
                                error.text() + "\n更新明细（写到停止处）：" + result.reportPath);
        withReport.setTransactionLost(error.transactionLost());
        throw withReport;
    }
    result.reportComplete = report.good();
    return result;
}

}  // namespace talvo::update
