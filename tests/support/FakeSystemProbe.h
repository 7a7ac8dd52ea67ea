#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/SystemProbe.h"

namespace talvo::test {

// A system seen through a made-up mount table, /sys and /dev/disk. File systems answer statvfs
// unless marked without a medium; sizes come from the real folder when it exists.
class FakeSystemProbe : public SystemProbe {
  public:
    std::string mounts;                              // /proc/self/mounts text
    std::map<std::string, std::string> files;        // /sys/... → content
    std::map<std::string, std::string> links;        // path → resolved target
    std::set<std::string> notReady;                  // mount points whose statvfs fails
    std::map<std::string, uint64_t> fileSystemIds;   // mount point → f_fsid
    std::map<std::string, uint64_t> availableBytes;  // path → free space, in place of the real
    std::string executable = "/usr/bin/talvo";
    mutable int mountTableReads = 0;

    void addMount(const std::string& device, const std::string& mountPoint,
                  const std::string& type);
    // A USB stick: /dev/<disk>1 on a removable disk behind a USB port, with a FAT volume id
    // ("1A2B-3C4D") and a label.
    void addUsbStick(const std::string& mountPoint, const std::string& disk = "sdb",
                     const std::string& volumeId = "1A2B-3C4D",
                     const std::string& label = "PAYROLL");

    std::string readText(const std::string& path) const override;
    std::string resolveLink(const std::string& path) const override;
    std::vector<std::string> listDirectory(const std::string& path) const override;
    bool isDirectory(const std::string& path) const override;
    std::optional<FileSystemStats> statFs(const std::string& path) const override;
    std::string executablePath() const override { return executable; }
};

// Installs a probe for the life of the object, then puts the one before it back.
class ProbeInstallation {
  public:
    explicit ProbeInstallation(std::shared_ptr<const SystemProbe> probe)
        : previous_(SystemProbe::current()) {
        SystemProbe::install(std::move(probe));
    }
    ~ProbeInstallation() { SystemProbe::install(previous_); }

  private:
    std::shared_ptr<const SystemProbe> previous_;
};

}  // namespace talvo::test
