#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace talvo::cli {

// Exit statuses of talvo-cli.
inline constexpr int exitUpdated = 0;
inline constexpr int exitNoDatabase = 1;
inline constexpr int exitFailed = 2;
inline constexpr int exitNotConfirmed = 3;
inline constexpr int exitNoSafeguard = 4;  // the backup or the report could not be made
// The database was updated, but the report could not be completed: it keeps a name that says so.
inline constexpr int exitReportIncomplete = 5;
inline constexpr int exitCancelled = 130;  // a signal stopped the run: all of it rolled back
inline constexpr int exitUsage = 64;

struct Terminal {
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Where a question is asked: the terminal itself, so that it is seen when the output goes
    // to a pipe or a file. Null: `out`.
    std::FILE* ask = nullptr;
    bool interactive = false;  // the input is a terminal: a person can be asked
    bool live = false;         // a terminal shows the progress: its line is redrawn in place
    // Where the live progress line is drawn: standard error when that is a terminal, so that it
    // is seen when the output goes to a pipe. Null: `out`.
    std::FILE* progress = nullptr;
    int columns = 0;  // the terminal's width; 0: asked of the output's terminal
};

// talvo-cli [--yes] [--dry-run] [--sql-log FILE] [FOLDER]: the start-up check and the update run
// on the payroll database FOLDER\zod.mdb (FOLDER defaults to the program's own folder), with a
// verified backup and a change report beside it; --dry-run writes a preview report and leaves
// the database as it was. talvo-cli --restore [--from BACKUP] [--yes] [FOLDER] puts a backup's
// content back into zod.mdb. --help and --version as usual; see usageText().
int runCli(const std::vector<std::string>& args, const Terminal& terminal);

}  // namespace talvo::cli
