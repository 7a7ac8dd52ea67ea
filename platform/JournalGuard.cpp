#include "JournalGuard.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <utility>

#include "os/Files.h"
#include "os/Medium.h"
#include "os/StampedName.h"
#include "os/VerifiedCopy.h"

namespace talvo {

namespace {

constexpr const char* keptInfix = ".日志回滚前-";
constexpr const char* foreignInfix = ".不属于此文件-";

bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    std::istreambuf_iterator<char> ia(fa), ib(fb), end;
    for (; ia != end && ib != end; ++ia, ++ib)
        if (*ia != *ib)
            return false;
    return ia == end && ib == end;
}

}  // namespace

bool hotJournalBeside(const std::string& databasePath) {
    std::ifstream in(databasePath + "-journal", std::ios::binary);
    char first = 0;
    return in.read(&first, 1) && first != 0;
}

std::optional<JournalGuard> JournalGuard::keepIfHot(const std::string& databasePath,
                                                    std::time_t now) {
    if (!hotJournalBeside(databasePath))
        return std::nullopt;
    const std::string journal = databasePath + "-journal";
    const std::string stamp = os::fileTimestamp(now);
    std::string keptJournal =
        os::writeVerifiedCopy(os::bytesOfFile(journal), journal + keptInfix + stamp);
    std::string keptFile;
    try {
        keptFile =
            os::writeVerifiedCopy(os::bytesOfFile(databasePath), databasePath + keptInfix + stamp);
    } catch (...) {
        ::unlink(keptJournal.c_str());
        throw;
    }
    return JournalGuard(databasePath, std::move(keptFile), std::move(keptJournal), now);
}

JournalGuard::JournalGuard(std::string databasePath, std::string keptFile, std::string keptJournal,
                           std::time_t now)
    : databasePath_(std::move(databasePath)),
      keptFile_(std::move(keptFile)),
      keptJournal_(std::move(keptJournal)),
      now_(now) {}

bool JournalGuard::journalGone() const {
    return !hotJournalBeside(databasePath_);
}

bool JournalGuard::fileUnchanged() const {
    return sameBytes(databasePath_, keptFile_);
}

std::string JournalGuard::putBack(bool foreign) {
    const std::shared_ptr<const os::Medium> medium = os::Medium::current();
    if (medium->renameReplacing(keptFile_, databasePath_) != 0)
        throw os::CopyError(errno, databasePath_);
    if (int error = os::syncFolderOf(databasePath_))
        throw os::CopyError(error, databasePath_);
    const std::string journal = databasePath_ + "-journal";
    std::string target = foreign ? journal + foreignInfix + os::fileTimestamp(now_) : journal;
    std::string path;
    // Under the first free name; the folder may hold one set aside in the same second.
    for (int attempt = 1; attempt < 100; ++attempt) {
        path = attempt == 1 ? target : target + "-" + std::to_string(attempt);
        if (medium->renameNoReplace(keptJournal_, path) == 0 || errno != EEXIST || !foreign)
            break;
    }
    if (!std::filesystem::exists(path) || std::filesystem::exists(keptJournal_))
        path = keptJournal_;  // it could not be moved: it stays under its kept name
    if (int error = os::syncFolderOf(databasePath_))
        throw os::CopyError(error, databasePath_);
    return path;
}

void JournalGuard::discard() {
    ::unlink(keptFile_.c_str());
    ::unlink(keptJournal_.c_str());
}

}  // namespace talvo
