#include "ReportFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "update/safeguard/FileWords.h"
#include "platform/os/Files.h"

namespace talvo::update {

namespace {

// Syncs the folder that holds `path`, so that a name created or changed in it is on the medium.
// A file system that cannot sync a folder (EINVAL) keeps its names by its own means.
bool syncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
}

bool syncFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Renames without ever replacing a file. Where the file system cannot refuse atomically (it
// answers EINVAL to the flag), the name is checked just before.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::access(to.c_str(), F_OK) == 0)
        return EEXIST;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ReportFile::ReportFile(std::string stem, std::string extension)
    : stem_(std::move(stem)), extension_(std::move(extension)) {}

int ReportFile::create() {
    int fd = os::createNewFile(stem_ + incompleteSuffix, extension_, path_);
    if (fd >= 0 && !syncFolderOf(path_)) {
        int error = errno;
        ::close(fd);
        ::unlink(path_.c_str());
        errno = error;
        return -1;
    }
    return fd;
}

bool ReportFile::publish(const std::string& suffix) {
    if (published_ || path_.empty() || !syncFile(path_))
        return published_;
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string target =
            stem_ + suffix + (attempt == 1 ? "" : "-" + std::to_string(attempt)) + extension_;
        int error = renameNoReplace(path_, target);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            errno = error;
            return false;
        }
        path_ = target;
        published_ = syncFolderOf(path_);
        return published_;
    }
    errno = EEXIST;
    return false;
}

}  // namespace talvo::update
