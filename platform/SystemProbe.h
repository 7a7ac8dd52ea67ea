#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

struct FileSystemStats {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;  // to an unprivileged user
    uint64_t freeBytes = 0;
    uint64_t id = 0;  // statvfs f_fsid
};

// Everything the drive layer learns from the operating system beyond plain files: the mount
// table, /sys, /dev/disk, statvfs and the running executable. Tests install a fake to present
// USB sticks, network shares and drives without a medium.
class SystemProbe {
  public:
    virtual ~SystemProbe() = default;

    // The text of a system file such as /proc/self/mounts or /sys/block/sdb/removable; empty
    // when it cannot be read.
    virtual std::string readText(const std::string& path) const;
    // The target of a link, fully resolved; empty when there is none.
    virtual std::string resolveLink(const std::string& path) const;
    virtual std::vector<std::string> listDirectory(const std::string& path) const;
    virtual bool isDirectory(const std::string& path) const;
    // Nothing when the file system does not answer (no medium, a dead share).
    virtual std::optional<FileSystemStats> statFs(const std::string& path) const;
    // The running program's file: the one /proc/self/exe names, or the one the environment
    // variable programFileVariable names when a launcher started the program on its behalf
    // (its folder resolved; the file itself need not exist).
    virtual std::string executablePath() const;
    static constexpr const char* programFileVariable = "TALVO_PROGRAM_FILE";

    // The probe that every FileSystemObject uses from now on.
    static std::shared_ptr<const SystemProbe> current();
    static void install(std::shared_ptr<const SystemProbe> probe);
};

}  // namespace talvo
