#include "CliApp.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "StatementLog.h"
#include "TerminalView.h"
#include "db/ModMainpub.h"
#include "fs/basFSO.h"
#include "platform/ConnectionString.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "update/Backup.h"
#include "update/CancelSignals.h"
#include "update/SafeguardedRun.h"

namespace talvo::cli {

namespace {

constexpr const char* caption = "澄岚市机关单位津贴更新专用";
constexpr const char* notices[] = {
    "    "
    "本程序只适用于澄岚市机关人员的津贴更新，其它地区其它单位请不要使用，以免造成工资额发生变化！",
    "    2010年7月执行的rize[2011]01z文,请核对是否是执行单位"};
constexpr const char* missingDatabaseNotice = "请把该津贴更新程序放在U盘工资目录下再运行！";

struct Options {
    bool yes = false;
    bool dryRun = false;
    std::string sqlLog;
    std::string folder;
};

bool parse(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--yes" || arg == "-y") {
            options.yes = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--sql-log" && i + 1 < args.size()) {
            options.sqlLog = args[++i];
        } else if (arg.rfind("--sql-log=", 0) == 0) {
            options.sqlLog = arg.substr(10);
        } else if (arg.rfind("-", 0) != 0 && options.folder.empty()) {
            options.folder = arg;
        } else {
            return false;
        }
    }
    return true;
}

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

bool confirmed(const Terminal& t) {
    std::fprintf(t.out, "确认开始更新吗？输入 y 后回车开始：");
    std::fflush(t.out);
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
    std::fprintf(t.out,
                 "处理人员 %ld 人，新增 2010.07 记录 %ld 条，更正后续记录 %ld "
                 "条，有无标准金额记录的人员 %ld 人\n",
                 r.summary.persons, r.summary.recordsAdded, r.summary.recordsCorrected,
                 r.summary.personsWithoutStandard);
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

}  // namespace

int runCli(const std::vector<std::string>& args, const Terminal& t) {
    Options options;
    if (!parse(args, options)) {
        std::fprintf(t.err, "用法：talvo-cli [--yes] [--dry-run] [--sql-log 文件] [工资目录]\n");
        return exitUsage;
    }
    std::string folder = driveFolder(options.folder);
    if (!basFSO::IsFilePresent(folder + "\\zod.mdb")) {
        std::fprintf(t.err, "%s\n", missingDatabaseNotice);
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

        std::fprintf(t.out, "%s\n%s\n%s\n", caption, notices[0], notices[1]);
        if (connection.journalRolledBackAtOpen())
            std::fprintf(t.out, "%s\n", journalRolledBackNotice);
        if (!options.yes) {
            if (!t.interactive) {
                std::fprintf(t.err,
                             "没有终端可供确认：请加 --yes 确认执行更新。数据库未作改动。\n");
                return exitNotConfirmed;
            }
            if (!confirmed(t)) {
                std::fprintf(t.err, "未确认，数据库未作改动。\n");
                return exitNotConfirmed;
            }
        }
        // From before the transaction begins until it has ended.
        update::CancelSignals signals;
        TerminalView view(t.out, t.interactive, [&signals] { return signals.requested(); });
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
        reportError(t, RuntimeError(RuntimeError::InternalError, error.what()));
        return exitFailed;
    }
}

}  // namespace talvo::cli
