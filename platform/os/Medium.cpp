#include "Medium.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace talvo::os {

int Medium::sync(int fd) const {
    return ::fsync(fd);
}

int Medium::renameNoReplace(const std::string& from, const std::string& to) const {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag (some FUSE and network file systems): a second link can
    // only be made under a free name, and the first then goes.
    if (::link(from.c_str(), to.c_str()) == 0)
        return ::unlink(from.c_str());
    if (errno != EPERM && errno != EOPNOTSUPP)
        return -1;
    // Nor links: a look, then a rename. Only this program names files after its own stamp in
    // the folder, so nothing else takes the name in between.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

int Medium::renameReplacing(const std::string& from, const std::string& to) const {
    return ::rename(from.c_str(), to.c_str());
}

namespace {

std::shared_ptr<const Medium>& installed() {
    static std::shared_ptr<const Medium> medium = std::make_shared<Medium>();
    return medium;
}

}  // namespace

std::shared_ptr<const Medium> Medium::current() {
    return installed();
}

void Medium::install(std::shared_ptr<const Medium> medium) {
    installed() = medium ? std::move(medium) : std::make_shared<Medium>();
}

}  // namespace talvo::os
