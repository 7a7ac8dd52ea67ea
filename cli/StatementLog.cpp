#include "StatementLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace talvo::cli {

namespace fs = std::filesystem;

namespace {

struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    });
    return text;
}

// The names the run and the engine give files beside the database: "zod.mdb" and everything
// that begins with it (the journal, the backups), and the reports, final or provisional. Taken
// without regard to ASCII case, as a FAT stick takes them.
bool isPayrollName(const std::string& name, const std::string& databaseName) {
    std::string n = lowerAscii(name);
    return n.rfind(lowerAscii(databaseName), 0) == 0 || n.rfind("津贴更新明细", 0) == 0 ||
           n.rfind("津贴更新预览", 0) == 0;
}

// The payroll files that exist now: the database and every file of a payroll name beside it.
std::vector<FileId> payrollFiles(const fs::path& database) {
    std::vector<FileId> ids;
    struct stat st;
    if (::stat(database.c_str(), &st) == 0)
        ids.push_back(idOf(st));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(database.parent_path(), ec))
        if (isPayrollName(entry.path().filename().string(), database.filename().string()) &&
            ::stat(entry.path().c_str(), &st) == 0)
            ids.push_back(idOf(st));
    return ids;
}

[[noreturn]] void refuse(const std::string& path) {
    throw RefusedLogPath("语句日志不能写到工资数据库、它的日志、备份或更新明细上：" + path +
                         "。数据库未作任何改动。");
}

[[noreturn]] void cannotOpen(const std::string& path) {
    throw std::system_error(errno, std::generic_category(), "无法写入语句日志：" + path);
}

// An existing file: opened without creating and truncated only once the open descriptor is
// known not to be a payroll file (the name may have changed hands since it was looked at).
int openExisting(const std::string& path, const std::vector<FileId>& payroll) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        cannotOpen(path);
    struct stat st;
    if (::fstat(fd, &st) != 0 || std::count(payroll.begin(), payroll.end(), idOf(st))) {
        ::close(fd);
        refuse(path);
    }
    if (S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        cannotOpen(path);
    }
    return fd;
}

// A file yet to be made: refused where a payroll file could come to stand, else created, never
// through a link (O_EXCL).
int createNew(const std::string& path, const fs::path& database) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0)
        refuse(path);  // a link to nowhere: it could point where a journal will be
    fs::path p(path);
    fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    struct stat folderStat, databaseFolderStat;
    if (::stat(folder.c_str(), &folderStat) == 0 &&
        ::stat(database.parent_path().c_str(), &databaseFolderStat) == 0 &&
        idOf(folderStat) == idOf(databaseFolderStat) &&
        isPayrollName(p.filename().string(), database.filename().string()))
        refuse(path);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0)
        cannotOpen(path);
    return fd;
}

}  // namespace

LogFile openStatementLog(const std::string& path, const std::string& databasePath) {
    fs::path database(databasePath);
    std::vector<FileId> payroll = payrollFiles(database);
    struct stat st;
    int fd;
    if (::stat(path.c_str(), &st) == 0) {
        if (std::count(payroll.begin(), payroll.end(), idOf(st)))
            refuse(path);
        fd = openExisting(path, payroll);
    } else if (errno == ENOENT) {
        fd = createNew(path, database);
    } else {
        cannotOpen(path);
    }
    LogFile file(::fdopen(fd, "w"), std::fclose);
    if (!file) {
        int error = errno;
        ::close(fd);
        errno = error;
        cannotOpen(path);
    }
    return file;
}

}  // namespace talvo::cli
