#include "CliApp.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "CliOptions.h"
#include "StatementLog.h"
#include "TerminalView.h"
#include "cli/Words.h"
#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "db/PayrollProfile.h"
#include "fs/basFSO.h"
#include "platform/ConnectionString.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "update/Captions.h"
#include "update/SafeguardedRun.h"
#include "update/safeguard/AlreadyApplied.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/BackupChoice.h"
#include "update/safeguard/CancelSignals.h"
#include "update/safeguard/FileWords.h"
#include "update/safeguard/OutOfMemory.h"
#include "update/safeguard/Restore.h"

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

// The folder as the file system names it, for the clerk to look in.
std::string nativeFolder(const std::string& folder) {
    FileSystemObject fso;
    if (folder.empty())
        return fso.nativePath(fso.programFolder()).value_or(fso.programFolder());
    return std::filesystem::absolute(folder).lexically_normal().string();
}

// Said when there is no zod.mdb to work on: where it should be, and where it was looked for.
int noDatabase(const Terminal& t, const std::string& folder) {
    std::fprintf(t.err, "%s\n", basFSO::missingDatabaseNoticeFor(missingDatabaseNotice));
    std::fprintf(t.err, words::lookedIn, nativeFolder(folder).c_str());
    return exitNoDatabase;
}

// Asks on the terminal; true for a yes. What was printed before stands before the question,
// also when the output goes to a pipe and the question to the terminal.
bool confirmed(const Terminal& t, const std::string& question) {
    std::fflush(t.out);
    std::FILE* ask = t.ask ? t.ask : t.out;
    std::fprintf(ask, words::typeYesToStart, question.c_str());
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
        std::fprintf(t.out, words::backupLine, r.backupPath.c_str());
    std::fprintf(t.out, words::reportLine, r.reportPath.c_str());
    std::fprintf(t.out, "%s\n", update::summaryLine(r.summary).c_str());
}

// Where the report is, and whether it is whole.
void printReport(const Terminal& t, const update::SafeguardedRunResult& r) {
    if (r.reportComplete)
        std::fprintf(t.err, words::reportLine, r.reportPath.c_str());
    else
        std::fprintf(t.err, words::reportIncompleteLine, update::reportLine(r).c_str());
}

// The native path of the database the shared connection will open, found as it finds it.
std::string databasePath(const std::string& folder) {
    ConnectionString shared(ModMainpub::connectionStringFor(folder));
    return FileSystemObject().nativePath(shared.value("DBQ")).value_or("");
}

void reportError(const Terminal& t, const RuntimeError& error) {
    std::fprintf(t.err, words::errorLine, error.number(), error.text().c_str());
}

// Every error that reaches talvo-cli's entry point ends here: what is printed, and the status.
int failureStatus(const Terminal& t, std::exception_ptr error, bool dryRun) {
    try {
        std::rethrow_exception(error);
    } catch (const update::SafeguardError& e) {
        reportError(t, e);
        return exitNoSafeguard;
    } catch (const RuntimeError& e) {
        reportError(t, e);
    } catch (const std::exception& e) {
        if (!update::saysMemoryRanOut(e))
            reportError(t, RuntimeError(RuntimeError::InternalError, e.what()));
        else if (ModMainpub::connection)
            reportError(t, update::outOfMemoryError(*ModMainpub::connection, dryRun));
        else
            std::fprintf(t.err, "%s\n", captions::outOfMemory);
    }
    return exitFailed;
}

// The persons the run will update.
long personCount(Connection& connection) {
    Recordset rows = connection.Execute("select count(*) as 人数 from dab");
    return rows.RecordCount() > 0 ? std::stol(rows.Fields("人数").toText()) : 0;
}

// Puts a backup's content back into zod.mdb, after a question unless --yes.
int restore(const CliOptions& options, const Terminal& t) {
    std::string folder = driveFolder(options.folder);
    if (!basFSO::IsFilePresent(folder + "\\zod.mdb"))
        return noDatabase(t, options.folder);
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
        std::fprintf(t.err, words::noBackup, database.c_str());
        return exitFailed;
    }
    update::BackupFacts facts = update::readBackupFacts(database, backup);
    std::fprintf(t.out, "%s\n", update::restoreQuestion(facts, backup, database).c_str());
    if (!options.yes) {
        if (!t.interactive) {
            std::fprintf(t.err, "%s", words::noTerminalForRestore);
            return exitNotConfirmed;
        }
        if (!confirmed(t, words::confirmRestore)) {
            std::fprintf(t.err, "%s", words::notConfirmed);
            return exitNotConfirmed;
        }
    }
    auto result = update::restoreFromBackup(database, backup, ModMainpub::databasePassword,
                                            std::time(nullptr));
    for (const auto& notice : result.notices)
        std::fprintf(t.out, "%s\n", notice.c_str());
    std::fprintf(t.out, words::restored, database.c_str(), backup.c_str(),
                 result.keptCurrentAs.c_str());
    return exitUpdated;
}

int update(const CliOptions& options, const Terminal& t) {
    std::string folder = driveFolder(options.folder);
    if (!basFSO::IsFilePresent(folder + "\\zod.mdb"))
        return noDatabase(t, options.folder);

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

    Connection& connection = ModMainpub::openSharedConnection(folder);
    // The log's file is closed on the way out of here; the shared connection lives on.
    struct LogDetached {
        Connection& connection;
        ~LogDetached() { connection.setStatementLog({}); }
    } detached{connection};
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
            std::fprintf(t.err, "%s", words::noTerminalForUpdate);
            return exitNotConfirmed;
        }
        char question[4096];
        std::snprintf(question, sizeof question, words::updateQuestion,
                      connection.filePath().c_str(), personCount(connection),
                      applied ? update::alreadyAppliedQuestion : words::confirmStart);
        if (!confirmed(t, question)) {
            std::fprintf(t.err, "%s", words::notConfirmed);
            return exitNotConfirmed;
        }
    }
    // From before the transaction begins until it has ended; each run watches from its own
    // start, so a signal before it does not cancel it.
    update::CancelSignals signals;
    TerminalView view(
        t.out, t.live, [&signals] { return signals.requested(); }, t.columns, t.progress);
    auto result = update::runWithSafeguards(connection, view, options.dryRun, std::time(nullptr));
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
}

}  // namespace

int runCli(const std::vector<std::string>& args, const Terminal& t) {
    usePayrollProfile();
    CliOptions options;
    try {
        options = parseCliOptions(args);
    } catch (const UsageError& error) {
        std::fprintf(t.err, "talvo-cli：%s\n%s\n", error.what(), usageHint);
        return exitUsage;
    }
    try {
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
        return update(options, t);
    } catch (...) {
        // Caught here, once the run's transaction has been rolled back on the way.
        return failureStatus(t, std::current_exception(), options.dryRun);
    }
}

}  // namespace talvo::cli
