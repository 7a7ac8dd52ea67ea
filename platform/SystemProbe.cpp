#include "SystemProbe.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace talvo {

namespace fs = std::filesystem;

std::string SystemProbe::readText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SystemProbe::resolveLink(const std::string& path) const {
    std::error_code ec;
    auto target = fs::canonical(path, ec);
    return ec ? std::string() : target.string();
}

std::vector<std::string> SystemProbe::listDirectory(const std::string& path) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec))
        names.push_back(entry.path().filename());
    return names;
}

bool SystemProbe::isDirectory(const std::string& path) const {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<FileSystemStats> SystemProbe::statFs(const std::string& path) const {
    struct statvfs st {};
    if (statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    FileSystemStats stats;
    stats.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    stats.availableBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    stats.freeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    stats.id = st.f_fsid;
    return stats;
}

std::string SystemProbe::executablePath() const {
    // The portable copy runs unpacked in a cache folder; its launcher names the file the clerk
    // started, and that file's folder on the stick is the payroll folder. The package's launcher
    // names the program as if it lay in the folder the clerk chose: only the folder must exist.
    if (const char* started = std::getenv(programFileVariable); started && *started) {
        fs::path file(started);
        std::string folder = resolveLink(file.has_parent_path() ? file.parent_path() : ".");
        return folder.empty() ? folder : (fs::path(folder) / file.filename()).string();
    }
    return resolveLink("/proc/self/exe");
}

namespace {
std::mutex probeMutex;
std::shared_ptr<const SystemProbe>& installedProbe() {
    static std::shared_ptr<const SystemProbe> probe = std::make_shared<SystemProbe>();
    return probe;
}
}  // namespace

std::shared_ptr<const SystemProbe> SystemProbe::current() {
    std::lock_guard lock(probeMutex);
    return installedProbe();
}

void SystemProbe::install(std::shared_ptr<const SystemProbe> probe) {
    std::lock_guard lock(probeMutex);
    installedProbe() = probe ? std::move(probe) : std::make_shared<SystemProbe>();
}

}  // namespace talvo
