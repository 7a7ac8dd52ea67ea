#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Drive.h"
#include "SystemProbe.h"

namespace talvo {

// Drive letters over the mount table, the way Wine lays them out: C: is /, every other mounted
// file system on a directory takes the next free letter in the order of its mount point.
// Kernel pseudo file systems and mounts under /proc, /sys and /dev take none.
class DriveMap {
  public:
    explicit DriveMap(std::shared_ptr<const SystemProbe> probe);
    // The map of the installed probe's mount table, read once for as long as that probe stays
    // installed.
    static std::shared_ptr<const DriveMap> current();

    // Whether the system's mount table could be read at all: without it (a /proc hidden from
    // the program) only C: is known, and no stick can be told.
    bool mountTableRead() const { return mountTableRead_; }

    const Mount* mountOfLetter(char letter) const;
    // The deepest mount that holds a native path.
    const Mount* mountHolding(const std::string& nativePath) const;

  private:
    std::vector<Mount> mounts_;
    bool mountTableRead_ = false;
};

// "/media/usb/工资" → "E:\工资"; a mount root gives "E:\". A path on a mount without a letter
// stays native.
std::string toDrivePath(const DriveMap& map, const std::string& nativePath);

// "E:\工资\ZOD.mdb" → "/media/usb/工资/zod.mdb": components are matched case-insensitively
// where the exact name is absent, and doubled backslashes are accepted. Nothing when the path
// has no known drive letter. An absolute native path is returned as it is.
std::optional<std::string> toNativePath(const DriveMap& map, const std::string& drivePath);

}  // namespace talvo
