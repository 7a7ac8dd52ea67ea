/*
 * Builds drive letters from the probe's mount table and converts paths between native form and
 * drive form with them. The constructor reads and sorts the mounts once and fixes each mount's
 * letter. current keeps one such map per installed probe, so repeated calls agree. toDrivePath
 * finds the deepest mount that holds a native path and rewrites the rest with backslashes.
 * toNativePath goes the other way, resolving each component against the disk so that a name
 * differing only in case still finds its file.
 */
#include "DriveMap.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include "MountTable.h"

namespace talvo {

namespace fs = std::filesystem;

namespace {

const std::set<std::string> pseudoFileSystems = {
    "proc",       "sysfs",      "devtmpfs",  "devpts",          "cgroup",      "cgroup2",
    "securityfs", "debugfs",    "tracefs",   "pstore",          "bpf",         "mqueue",
    "hugetlbfs",  "configfs",   "fusectl",   "autofs",          "binfmt_misc", "efivarfs",
    "nsfs",       "rpc_pipefs", "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};

// "/" holds every absolute path; any other folder holds itself and the paths that continue it with
// "/", so "/media/usb2" is not under "/media/usb".
bool isUnder(const std::string& path, const std::string& folder) {
    if (folder == "/")
        return path.rfind('/', 0) == 0;
    return path == folder || (path.rfind(folder, 0) == 0 && path[folder.size()] == '/');
}

bool takesLetter(const Mount& m, const SystemProbe& probe) {
    if (m.mountPoint == "/")
        return false;  // C: is given by hand
    if (pseudoFileSystems.count(m.fsType))
        return false;
    for (const char* hidden : {"/proc", "/sys", "/dev"})
        if (isUnder(m.mountPoint, hidden))
            return false;
    // A mount on something that is not a directory, such as a bind-mounted file, takes no letter.
    return probe.isDirectory(m.mountPoint);
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The entry of a folder that names `component`: the exact name if it exists, else the first
// name that differs only in ASCII case.
std::string matchComponent(const fs::path& folder, const std::string& component) {
    std::error_code ec;
    // The exact name wins even when other case variants exist. Errors are absorbed through ec, so
    // an unreadable folder yields no candidates.
    if (fs::exists(folder / component, ec))
        return component;
    std::vector<std::string> candidates;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename();
        if (lower(name) == lower(component))
            candidates.push_back(name);
    }
    // An unmatched component is kept as given, so a path to a file not yet created still converts.
    if (candidates.empty())
        return component;
    // Among several case variants, the byte-wise smallest is chosen, so the result does not depend
    // on directory order.
    return *std::min_element(candidates.begin(), candidates.end());
}

}  // namespace

DriveMap::DriveMap(std::shared_ptr<const SystemProbe> probe)
    : mounts_(parseMountTable(probe->readText("/proc/self/mounts"))),
      mountTableRead_(!mounts_.empty()) {
    if (std::none_of(mounts_.begin(), mounts_.end(),
                     [](const Mount& m) { return m.mountPoint == "/"; }))
        mounts_.push_back(Mount{"/", "/", "rootfs", 0});

    // Letters follow the byte order of the mount points: if /media/a and /mnt/b both qualify,
    // /media/a gets D: and /mnt/b gets E:.
    std::sort(mounts_.begin(), mounts_.end(),
              [](const Mount& a, const Mount& b) { return a.mountPoint < b.mountPoint; });
    char next = 'D';
    for (Mount& m : mounts_) {
        if (m.mountPoint == "/") {
            m.letter = 'C';
        } else if (next <= 'Z' && takesLetter(m, *probe)) {
            m.letter = next++;
        }
    }
}

std::shared_ptr<const DriveMap> DriveMap::current() {
    // One snapshot per installed probe: start-up asks the drive layer several times, and the
    // letters must not shift between the answers when a mount comes or goes.
    static std::mutex mutex;
    static std::weak_ptr<const SystemProbe> snapshotProbe;
    static std::shared_ptr<const DriveMap> snapshot;
    auto probe = SystemProbe::current();
    std::lock_guard lock(mutex);
    // The weak pointer neither keeps an old probe alive nor matches once it is gone, so installing
    // another probe rebuilds the map on the next call.
    if (!snapshot || snapshotProbe.lock() != probe) {
        snapshot = std::make_shared<const DriveMap>(probe);
        snapshotProbe = probe;
    }
    return snapshot;
}

const Mount* DriveMap::mountOfLetter(char letter) const {
    // Letters match case-insensitively; the result is nullptr when no mount has the letter.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Mount& m : mounts_)
        if (m.letter == letter)
            return &m;
    return nullptr;
}

const Mount* DriveMap::mountHolding(const std::string& nativePath) const {
    const Mount* best = nullptr;
    for (const Mount& m : mounts_)
        if (isUnder(nativePath, m.mountPoint) &&
            (!best || m.mountPoint.size() > best->mountPoint.size()))
            best = &m;
    return best;
}

std::string toDrivePath(const DriveMap& map, const std::string& nativePath) {
    const Mount* m = map.mountHolding(nativePath);
    if (!m || !m->letter)
        return nativePath;
    std::string rest =
        m->mountPoint == "/"
            ? nativePath.substr(1)
            : nativePath.substr(std::min(nativePath.size(), m->mountPoint.size() + 1));
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, m->letter) + ":\\" + rest;
}

std::optional<std::string> toNativePath(const DriveMap& map, const std::string& drivePath) {
    if (!drivePath.empty() && drivePath[0] == '/')
        return drivePath;
    if (drivePath.size() < 2 || drivePath[1] != ':')
        return std::nullopt;
    const Mount* m = map.mountOfLetter(drivePath[0]);
    if (!m)
        return std::nullopt;

    fs::path native = m->mountPoint;
    std::string rest = drivePath.substr(2);
    // Forward slashes count as separators too; the empty components left by doubled separators,
    // and "." components, are skipped.
    std::replace(rest.begin(), rest.end(), '/', '\\');
    std::istringstream parts(rest);
    std::string component;
    while (std::getline(parts, component, '\\')) {
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            // ".." climbs, but never above the mount point, so "E:\..\x" stays on E:.
            if (native != m->mountPoint)
                native = native.parent_path();
            continue;
        }
        // Each component is matched against the folder built so far, which is why the conversion
        // walks one component at a time.
        native /= matchComponent(native, component);
    }
    return native.string();
}

}  // namespace talvo
