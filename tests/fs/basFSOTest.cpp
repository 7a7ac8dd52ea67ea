#include <gtest/gtest.h>

#include <filesystem>

#include "db/ModMainpub.h"
#include "fs/basFSO.h"
#include "platform/Connection.h"
#include "platform/FileSystemObject.h"
#include "tests/support/PayrollFolder.h"

using namespace talvo;
using talvo::test::PayrollFolder;

TEST(IsFilePresent, ThePayrollFileOnAUsbStickPassesAndFillsTheDriveRecord) {
    PayrollFolder folder;
    basFSO::DriveInfo = {};
    EXPECT_TRUE(basFSO::IsFilePresent("D:\\工资\\zod.mdb"));
    const auto& info = basFSO::DriveInfo;
    EXPECT_EQ(info.DriveType, "1");
    EXPECT_EQ(info.IsReady, "1");
    EXPECT_EQ(info.DriveLetter, "D");
    EXPECT_EQ(info.Path, "D:");
    EXPECT_EQ(info.RootFolder, "D:\\");
    EXPECT_EQ(info.SerialNumber, "1A2B.3C4D");
    EXPECT_EQ(info.VolumeName, "PAYROLL");
    EXPECT_EQ(info.FileSystem, "FAT32");
    EXPECT_EQ(info.ShareName, "");
    EXPECT_GT(std::stod(info.TotalSize), 0);
}

TEST(IsFilePresent, RefusesWhatIsNotAFileOnAReadyLetteredDrive) {
    PayrollFolder folder;
    std::string stick = std::filesystem::path(folder.nativeFolder()).parent_path();
    test::writeFileBytes(stick + "/zod.mdb", "at the root");
    test::writeFileBytes(folder.nativeFolder() + "/data.fiveb", "x");
    test::writeFileBytes(folder.nativeFolder() + "/data.four", "x");

    struct Case {
        std::string path;
        bool present;
    } cases[] = {
        {"D:\\工资\\zod.mdb", true},
        {"d:\\工资\\zod.mdb", true},  // the letter is upper-cased
        {"D:\\\\zod.mdb", true},      // program at the root: passed on unchanged
        {"D:\\工资\\data.four", true},
        {"D:\\工资\\data.fiveb", false},  // no "." in the last five: taken for a folder
        {"D:\\", false},                  // a root skips the folder test, then no file
        {"zod.mdb", false},               // no drive letter
        {"\\\\server\\share\\zod.mdb", false},
        {"Q:\\工资\\zod.mdb", false},  // no such drive
        {"   ", false},
        {"", false},
        {" D:\\工资\\zod.mdb", false},  // blanks are only trimmed for the emptiness test
        {"D:\\工资\\missing.mdb", false},
        {"D:\\没有\\zod.mdb", false},
        {"1:\\工资\\zod.mdb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(basFSO::IsFilePresent(c.path), c.present) << c.path;
}

TEST(IsFilePresent, ADriveWithoutMediumOrOfUnknownTypeFails) {
    PayrollFolder folder;
    std::string stick = std::filesystem::path(folder.nativeFolder()).parent_path();
    folder.probe().notReady.insert(stick);
    EXPECT_FALSE(basFSO::IsFilePresent("D:\\工资\\zod.mdb"));
    EXPECT_FALSE(basFSO::ReadDriveInfo("D:\\工资\\zod.mdb"));
    EXPECT_FALSE(basFSO::IsDriveReady("D:"));

    PayrollFolder unknown(true);
    unknown.probe().mounts = "/dev/vda1 / ext4 rw 0 0\nmystery " +
                             std::filesystem::path(unknown.nativeFolder()).parent_path().string() +
                             " fuse.mystery rw 0 0\n";
    EXPECT_TRUE(basFSO::ReadDriveInfo("D:\\工资\\zod.mdb"));
    EXPECT_EQ(basFSO::DriveInfo.DriveType, "0");
    EXPECT_FALSE(basFSO::IsFilePresent("D:\\工资\\zod.mdb"));
}

// The checks of start-up and the connection's own path lookup see one reading of the mount
// table: a mount that comes or goes in between cannot shift the letters under them.
TEST(IsFilePresent, StartUpReadsTheMountTableOnce) {
    PayrollFolder folder;
    FileSystemObject fso;
    ASSERT_EQ(fso.programFolder(), "D:\\工资");
    folder.probe().addMount("/dev/sdc1", "/a-new-stick", "vfat");  // would take D:
    EXPECT_TRUE(basFSO::IsFilePresent(fso.programFolder() + "\\zod.mdb"));
    Connection connection;
    connection.Open("DRIVER={Microsoft Access Driver (*.mdb)};DBQ=D:\\工资\\zod.mdb;pwd=" +
                    std::string(ModMainpub::databasePassword));
    EXPECT_EQ(folder.probe().mountTableReads, 1);
}

TEST(DriveChecks, SmallHelpers) {
    EXPECT_EQ(basFSO::serialNumberText(0x1A2B3C), "001A.2B3C");
    EXPECT_EQ(basFSO::serialNumberText(static_cast<int32_t>(0xFEDCBA98)), "FEDC.BA98");
    EXPECT_EQ(basFSO::serialNumberText(0), "0000.0000");

    EXPECT_EQ(basFSO::StripTrailingBackslash(" D:\\工资\\ "), "D:\\工资");
    EXPECT_EQ(basFSO::StripTrailingBackslash("D:\\工资\\\\"), "D:\\工资\\");
    EXPECT_EQ(basFSO::StripTrailingBackslash("D:\\"), "D:");
    EXPECT_EQ(basFSO::StripTrailingBackslash("   "), "");

    PayrollFolder folder;
    EXPECT_TRUE(basFSO::IsParentFolderPresent("D:\\工资\\zod.mdb"));
    EXPECT_TRUE(basFSO::IsParentFolderPresent("D:\\工资\\"));
    EXPECT_FALSE(basFSO::IsParentFolderPresent("D:\\工资\\sub\\zod.mdb"));
    EXPECT_FALSE(basFSO::IsDriveReady("?:"));
}

// With /proc hidden from the program no stick can be told: that is what is said, not that the
// program is in the wrong folder.
TEST(IsFilePresent, AMountTableThatCannotBeReadIsSaidAsSuch) {
    PayrollFolder folder;
    const char* missing = "not in the payroll folder";
    EXPECT_STREQ(basFSO::missingDatabaseNoticeFor(missing), missing);

    auto hidden = std::make_shared<test::FakeSystemProbe>(folder.probe());
    hidden->mounts.clear();
    test::ProbeInstallation installed(hidden);
    EXPECT_FALSE(basFSO::IsFilePresent("D:\\工资\\zod.mdb"));
    EXPECT_STREQ(basFSO::missingDatabaseNoticeFor(missing), basFSO::mountsUnreadableNotice);
}
