#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "app/RunSummaryPanel.h"
#include "app/StartUp.h"
#include "app/frmTalvo.h"
#include "db/ModMainpub.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::MessageBoxCatcher;
using talvo::test::PayrollFolder;

namespace {

class ReportOpener : public QObject {
    Q_OBJECT
  public:
    ReportOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~ReportOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// What the next modal box showed, answered with a key press as the clerk would answer it.
struct KeyAnswer {
    explicit KeyAnswer(int key) {
        QTimer::singleShot(0, [this, key] { answer(key); });
    }
    void answer(int key) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return static_cast<void>(QTimer::singleShot(10, [this, key] { answer(key); }));
        text = box->text();
        parentless = box->parentWidget() == nullptr;
        center = box->frameGeometry().center();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }
    QString text;
    bool parentless = false;
    QPoint center;
};

class WindowReview : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {25, 4});
        ASSERT_EQ(startUp(form), std::nullopt);
        form.show();
        QApplication::processEvents();
    }
    void TearDown() override { ModMainpub::connection.reset(); }

    PayrollFolder folder{false};
    frmTalvo form;
};

}  // namespace

// Where the bar was: the counts, the backup's name, and the button that opens the report.
TEST_F(WindowReview, AtTheEndTheCountsTheBackupAndTheReportButton) {
    EXPECT_FALSE(form.Summary->isVisible());
    form.Command1->click();
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_FALSE(form.Prb1->isVisible());
    ASSERT_TRUE(form.Summary->isVisible());
    EXPECT_EQ(form.Summary->geometry().top(), form.Prb1->geometry().top() - 2);
    EXPECT_TRUE(form.Summary->geometry().contains(form.Prb1->geometry().center()));

    auto reports = test::reportNames(folder.nativeFolder());
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = folder.nativeFolder() + "/" + reports.front();
    update::RunSummary counted;
    counted.persons = 25;
    for (const auto& row : test::readReport(report).persons) {
        counted.recordsAdded += row[test::detailColumn::Action] == "新增2010.07记录";
        counted.recordsChanged += std::stol(row[test::detailColumn::LaterChanged]);
    }
    std::string counts = form.Summary->counts->text().toStdString();
    EXPECT_EQ(counts.rfind("共 25 人，新增记录 " + std::to_string(counted.recordsAdded) +
                               " 条，更正记录 " + std::to_string(counted.recordsChanged) + " 条",
                           0),
              0u)
        << counts;
    std::string backupName;
    for (const auto& e : std::filesystem::directory_iterator(folder.nativeFolder()))
        if (e.path().filename().string().rfind("zod.mdb.bak-", 0) == 0)
            backupName = e.path().filename();
    EXPECT_EQ(form.Summary->backup->text().toStdString(), "备份：" + backupName);

    ReportOpener desktop;
    EXPECT_EQ(form.Summary->openReport->text(), QString::fromUtf8("打开更新明细"));
    form.Summary->openReport->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0].toLocalFile().toStdString(), report);
    QDir().mkpath("screenshots");
    EXPECT_TRUE(form.grab().save("screenshots/window-after-run.png"));
}

// Enter on the focused default button starts the run; on a file updated before, the window
// asks first, and Enter there answers No.
TEST_F(WindowReview, EnterStartsAndARepeatIsAskedWithNoAsTheDefault) {
    EXPECT_TRUE(form.Command1->isDefault());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.Command1, &enter);
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    std::string updated = test::readFileBytes(folder.databasePath());
    ModMainpub::connection.reset();

    frmTalvo again;
    ASSERT_EQ(startUp(again), std::nullopt);
    again.show();
    {
        KeyAnswer asked(Qt::Key_Return);
        again.Command1->click();
        EXPECT_EQ(asked.text, QString::fromUtf8("该文件的津贴标准已经更新过，是否再次更新？"));
    }
    EXPECT_FALSE(again.Label2->isVisible());
    EXPECT_TRUE(again.Command1->isEnabled());
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), updated);
    EXPECT_EQ(test::reportNames(folder.nativeFolder()).size(), 1u);

    MessageBoxCatcher yes(QMessageBox::Yes);
    again.Command1->click();
    ASSERT_EQ(yes.seen().size(), 1u);
    EXPECT_EQ(yes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(again.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_EQ(test::reportNames(folder.nativeFolder()).size(), 2u);
}

// Before the window is shown, a message box stands in the middle of the screen.
TEST(WindowNotice, WithoutAWindowTheBoxIsCentredOnTheScreen) {
    PayrollFolder folder(false);  // no zod.mdb
    frmTalvo form;
    KeyAnswer seen(Qt::Key_Return);
    EXPECT_EQ(startUp(form), exitRefused);
    EXPECT_EQ(seen.text, QString::fromUtf8("请把该津贴更新程序放在U盘工资目录下再运行！"));
    EXPECT_TRUE(seen.parentless);
    QPoint screenCenter = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((seen.center - screenCenter).manhattanLength(), 4)
        << seen.center.x() << "," << seen.center.y();
}

#include "frmTalvoReviewTest.moc"
