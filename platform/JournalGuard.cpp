#include "JournalGuard.h"

#include <unistd.h>

#include <cerrno>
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
    const std::string journal = databasePath_ + "-journal";
    if (!foreign) {
        // The journal goes back before the file: where another writer has begun a journal of
        // its own since, the file must stay as the rollback left it, or the next opening would
        // take that writer's journal for the file's own. A journal back beside the rolled-back
        // file is harmless: played again, it writes the same pages.
        if (medium->renameNoReplace(keptJournal_, journal) != 0)
            throw os::CopyError(errno, journal);
        putFileBack(*medium);
        return journal;
    }
    putFileBack(*medium);
    // Set aside under the first free name; the folder may hold one set aside in the same second.
    const std::string target = journal + foreignInfix + os::fileTimestamp(now_);
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string path = attempt == 1 ? target : target + "-" + std::to_string(attempt);
        if (medium->renameNoReplace(keptJournal_, path) == 0) {
            if (int error = os::syncFolderOf(databasePath_))
                throw os::CopyError(error, databasePath_);
            return path;
        }
        if (errno != EEXIST)
            break;
    }
    return keptJournal_;  // it could not be moved: it stays under its kept name
}

void JournalGuard::putFileBack(const os::Medium& medium) {
    if (medium.renameReplacing(keptFile_, databasePath_) != 0)
        throw os::CopyError(errno, databasePath_);
    if (int error = os::syncFolderOf(databasePath_))
        throw os::CopyError(error, databasePath_);
}

void JournalGuard::discard() {
    ::unlink(keptFile_.c_str());
    ::unlink(keptJournal_.c_str());
}

}  // namespace talvo
