#pragma once

#include <string>

// The drive and file checks that start-up relies on: does a path name an existing file on a
// ready, lettered drive.
namespace talvo::basFSO {

// The last reading of a drive, every property as text.
struct DriveInfoRecord {
    std::string DriveLetter;
    std::string ShareName;
    std::string Path;
    std::string RootFolder;
    std::string SerialNumber;  // "XXXX.XXXX"
    std::string VolumeName;
    std::string TotalSize;
    std::string AvailableSpace;
    std::string FreeSpace;
    std::string DriveType;  // 0 unknown, 1 removable, 2 fixed, 3 network, 4 CD-ROM, 5 RAM disk
    std::string FileSystem;
    std::string IsReady;  // "1" or "0"
};

// Written by ReadDriveInfo only; it keeps what a failed reading had written already.
extern DriveInfoRecord DriveInfo;

// Said in place of "put the program in the payroll folder" when the system's mount table
// cannot be read: the file may well be there, but no drive can be told.
inline constexpr const char* mountsUnreadableNotice =
    "本程序读不到系统的挂载信息（/proc/self/mounts），无法判断 zod.mdb 所在的U盘。"
    "请在普通的桌面环境中运行本程序（不要在限制了 /proc 的沙箱或容器中运行）。";

// The notice for a folder without a usable zod.mdb: `missing` unless the system's mount table
// could not be read, which is then said instead.
const char* missingDatabaseNoticeFor(const char* missing);

bool IsFilePresent(const std::string& path);
// Reads the drive named by the path's first two characters into DriveInfo; false for a path
// without "X:", an unknown or unready drive, or any error while reading.
bool ReadDriveInfo(const std::string& path);
bool IsDriveReady(const std::string& driveSpec);
bool IsParentFolderPresent(const std::string& path);
std::string StripTrailingBackslash(const std::string& path);

// 0x1A2B3C → "001A.2B3C"; a negative serial gives its two's-complement digits.
std::string serialNumberText(int32_t serial);

}  // namespace talvo::basFSO
