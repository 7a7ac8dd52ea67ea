/*
 * Makes a uniquely named folder with mkdtemp and removes it with all its contents when destroyed.
 * It also gives whole-file byte reads and writes and a sorted listing of a folder's names.
 */
#include "TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace talvo::test {

TempFolder::TempFolder() {
    // Always under /tmp, so that faked mount tables sort the same on every machine.
    std::string pattern = "/tmp/talvo-test-XXXXXX";
    // mkdtemp replaces the XXXXXX inside the buffer, so pattern then holds the created path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Owner permissions are restored on the folder itself first, so a test that made it unwritable
    // does not block removal; errors go to ec, so the destructor never throws.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement; if the file cannot
    // be opened, nothing is written and nothing is reported.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string listing(const std::filesystem::path& folder) {
    // The std::set orders names by byte value, which makes the listing independent of directory
    // order.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    std::string text;
    for (const auto& n : names)
        text += n + "\n";
    return text;
}

}  // namespace talvo::test
