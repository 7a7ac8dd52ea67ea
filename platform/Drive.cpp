/*
 * Answers the drive record's questions about one lettered mount through the SystemProbe, so that
 * every file, link and file-system query can be substituted. The medium's figures come from statFs
 * on the mount point, and each property that needs the medium calls stats first so that an unready
 * drive raises "disk not ready". The drive type, serial number and label come from the block
 * device behind the mount. Its name is found by resolving the device link, then looked up under
 * /sys/class/block and /dev/disk/by-*.
 */
#include "Drive.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "AsciiText.h"
#include "RuntimeError.h"

namespace talvo {

namespace {

// File-system types from the mount table, sorted into the kinds DriveType reports; a type in none
// of these sets is classed by its block device or left Unknown.
const std::set<std::string> ramFileSystems = {"tmpfs", "ramfs"};
const std::set<std::string> networkFileSystems = {
    "nfs",         "nfs4",  "cifs",        "smb3",           "smbfs",     "fuse.sshfs",
    "sshfs",       "ncpfs", "afs",         "ceph",           "glusterfs", "9p",
    "fuse.rclone", "davfs", "fuse.davfs2", "fuse.glusterfs", "fuse.s3fs"};
const std::set<std::string> opticalFileSystems = {"iso9660", "udf"};
const std::set<std::string> localDiskFileSystems = {
    "ext2", "ext3",     "ext4",    "xfs",      "btrfs",  "zfs",     "f2fs",
    "jfs",  "reiserfs", "overlay", "squashfs", "vfat",   "msdos",   "exfat",
    "ntfs", "ntfs3",    "fuseblk", "hfsplus",  "nilfs2", "bcachefs"};

// Strips the newline and trailing spaces that sysfs files end with, so "1\n" compares equal to
// "1".
std::string trimLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// /dev/disk/by-label escapes blanks and other bytes as \xHH.
std::string unescapeLabel(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char byte = 0;
        // An escape needs the backslash, the "x" and two hex digits all present, and from_chars
        // must consume both digits; otherwise the backslash is copied literally. Example:
        // "My\x20Stick" becomes "My Stick".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::from_chars(name.data() + i + 2, name.data() + i + 4, byte, 16).ptr ==
                name.data() + i + 4) {
            out += static_cast<char>(byte);
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

}  // namespace

Drive::Drive(Mount mount, std::shared_ptr<const SystemProbe> probe)
    : mount_(std::move(mount)), probe_(std::move(probe)) {}

bool Drive::IsReady() const {
    return probe_->statFs(mount_.mountPoint).has_value();
}

FileSystemStats Drive::stats() const {
    auto stats = probe_->statFs(mount_.mountPoint);
    if (!stats)
        throw RuntimeError(RuntimeError::DiskNotReady, "磁盘未准备好");
    return *stats;
}

std::string Drive::blockDeviceName() const {
    const std::string prefix = "/dev/";
    // Sources outside /dev, such as //srv/share or tmpfs, have no block device.
    if (mount_.device.rfind(prefix, 0) != 0)
        return {};
    std::string resolved = probe_->resolveLink(mount_.device);  // /dev/disk/by-… or /dev/mapper
    std::string path = resolved.empty() ? mount_.device : resolved;
    // Example: a link resolving to /dev/sdb1 gives "sdb1"; when the probe resolves nothing, the
    // device path itself is used.
    return path.substr(path.rfind('/') + 1);
}

int Drive::DriveType() const {
    const std::string& type = mount_.fsType;
    // RAM and network types are decided by type alone, before any block device is looked at.
    if (ramFileSystems.count(type))
        return RamDisk;
    if (networkFileSystems.count(type))
        return Network;

    std::string name = blockDeviceName();
    if (!name.empty()) {
        // /sys/class/block/sdb1 resolves into …/usb…/block/sdb/sdb1; the disk holds the flag.
        std::string sysPath = probe_->resolveLink("/sys/class/block/" + name);
        if (!sysPath.empty()) {
            std::string disk = sysPath;
            // A non-empty partition file marks sysPath as a partition; its parent directory is the
            // whole disk, which carries the removable and device/type files.
            if (!probe_->readText(sysPath + "/partition").empty())
                disk = sysPath.substr(0, sysPath.rfind('/'));
            bool optical = name.rfind("sr", 0) == 0 ||
                           trimLine(probe_->readText(disk + "/device/type")) == "5";
            // Optical hardware counts as CDRom only with an iso9660 or udf file system; any other
            // file system on it falls through to the removable test.
            if (optical && opticalFileSystems.count(type))
                return CDRom;
            // A removable flag of 1, or a sysfs path running through a USB controller, makes the
            // drive Removable, so a USB disk that reports itself as not removable still counts.
            if (trimLine(probe_->readText(disk + "/removable")) == "1" ||
                sysPath.find("/usb") != std::string::npos)
                return Removable;
            return Fixed;
        }
    }
    // Without sysfs information, the type name alone decides.
    if (type == "iso9660")
        return CDRom;
    if (localDiskFileSystems.count(type))
        return Fixed;
    return Unknown;
}

std::string Drive::FileSystem() const {
    // Called only to raise "disk not ready"; the name itself comes from the mount table.
    stats();
    const std::string& type = mount_.fsType;
    if (type == "vfat" || type == "msdos")
        return "FAT32";
    if (type == "exfat")
        return "exFAT";
    if (type == "ntfs" || type == "ntfs3" || type == "fuseblk")
        return "NTFS";
    if (type == "iso9660")
        return "CDFS";
    if (type == "udf")
        return "UDF";
    // Other types are upper-cased as they stand, so ext4 gives "EXT4".
    return asciiUpper(type);
}

std::string Drive::ShareName() const {
    if (DriveType() != Network)
        return {};
    // //server/share and server:/export both read as \\server\share.
    std::string source = mount_.device;
    if (source.rfind("//", 0) == 0) {
        source = source.substr(2);
    } else if (auto colon = source.find(':'); colon != std::string::npos) {
        // The colon is dropped, so server:/export becomes server/export before the slashes turn
        // into backslashes.
        source = source.substr(0, colon) + source.substr(colon + 1);
    }
    std::replace(source.begin(), source.end(), '/', '\\');
    return "\\\\" + source;
}

std::string Drive::diskLinkName(const char* folder) const {
    std::string name = blockDeviceName();
    if (name.empty())
        return {};
    std::string dir = std::string("/dev/disk/") + folder;
    // Returns the first entry, in listing order, whose link resolves to a node with the same last
    // component. The entry's own name (the UUID or the escaped label) is returned, or empty text
    // when none matches.
    for (const auto& entry : probe_->listDirectory(dir)) {
        std::string target = probe_->resolveLink(dir + "/" + entry);
        if (!target.empty() && target.substr(target.rfind('/') + 1) == name)
            return entry;
    }
    return {};
}

int32_t Drive::SerialNumber() const {
    // Raises "disk not ready" first; st.id serves when the UUID cannot be used.
    FileSystemStats st = stats();
    std::string uuid = diskLinkName("by-uuid");
    uuid.erase(std::remove(uuid.begin(), uuid.end(), '-'), uuid.end());
    // FAT and exFAT volume ids are eight hex digits; NTFS serials are sixteen, of which
    // Windows shows the low eight.
    bool hex =
        !uuid.empty() && uuid.size() <= 16 &&
        std::all_of(uuid.begin(), uuid.end(), [](unsigned char c) { return std::isxdigit(c); });
    // Example: a FAT "1A2B-3C4D" gives 0x1A2B3C4D, and a sixteen-digit NTFS serial keeps its last
    // eight digits. An ext4 UUID of 32 digits is too long, so the file-system id is used instead,
    // cut to 32 bits.
    uint32_t serial = hex ? static_cast<uint32_t>(std::stoull(
                                uuid.substr(uuid.size() > 8 ? uuid.size() - 8 : 0), nullptr, 16))
                          : static_cast<uint32_t>(st.id);
    // The value is read as signed, so 0x89ABCDEF comes out negative.
    return static_cast<int32_t>(serial);
}

std::string Drive::VolumeName() const {
    stats();
    // The label is empty when no by-label link points at the device.
    std::string label = diskLinkName("by-label");
    return unescapeLabel(label);
}

}  // namespace talvo
