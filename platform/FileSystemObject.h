#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Drive.h"
#include "DriveMap.h"

namespace talvo {

// Drive, folder and file queries on drive-letter paths ("E:\工资\zod.mdb"), over the Linux
// mounts. Objects made without a probe share one reading of the mount table (DriveMap::current);
// sizes and readiness are asked of the system each time.
class FileSystemObject {
  public:
    FileSystemObject();
    explicit FileSystemObject(std::shared_ptr<const SystemProbe> probe);

    // "E", "e:", "E:\" and "E:\any\path" all name drive E.
    bool DriveExists(const std::string& driveSpec) const;
    // Raises "device unavailable" for a letter that names no drive.
    Drive GetDrive(const std::string& driveSpec) const;
    bool FileExists(const std::string& path) const;
    bool FolderExists(const std::string& path) const;
    // "E:\工资\zod.mdb" → "E:\工资"; "E:\zod.mdb" → "E:\"; a root has no parent: "".
    std::string GetParentFolderName(const std::string& path) const;

    // The folder of the running program in drive form, without a trailing backslash except at
    // the root of a drive.
    std::string programFolder() const;

    // Whether the system's mount table could be read: without it no drive but C: is known.
    bool mountTableRead() const;

    std::optional<std::string> nativePath(const std::string& drivePath) const;
    std::string drivePath(const std::string& nativePath) const;

  private:
    std::shared_ptr<const SystemProbe> probe_;
    std::shared_ptr<const DriveMap> map_;
};

}  // namespace talvo
