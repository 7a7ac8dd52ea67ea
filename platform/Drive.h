#pragma once

#include <cstdint>
#include <string>

#include "SystemProbe.h"

namespace talvo {

// One mounted file system as the drive layer sees it.
struct Mount {
    std::string device;      // first field of the mount table, e.g. /dev/sdb1 or //srv/share
    std::string mountPoint;  // native directory
    std::string fsType;      // vfat, ext4, nfs4, ...
    char letter = 0;         // 0: the mount has no drive letter
};

// A lettered drive with the properties the drive record reads. The properties that need the
// medium raise "disk not ready" when the drive is not ready.
class Drive {
  public:
    enum Type { Unknown = 0, Removable = 1, Fixed = 2, Network = 3, CDRom = 4, RamDisk = 5 };

    Drive(Mount mount, std::shared_ptr<const SystemProbe> probe);

    std::string DriveLetter() const { return std::string(1, mount_.letter); }
    std::string ShareName() const;
    std::string Path() const { return DriveLetter() + ":"; }
    std::string RootFolder() const { return Path() + "\\"; }
    int32_t SerialNumber() const;
    std::string VolumeName() const;
    double TotalSize() const { return static_cast<double>(stats().totalBytes); }
    double AvailableSpace() const { return static_cast<double>(stats().availableBytes); }
    double FreeSpace() const { return static_cast<double>(stats().freeBytes); }
    int DriveType() const;
    std::string FileSystem() const;
    bool IsReady() const;

    const Mount& mount() const { return mount_; }

  private:
    FileSystemStats stats() const;
    std::string blockDeviceName() const;  // sdb1 of /dev/sdb1, empty for other sources
    std::string diskLinkName(const char* folder) const;  // entry of /dev/disk/by-*

    Mount mount_;
    std::shared_ptr<const SystemProbe> probe_;
};

}  // namespace talvo
