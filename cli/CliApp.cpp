#include "CliApp.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "CliOptions.h"
#include "StatementLog.h"
#include "TerminalView.h"
#include "db/ModMainpub.h"
#include "fs/basFSO.h"
#include "platform/ConnectionString.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "update/AlreadyApplied.h"
#include "update/Backup.h"
#include "update/CancelSignals.h"
#include "update/Captions.h"
#include "update/FileWords.h"
#include "update/OutOfMemory.h"
#include "update/Restore.h"
#include "update/SafeguardedRun.h"

namespace talvo::cli {

namespace {

using captions::missingDatabaseNotice;

// The folder in drive form, as the window would see its own folder.
std::string driveFolder(const std::string& folder) {
    FileSystemObject fso;
    if (folder.empty())
        return fso.programFolder();
    std::string native = std::filesystem::absolute(folder).lexically_normal().string();
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return fso.drivePath(native);
}

// Asks on the terminal; true for a yes.
bool confirmed(const Terminal& t, const std::string& question) {
    std::FILE* ask = t.ask ? t.ask : t.out;
    std::fprintf(ask, "%s输入 y 后回车开始：", question.c_str());
    std::fflush(ask);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, t.in))
        return false;
    std::string a(answer);
    while (!a.empty() && (a.back() == '\n' || a.back() == '\r' || a.back() == ' '))
        a.pop_back();
    return a == "y" || a == "Y" || a == "yes" || a == "是";
}

void printSummary(const Terminal& t, const update::SafeguardedRunResult& r) {
    if (!r.backupPath.empty())
        std::fprintf(t.out, "备份：%s\n", r.backupPath.c_str());
    std::fprintf(t.out, "更新明细：%s\n", r.reportPath.c_str());
    std::fprintf(t.out, "%s\n", update::summaryLine(r.summary).c_str());
}

// Where the report is, and whether it is whole.
void printReport(const Terminal& t, const update::SafeguardedRunResult& r) {
    if (r.reportComplete)
        std::fprintf(t.err, "更新明细：%s\n", r.reportPath.c_str());
    else
        std::fprintf(t.err, "警告：更新明细未能写完整：%s\n", r.reportPath.c_str());
}

// The native path of the database the shared connection will open, found as it finds it.
std::string databasePath(const std::string& folder) {
    ConnectionString shared(ModMainpub::connectionStringFor(folder));
    return FileSystemObject().nativePath(shared.value("DBQ")).value_or("");
}

void reportError(const Terminal& t, const RuntimeError& error) {
    std::fprintf(t.err, "运行时错误 %d：%s\n", error.number(), error.text().c_str());
}

// The persons the run will update.
long personCount(Connection& connection) {
    Recordset rows = connection.Execute("select count(*) as 人数 from dab");
    return rows.RecordCount() > 0 ? std::stol(rows.Fields("人数").toText()) : 0;
}

// Puts a backup's content back into zod.mdb, after a question unless --yes.
int restore(const CliOptions& options, const Terminal& t) {
    std::string folder = driveFolder(options.folder);
    if (!basFSO::IsFilePresent(folder + "\\zod.mdb")) {
        std::fprintf(t.err, "%s\n", basFSO::missingDatabaseNoticeFor(missingDatabaseNotice));
        return exitNoDatabase;
    }
    const std::string database = databasePath(folder);
    std::string backup;
    if (!options.from.empty()) {
        backup = std::filesystem::absolute(options.from).lexically_normal().string();
    } else {
        update::ChosenBackup chosen =
            update::newestSoundBackup(database, ModMainpub::databasePassword);
        for (const auto& skipped : chosen.skipped)
            std::fprintf(t.err, "%s\n", skipped.c_str());
        backup = chosen.path;
        if (!backup.empty())
            std::fprintf(t.out, "最新的可用备份：%s（%s 备份）。\n", backup.c_str(),
                         chosen.time.c_str());
    }
    if (backup.empty()) {
        std::fprintf(t.err, "%s 旁边没有备份（zod.mdb.bak-…），无法恢复。数据库未作任何改动。\n",
                     database.c_str());
        return exitFailed;
    }
    try {
        long persons = update::checkBackup(backup, ModMainpub::databasePassword).persons;
        std::fprintf(t.out,
                     "将用备份 %s（%ld 人）恢复 %s；恢复前先把 %s 的当前内容另存为新的备份。\n",
                     backup.c_str(), persons, database.c_str(), database.c_str());
        if (!options.yes) {
            if (!t.interactive) {
                std::fprintf(t.err, "没有终端可供确认：请加 --yes 确认恢复。数据库未作改动。\n");
                return exitNotConfirmed;
            }
            if (!confirmed(t, "确认恢复吗？")) {
                std::fprintf(t.err, "未确认，数据库未作改动。\n");
                return exitNotConfirmed;
            }
        }
        auto result = update::restoreFromBackup(database, backup, ModMainpub::databasePassword,
                                                std::time(nullptr));
        for (const auto& notice : result.notices)
            std::fprintf(t.out, "%s\n", notice.c_str());
        std::fprintf(t.out, "已恢复：%s 的内容现在与备份 %s 相同。\n恢复前的内容另存为：%s\n",
                     database.c_str(), backup.c_str(), result.keptCurrentAs.c_str());
        return exitUpdated;
    } catch (const RuntimeError& error) {
        reportError(t, error);
        return exitFailed;
    }
}

}  // namespace

