/*
 * Maps a failed write's errno, or a failed verified copy, to a short reason in the clerk's words;
 * codes with no wording of their own fall back to strerror.
 */
#include "FileWords.h"

#include <cerrno>
#include <cstring>

namespace talvo::update {

std::string writeFailureReason(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "磁盘空间不足";
        case EROFS:
            return "介质是只读的";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EEXIST:
        case EISDIR:
            return "同名文件已存在";
        case EIO:
            return "读写U盘时出错";
        default:
            return std::strerror(error);
    }
}

std::string copyFailureReason(const os::CopyError& error) {
    // An error number of 0 means the copy was written but did not read back the same.
    return error.error() ? writeFailureReason(error.error()) : "副本读回核对不符";
}

}  // namespace talvo::update
