/*
 * Answers drive, folder and file questions on drive-letter paths by turning them into native paths
 * through a DriveMap, and back again. The default constructor shares the current probe and its
 * map. The probe constructor builds a map of its own from the probe it is given. A Drive is handed
 * the probe, so it can ask the system itself.
 */
#include "FileSystemObject.h"

#include <filesystem>

#include "RuntimeError.h"

namespace talvo {

namespace fs = std::filesystem;

FileSystemObject::FileSystemObject() : probe_(SystemProbe::current()), map_(DriveMap::current()) {}

// probe_ is declared before map_, so it is already moved in when the map is built from it.
FileSystemObject::FileSystemObject(std::shared_ptr<const SystemProbe> probe)
    : probe_(std::move(probe)), map_(std::make_shared<const DriveMap>(probe_)) {}

// Only the first character and an optional colon after it are looked at. "e:\x" gives drive e,
// "Ex" and "1:" give none, and so does an empty spec.
static const Mount* driveMount(const DriveMap& map, const std::string& driveSpec) {
    if (driveSpec.empty() || !std::isalpha(static_cast<unsigned char>(driveSpec[0])))
        return nullptr;
    if (driveSpec.size() > 1 && driveSpec[1] != ':')
        return nullptr;
    return map.mountOfLetter(driveSpec[0]);
}

bool FileSystemObject::DriveExists(const std::string& driveSpec) const {
    return driveMount(*map_, driveSpec) != nullptr;
}

Drive FileSystemObject::GetDrive(const std::string& driveSpec) const {
    const Mount* m = driveMount(*map_, driveSpec);
    if (!m)
        throw RuntimeError(RuntimeError::DeviceUnavailable, "设备不可用：" + driveSpec);
    return Drive(*m, probe_);
}

bool FileSystemObject::FileExists(const std::string& path) const {
    auto native = nativePath(path);
    std::error_code ec;
    // The error_code overload turns a failing status into false instead of an exception. A path
    // with no native form is false too.
    return native && fs::is_regular_file(*native, ec);
}

bool FileSystemObject::FolderExists(const std::string& path) const {
    auto native = nativePath(path);
    std::error_code ec;
    return native && fs::is_directory(*native, ec);
}

std::string FileSystemObject::GetParentFolderName(const std::string& path) const {
    std::string p = path;
    // "E:\zod.mdb" loses nothing at the end, is cut after "E:" and gives "E:\". "/a" is cut at 0,
    // leaving an empty parent that becomes "/". "zod.mdb" has no separator and gives "".
    if (p.size() <= 3 && p.size() >= 2 && p[1] == ':')
        return {};  // a drive root
    while (p.size() > 3 && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    auto cut = p.find_last_of("\\/");
    if (cut == std::string::npos)
        return {};
    std::string parent = p.substr(0, cut);
    // This collapses separators before the cut: "E:\a\\b" gives "E:\a".
    while (parent.size() > 2 && (parent.back() == '\\' || parent.back() == '/'))
        parent.pop_back();
    if (parent.size() == 2 && parent[1] == ':')
        return parent + "\\";
    if (parent.empty() && p[0] == '/')
        return "/";
    return parent;
}

std::string FileSystemObject::programFolder() const {
    fs::path exe = probe_->executablePath();
    return drivePath(exe.parent_path().string());
}

bool FileSystemObject::mountTableRead() const {
    return map_->mountTableRead();
}

std::optional<std::string> FileSystemObject::nativePath(const std::string& drivePath) const {
    return toNativePath(*map_, drivePath);
}

std::string FileSystemObject::drivePath(const std::string& nativePath) const {
    return toDrivePath(*map_, nativePath);
}

}  // namespace talvo
