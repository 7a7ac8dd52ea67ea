/*
 * Fakes the system probe with in-memory maps. addMount appends lines to the mount table text, and
 * addUsbStick adds the mount, /sys files and /dev/disk links of a USB partition. The overridden
 * reads answer from these maps, and each read of the mount table is counted.
 */
#include "FakeSystemProbe.h"

namespace talvo::test {

// Spaces become "\040", as in the kernel's mount table, so a device or mount point with blanks
// stays one field; every other character is copied as it is.
static std::string escaped(const std::string& field) {
    std::string out;
    for (char c : field)
        out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
}

void FakeSystemProbe::addMount(const std::string& device, const std::string& mountPoint,
                               const std::string& type) {
    mounts += escaped(device) + " " + escaped(mountPoint) + " " + type + " rw,relatime 0 0\n";
}

void FakeSystemProbe::addUsbStick(const std::string& mountPoint, const std::string& disk,
                                  const std::string& volumeId, const std::string& label) {
    // The partition is the disk name plus "1", so "sdb" gives /dev/sdb1. Its /sys path runs under
    // a usb1 node, and both the partition and the removable files read "1\n".
    std::string part = disk + "1";
    std::string sys =
        "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/" +
        disk;
    addMount("/dev/" + part, mountPoint, "vfat");
    links["/sys/class/block/" + part] = sys + "/" + part;
    files[sys + "/" + part + "/partition"] = "1\n";
    files[sys + "/removable"] = "1\n";
    links["/dev/disk/by-uuid/" + volumeId] = "/dev/" + part;
    // A label link is made only for a non-empty label.
    if (!label.empty())
        links["/dev/disk/by-label/" + label] = "/dev/" + part;
}

std::string FakeSystemProbe::readText(const std::string& path) const {
    if (path == "/proc/self/mounts") {
        // The counter is mutable so this const read can count itself; tests check it to see how
        // often the mount table was read.
        ++mountTableReads;
        return mounts;
    }
    auto it = files.find(path);
    // An unknown path reads as empty text; resolveLink answers an unknown link the same way.
    return it == files.end() ? std::string() : it->second;
}

std::string FakeSystemProbe::resolveLink(const std::string& path) const {
    auto it = links.find(path);
    return it == links.end() ? std::string() : it->second;
}

// Names come from the link keys only, never from files: a key must start with path plus "/" and
// hold no further slash. Example: "/sys/class/block" lists "sdb1" from "/sys/class/block/sdb1".
std::vector<std::string> FakeSystemProbe::listDirectory(const std::string& path) const {
    std::vector<std::string> names;
    std::string prefix = path + "/";
    for (const auto& [link, target] : links)
        if (link.rfind(prefix, 0) == 0 && link.find('/', prefix.size()) == std::string::npos)
            names.push_back(link.substr(prefix.size()));
    return names;
}

bool FakeSystemProbe::isDirectory(const std::string&) const {
    return true;
}

// A mount point in notReady gives no stats, like a drive without a medium. Otherwise the real
// statfs of the path is used, with fixed sizes when it fails. The id comes from fileSystemIds or a
// fixed fallback, and availableBytes replaces the free space.
std::optional<FileSystemStats> FakeSystemProbe::statFs(const std::string& path) const {
    if (notReady.count(path))
        return std::nullopt;
    auto stats = SystemProbe::statFs(path);
    if (!stats)
        stats = FileSystemStats{8'000'000'000, 6'000'000'000, 6'500'000'000, 0};
    auto id = fileSystemIds.find(path);
    stats->id = id == fileSystemIds.end() ? 0x0BADF00D : id->second;
    if (auto available = availableBytes.find(path); available != availableBytes.end())
        stats->availableBytes = available->second;
    return stats;
}

}  // namespace talvo::test
