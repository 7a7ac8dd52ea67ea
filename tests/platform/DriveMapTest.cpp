/*
 * Tests how FileSystemObject maps a mount table, supplied by a FakeSystemProbe, onto drive
 * letters, and the Drive properties read for each mount. It also covers translating paths between
 * drive form and native form, and giving the program folder in drive form. desktop() builds one
 * probe holding mounts of many kinds. Letters are handed out from C: in mount-point order rather
 * than table order, and mounts such as /proc, /dev/shm and /dev/shm's tmpfs take none.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "tests/support/FakeSystemProbe.h"
#include "tests/support/TempFolder.h"

using namespace talvo;
using talvo::test::FakeSystemProbe;

namespace {

// A desktop with a USB stick, a second disk, a network share, an empty CD drive, a RAM disk
// and a few mounts that take no letter.
std::shared_ptr<FakeSystemProbe> desktop(const std::string& stick) {
    auto probe = std::make_shared<FakeSystemProbe>();
    probe->addMount("/dev/nvme0n1p2", "/", "ext4");
    probe->addMount("proc", "/proc", "proc");
    probe->addMount("tmpfs", "/dev/shm", "tmpfs");
    // A line with a single field cannot be parsed; the mounts added after it must still get
    // letters.
    probe->mounts += "garbled\n";  // the rest of the table still maps
    probe->addMount("/dev/nvme0n1p3", "/home", "btrfs");
    // The partition's sysfs link leads to a parent disk whose removable flag is 0, which makes
    // /home a Fixed drive.
    probe->links["/sys/class/block/nvme0n1p3"] =
        "/sys/devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p3";
    probe->files["/sys/devices/pci0000:00/nvme/nvme0/nvme0n1/nvme0n1p3/partition"] = "3\n";
    probe->files["/sys/devices/pci0000:00/nvme/nvme0/nvme0n1/removable"] = "0\n";
    probe->addMount("//fileserver/工资 共享", "/mnt/share", "cifs");
    probe->addMount("/dev/sr0", "/media/cdrom", "iso9660");
    // sr0 is flagged removable, yet its iso9660 mount makes it CDRom, and notReady makes IsReady
    // false.
    probe->links["/sys/class/block/sr0"] = "/sys/devices/pci0000:00/ata2/host1/block/sr0";
    probe->files["/sys/devices/pci0000:00/ata2/host1/block/sr0/removable"] = "1\n";
    probe->notReady.insert("/media/cdrom");
    // The label is written with a \x20 escape, and VolumeName reports it decoded as "PAYROLL USB".
    // The serial "1A2B-3C4D" reads as 0x1A2B3C4D.
    probe->addUsbStick(stick, "sdb", "1A2B-3C4D", "PAYROLL\\x20USB");
    probe->addMount("tmpfs", "/tmp/ram", "tmpfs");
    // This id becomes G:'s serial number, which is returned as int32_t, so 0xFEDCBA98 comes back
    // negative.
    probe->fileSystemIds["/tmp/ram"] = 0xFEDCBA98;
    return probe;
}

}  // namespace

TEST(DriveMap, LettersFollowMountPointsAndTypesFollowTheDevice) {
    test::TempFolder temp;
    std::string stick = temp / "stick";  // /tmp/talvo-test-…/stick sorts after /tmp/ram
    std::filesystem::create_directories(stick);
    FileSystemObject fso(desktop(stick));

    struct Case {
        const char* drive;
        int type;
        bool ready;
    } cases[] = {
        {"C:", Drive::Fixed, true},   {"D:", Drive::Fixed, true},   {"E:", Drive::CDRom, false},
        {"F:", Drive::Network, true}, {"G:", Drive::RamDisk, true}, {"H:", Drive::Removable, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(fso.DriveExists(c.drive)) << c.drive;
        Drive drive = fso.GetDrive(c.drive);
        EXPECT_EQ(drive.DriveType(), c.type) << c.drive << " " << drive.mount().mountPoint;
        EXPECT_EQ(drive.IsReady(), c.ready) << c.drive;
    }
    EXPECT_EQ(fso.GetDrive("C:").mount().mountPoint, "/");
    EXPECT_EQ(fso.GetDrive("D:").mount().mountPoint, "/home");
    EXPECT_FALSE(fso.DriveExists("I:"));
    // A lower-case letter without the colon is accepted as well.
    EXPECT_TRUE(fso.DriveExists("h"));
}

TEST(DriveMap, AUsbStickReportsItsVolume) {
    test::TempFolder temp;
    std::string stick = temp / "stick";
    std::filesystem::create_directories(stick);
    FileSystemObject fso(desktop(stick));
    Drive usb = fso.GetDrive("H:");
    EXPECT_EQ(usb.DriveLetter(), "H");
    EXPECT_EQ(usb.Path(), "H:");
    EXPECT_EQ(usb.RootFolder(), "H:\\");
    EXPECT_EQ(usb.SerialNumber(), 0x1A2B3C4D);
    EXPECT_EQ(usb.VolumeName(), "PAYROLL USB");
    EXPECT_EQ(usb.FileSystem(), "FAT32");
    EXPECT_EQ(usb.ShareName(), "");
    EXPECT_GT(usb.TotalSize(), 0);
    EXPECT_GE(usb.TotalSize(), usb.FreeSpace());

    Drive ram = fso.GetDrive("G:");
    EXPECT_EQ(ram.SerialNumber(), static_cast<int32_t>(0xFEDCBA98));
    EXPECT_EQ(ram.FileSystem(), "TMPFS");

    EXPECT_EQ(fso.GetDrive("F:").ShareName(), "\\\\fileserver\\工资 共享");

    Drive cd = fso.GetDrive("E:");
    try {
        cd.VolumeName();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::DiskNotReady);
    }
    // GetDrive throws for an unmapped letter, where DriveExists only returns false.
    EXPECT_THROW(fso.GetDrive("Q:"), RuntimeError);
}

TEST(DriveMap, PathsTranslateBothWays) {
    test::TempFolder temp;
    std::string stick = temp / "stick";
    std::filesystem::create_directories(stick + "/工资");
    test::writeFileBytes(stick + "/工资/zod.mdb", "x");
    FileSystemObject fso(desktop(stick));

    // A path maps through the longest mount point containing it. /usr/bin falls to "/" and becomes
    // C:, but /dev/shm/talvo matches the letterless /dev/shm and stays native.
    EXPECT_EQ(fso.drivePath(stick), "H:\\");
    EXPECT_EQ(fso.drivePath(stick + "/工资"), "H:\\工资");
    EXPECT_EQ(fso.drivePath("/home/clerk/payroll"), "D:\\clerk\\payroll");
    EXPECT_EQ(fso.drivePath("/usr/bin"), "C:\\usr\\bin");
    EXPECT_EQ(fso.drivePath("/"), "C:\\");
    EXPECT_EQ(fso.drivePath("/dev/shm/talvo"), "/dev/shm/talvo");  // a mount without a letter
    EXPECT_EQ(fso.drivePath("/proc/self"), "/proc/self");

    // The drive letter's case and doubled backslashes are ignored, and the file name takes its
    // on-disk case. An unknown letter or a UNC path gives nullopt.
    EXPECT_EQ(fso.nativePath("H:\\工资\\zod.MDB"), stick + "/工资/zod.mdb");
    EXPECT_EQ(fso.nativePath("h:\\\\工资\\ZOD.mdb"), stick + "/工资/zod.mdb");
    EXPECT_EQ(fso.nativePath("Q:\\x"), std::nullopt);
    EXPECT_EQ(fso.nativePath("\\\\server\\share"), std::nullopt);

    EXPECT_TRUE(fso.FileExists("H:\\工资\\zod.mdb"));
    EXPECT_TRUE(fso.FileExists("H:\\\\工资\\\\Zod.Mdb"));
    EXPECT_FALSE(fso.FileExists("H:\\工资"));
    EXPECT_TRUE(fso.FolderExists("H:\\工资"));
    EXPECT_TRUE(fso.FolderExists("H:"));
    EXPECT_FALSE(fso.FolderExists("H:\\工资\\zod.mdb"));
}

TEST(DriveMap, ParentFolderNamesKeepTheRootBackslash) {
    // An empty probe is enough, as the parent is worked out from the text alone. A root keeps its
    // backslash, doubled backslashes collapse and a trailing one is dropped first. A root or a
    // bare name gives "".
    FileSystemObject fso(std::make_shared<FakeSystemProbe>());
    EXPECT_EQ(fso.GetParentFolderName("E:\\工资\\zod.mdb"), "E:\\工资");
    EXPECT_EQ(fso.GetParentFolderName("E:\\zod.mdb"), "E:\\");
    EXPECT_EQ(fso.GetParentFolderName("E:\\\\zod.mdb"), "E:\\");
    EXPECT_EQ(fso.GetParentFolderName("E:\\工资\\"), "E:\\");
    EXPECT_EQ(fso.GetParentFolderName("E:\\"), "");
    EXPECT_EQ(fso.GetParentFolderName("zod.mdb"), "");
}

TEST(DriveMap, TheProgramFolderIsInDriveForm) {
    test::TempFolder temp;
    std::string stick = temp / "stick";
    std::filesystem::create_directories(stick + "/工资");
    auto probe = desktop(stick);
    // The executable's folder is put through the same mapping, so at the stick's root it becomes
    // "H:\\".
    probe->executable = stick + "/工资/talvo";
    EXPECT_EQ(FileSystemObject(probe).programFolder(), "H:\\工资");
    probe->executable = stick + "/talvo";
    EXPECT_EQ(FileSystemObject(probe).programFolder(), "H:\\");
}