int runCli(const std::vector<std::string>& args, const Terminal& t) {
    CliOptions options;
    try {
        options = parseCliOptions(args);
    } catch (const UsageError& error) {
        std::fprintf(t.err, "talvo-cli：%s\n%s\n", error.what(), usageHint);
        return exitUsage;
    }
    switch (options.action) {
        case CliOptions::Action::Help:
            std::fprintf(t.out, "%s", usageText().c_str());
            return exitUpdated;
        case CliOptions::Action::Version:
            std::fprintf(t.out, "%s\n", versionText().c_str());
            return exitUpdated;
        case CliOptions::Action::Restore:
            return restore(options, t);
        case CliOptions::Action::Update:
            break;
    }
    std::string folder = driveFolder(options.folder);
    if (!basFSO::IsFilePresent(folder + "\\zod.mdb")) {
        std::fprintf(t.err, "%s\n", basFSO::missingDatabaseNoticeFor(missingDatabaseNotice));
        return exitNoDatabase;
    }

    LogFile log(nullptr, std::fclose);
    if (!options.sqlLog.empty()) {
        try {
            log = openStatementLog(options.sqlLog, databasePath(folder));
        } catch (const RefusedLogPath& refused) {
            std::fprintf(t.err, "%s\n", refused.what());
            return exitUsage;
        } catch (const std::system_error& error) {
            std::fprintf(t.err, "%s\n", error.what());
            return exitFailed;
        }
    }

    try {
        Connection& connection = ModMainpub::openSharedConnection(folder);
        if (log)
            connection.setStatementLog([file = log.get()](std::string_view text) {
                std::fwrite(text.data(), 1, text.size(), file);
                std::fputc('\n', file);
            });

        std::fprintf(t.out, "%s\n%s\n%s\n", captions::programTitle, captions::regionNotice,
                     captions::documentNotice);
        if (connection.journalRolledBackAtOpen())
            std::fprintf(t.out, "%s\n", journalRolledBackNotice);
        else if (connection.journalIgnoredAtOpen())
            std::fprintf(t.out, "%s\n", journalIgnoredNotice);
        bool applied = update::standardAlreadyApplied(connection);
        if (applied)
            std::fprintf(t.out, "%s\n", update::alreadyAppliedNotice);
        // A preview changes nothing: nothing to confirm.
        if (!options.yes && !options.dryRun) {
            if (!t.interactive) {
                std::fprintf(t.err,
                             "没有终端可供确认：请加 --yes 确认执行更新。数据库未作改动。\n");
                return exitNotConfirmed;
            }
            std::string question = "将更新 " + connection.filePath() + " 中 " +
                                   std::to_string(personCount(connection)) + " 位人员的津贴。" +
                                   (applied ? update::alreadyAppliedQuestion : "确认开始更新吗？");
            if (!confirmed(t, question)) {
                std::fprintf(t.err, "未确认，数据库未作改动。\n");
                return exitNotConfirmed;
            }
        }
        // From before the transaction begins until it has ended.
        update::CancelSignals signals;
        TerminalView view(
            t.out, t.live, [&signals] { return signals.requested(); }, t.columns);
        auto result =
            update::runWithSafeguards(connection, view, options.dryRun, std::time(nullptr));
        if (result.cancelled) {
            view.endLine();
            std::fprintf(t.err, "%s\n", update::cancelledStatus);
            printReport(t, result);
            return exitCancelled;
        }
        printSummary(t, result);
        if (!result.reportComplete) {
            printReport(t, result);
            return exitReportIncomplete;
        }
        return exitUpdated;
    } catch (const update::SafeguardError& error) {
        reportError(t, error);
        return exitNoSafeguard;
    } catch (const RuntimeError& error) {
        reportError(t, error);
        return exitFailed;
    } catch (const std::exception& error) {
        // Caught here, so that the run's transaction is rolled back on the way.
        if (update::saysMemoryRanOut(error))
            reportError(t, ModMainpub::connection
                               ? update::outOfMemoryError(*ModMainpub::connection, options.dryRun)
                               : memoryShortage(update::nothingChanged));
        else
            reportError(t, RuntimeError(RuntimeError::InternalError, error.what()));
        return exitFailed;
    }
}

}  // namespace talvo::cli
