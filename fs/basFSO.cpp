/*
 * Answers whether a file on a drive-letter path exists. On the way it checks that the drive
 * exists, is ready and has a nonzero type, and that the parent folder exists. ReadDriveInfo fills
 * the shared DriveInfo record as text. IsFilePresent reads that record's DriveType right after
 * calling it, so the record holds the drive read last.
 */
#include "basFSO.h"

#include <cstdio>

#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "platform/Utf16Length.h"
#include "platform/Variant.h"

namespace talvo::basFSO {

DriveInfoRecord DriveInfo;

namespace {

std::string sizeText(double bytes) {
    return numberText(bytes);
}

// The last n characters of a UTF-8 text.
std::string rightCharacters(const std::string& text, size_t n) {
    // Walks back from the end and counts a character at each byte that is not a UTF-8 continuation
    // byte (10xxxxxx). For "文件.txt" with n = 5 it stops at the lead byte of 件 and returns "件.txt".
    size_t i = text.size();
    while (i > 0 && n > 0) {
        --i;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            --n;
    }
    return text.substr(i);
}

}  // namespace

std::string serialNumberText(int32_t serial) {
    char hex[9];
    // The unsigned cast prints a negative serial in eight hex digits: 0x12AB34CD gives
    // "12AB.34CD", and -1 gives "FFFF.FFFF".
    std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(serial));
    std::string digits(hex);
    return digits.substr(0, 4) + "." + digits.substr(4, 4);
}

const char* missingDatabaseNoticeFor(const char* missing) {
    return FileSystemObject().mountTableRead() ? missing : mountsUnreadableNotice;
}

bool IsFilePresent(const std::string& path) {
    if (trimSpaces(path).empty())
        return false;
    if (!ReadDriveInfo(path))
        return false;
    if (numericValue(DriveInfo.DriveType) == 0)
        return false;
    // A root such as "D:\" is three UTF-16 units long and has no parent folder to check.
    if (utf16Length(path) > 3 && !IsParentFolderPresent(path))
        return false;
    return FileSystemObject().FileExists(path);
}

bool ReadDriveInfo(const std::string& path) {
    FileSystemObject fso;
    try {
        // Only paths of the form "X:..." carry a drive, so a UNC or relative path gives no drive
        // information.
        if (path.size() < 2 || path[1] != ':')
            return false;
        std::string driveSpec = path.substr(0, 2);
        if (!fso.DriveExists(driveSpec))
            return false;
        Drive drive = fso.GetDrive(driveSpec);
        if (!IsDriveReady(driveSpec))
            return false;
        DriveInfo.DriveLetter = drive.DriveLetter();
        DriveInfo.ShareName = drive.ShareName();
        DriveInfo.Path = drive.Path();
        DriveInfo.RootFolder = drive.RootFolder();
        DriveInfo.SerialNumber = serialNumberText(drive.SerialNumber());
        DriveInfo.VolumeName = drive.VolumeName();
        DriveInfo.TotalSize = sizeText(drive.TotalSize());
        DriveInfo.AvailableSpace = sizeText(drive.AvailableSpace());
        DriveInfo.FreeSpace = sizeText(drive.FreeSpace());
        DriveInfo.DriveType = std::to_string(drive.DriveType());
        DriveInfo.FileSystem = drive.FileSystem();
        DriveInfo.IsReady = drive.IsReady() ? "1" : "0";
        return true;
    } catch (const RuntimeError&) {
        // What the drive layer raises (no drive, no medium) means "no drive information";
        // anything else is a fault of the program and is not hidden.
        return false;
    }
}

bool IsDriveReady(const std::string& driveSpec) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(driveSpec.at(0))));
    if (letter < 'A' || letter > 'Z')
        return false;
    return FileSystemObject().GetDrive(std::string(1, letter) + ":").IsReady();
}

bool IsParentFolderPresent(const std::string& path) {
    FileSystemObject fso;
    std::string folder = path;
    // A dot among the last five characters marks a file name, as in "D:\工资\zod.mdb" (last five:
    // "d.mdb"), and its parent folder is checked. Otherwise the path itself is taken as the
    // folder.
    if (rightCharacters(path, 5).find('.') != std::string::npos)
        folder = fso.GetParentFolderName(path);
    return fso.FolderExists(StripTrailingBackslash(folder));
}

std::string StripTrailingBackslash(const std::string& path) {
    std::string trimmed = trimSpaces(path);
    if (!trimmed.empty() && trimmed.back() == '\\')
        trimmed.pop_back();
    return trimmed;
}

}  // namespace talvo::basFSO
