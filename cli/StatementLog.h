#pragma once

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace talvo::cli {

// A log path that names one of the payroll files.
class RefusedLogPath : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using LogFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens the file for --sql-log, before the database is opened. Refuses (RefusedLogPath) a path
// that is, or could become, one of the payroll files: the database, its journal or other
// engine files, a backup, a report. An existing file is compared by device and inode, so that a
// symbolic or hard link, or another spelling of the path, is found out; a file yet to be made is
// compared by its folder (device and inode) and the form of its name. A payroll file is never
// opened for writing, let alone truncated. Raises std::system_error when the file cannot be
// opened.
LogFile openStatementLog(const std::string& path, const std::string& databasePath);

}  // namespace talvo::cli
