#include "NewFile.h"

#include <fcntl.h>

#include <cerrno>

namespace talvo::update {

int createNewFile(const std::string& stem, const std::string& extension, std::string& path) {
    for (int attempt = 1; attempt < 100; ++attempt) {
        path = (attempt == 1 ? stem : stem + "-" + std::to_string(attempt)) + extension;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace talvo::update
