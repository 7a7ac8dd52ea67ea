/*
 * Drives the main window through whole runs on a 25-person sample and checks what the clerk sees
 * afterwards: the summary panel in the progress bar's place, the report button, the repeat
 * question, undo, and restoring from the already-applied box. Each fixture test removes the
 * database, writes a fresh sample, starts the window up and shows it. TearDown drops the shared
 * connection, and tests that start another window on the same file drop it first. Modal boxes are
 * answered by helpers acting from timers, since a box runs its own event loop and the click that
 * opened it does not return until it closes.
 */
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
#include <set>

#include "app/RunSummaryPanel.h"
#include "app/StartUp.h"
#include "app/frmTalvo.h"
#include "db/ModMainpub.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tests/support/ReportReading.h"
#include "tests/support/WindowRunEnd.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"
#include "update/safeguard/Backup.h"

using namespace talvo;
using talvo::test::MessageBoxCatcher;
using talvo::test::PayrollFolder;

namespace {

// Records the URLs the window asks the desktop to open while it lives, so a report click is
// checked without launching anything.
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
    // The first try is queued, so it runs inside the modal box's own loop once the code under test
    // opens it; until a QMessageBox is the active modal widget it retries every 10 ms. It must be
    // created before the call that opens the box.
    explicit KeyAnswer(int key) {
        QTimer::singleShot(0, [this, key] { answer(key); });
    }
    void answer(int key) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return static_cast<void>(QTimer::singleShot(10, [this, key] { answer(key); }));
        // Text, parent and frame centre are read before the key is sent, because the key may close
        // the box.
        text = box->text();
        parentless = box->parentWidget() == nullptr;
        center = box->frameGeometry().center();
        // The key goes to the box as a plain press, so the box handles it as it would a clerk's
        // key: Return presses whichever button is the box's default.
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
        // Removing the file first lets writeSample build the sample from nothing.
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {25, 4});
        // startUp gives nullopt when the window may go on, and an exit status otherwise.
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
    ASSERT_TRUE(test::clickAndWait(form));
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_FALSE(form.Prb1->isVisible());
    ASSERT_TRUE(form.Summary->isVisible());
    // The panel takes the bar's place: its top is 2 pixels above the bar's and it covers the bar's
    // centre.
    EXPECT_EQ(form.Summary->geometry().top(), form.Prb1->geometry().top() - 2);
    EXPECT_TRUE(form.Summary->geometry().contains(form.Prb1->geometry().center()));

    auto reports = test::reportNames(folder.nativeFolder());
    ASSERT_EQ(reports.size(), 1u);
    const std::string report = folder.nativeFolder() + "/" + reports.front();
    update::RunSummary counted;
    counted.persons = 25;
    // Counts are rebuilt from the report: each row whose action is the new 2010.07 record adds 1
    // (the comparison's bool converts to 0 or 1) and each row's LaterChanged column is added up; a
    // row with that action and "2" adds 1 added and 2 changed.
    for (const auto& row : test::readReport(report).persons) {
        counted.recordsAdded += row[test::detailColumn::Action] == "新增2010.07记录";
        counted.recordsChanged += std::stol(row[test::detailColumn::LaterChanged]);
    }
    std::string counts = form.Summary->counts->text().toStdString();
    // rfind at position 0 returning 0 means the counts text starts with this phrase; whatever
    // follows it is not checked.
    EXPECT_EQ(counts.rfind("共 25 人，新增记录 " + std::to_string(counted.recordsAdded) +
                               " 条，更正记录 " + std::to_string(counted.recordsChanged) + " 条",
                           0),
              0u)
        << counts;
    // The last file in directory order with the backup prefix is kept, so this relies on the
    // single run having made just one backup.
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
    // Command1 is the default button, so Return sent to it starts the run the same way a click
    // does.
    QApplication::sendEvent(form.Command1, &enter);
    ASSERT_TRUE(test::runEnds(form));
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    std::string updated = test::readFileBytes(folder.databasePath());
    // The connection is dropped so the second window's startUp opens the updated file afresh.
    ModMainpub::connection.reset();

    frmTalvo again;
    ASSERT_EQ(startUp(again), std::nullopt);
    again.show();
    {
        // Return answers No to the repeat question, so the label stays hidden, the button stays
        // enabled, and neither the file's bytes nor the number of reports change.
        KeyAnswer asked(Qt::Key_Return);
        again.Command1->click();
        EXPECT_TRUE(
            asked.text.startsWith(QString::fromUtf8("该文件的津贴标准已经更新过，是否再次更新？")))
            << asked.text.toStdString();
    }
    EXPECT_FALSE(again.Label2->isVisible());
    EXPECT_TRUE(again.Command1->isEnabled());
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), updated);
    EXPECT_EQ(test::reportNames(folder.nativeFolder()).size(), 1u);

    // Answering Yes lets the repeat go through: exactly one Yes/No question, and a second report
    // beside the first.
    MessageBoxCatcher yes(QMessageBox::Yes);
    ASSERT_TRUE(test::clickAndWait(again));
    ASSERT_EQ(yes.seen().size(), 1u);
    EXPECT_EQ(yes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(again.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_EQ(test::reportNames(folder.nativeFolder()).size(), 2u);
}

// The clerk's click on a box's own button (one that is no standard button), found by its
// caption; each box seen is remembered.
struct ButtonAnswer {
    // Polls every 10 ms rather than once, because one click may open several boxes in turn; each
    // visible one is recorded, then answered with the button bearing the caption, else Yes, else
    // Ok, else rejected.
    explicit ButtonAnswer(QString caption) : caption(std::move(caption)) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.append(box->text());
            titles.append(box->windowTitle());
            // this->caption names the member; inside the constructor the bare name would be the
            // parameter, which has already been moved from.
            for (QAbstractButton* button : box->buttons())
                if (button->text() == this->caption)
                    return button->click();
            if (auto* yes = box->button(QMessageBox::Yes))
                return yes->click();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        timer.start();
    }
    QString caption;
    QTimer timer;
    QStringList texts, titles;
};

// Returns the full path of the first backup-prefixed file whose full path is not in known, or ""
// when there is none; known must therefore hold full paths as returned here, and with several
// unknown backups which one comes first is not fixed.
std::string backupBefore(const std::string& folder, const std::set<std::string>& known) {
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename();
        if (name.rfind("zod.mdb.bak-", 0) == 0 && !known.count(e.path()))
            return e.path();
    }
    return "";
}

// At the end the report is named, the focus is on its button (Enter opens it), and beside it
// the run can be undone: after a question that names the backup's time, its persons and that
// the standard is not applied in it, the file holds the backup's content again.
TEST_F(WindowReview, TheEndPanelNamesTheReportOpensItOnEnterAndUndoesTheRun) {
    auto original = test::readPayrollState(folder.databasePath());
    ASSERT_TRUE(test::clickAndWait(form));
    auto reports = test::reportNames(folder.nativeFolder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(form.Summary->report->text().toStdString(), "更新明细：" + reports.front());
    EXPECT_TRUE(form.Summary->undo->isVisible());
    EXPECT_EQ(form.Summary->undo->text(), QString::fromUtf8("撤销本次更新"));
    // After the run the focus rests on the report button, so the Return sent to the focused widget
    // below opens the report.
    EXPECT_EQ(QApplication::focusWidget(), form.Summary->openReport);
    {
        ReportOpener desktop;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &enter);
        ASSERT_EQ(desktop.opened.size(), 1);
        EXPECT_EQ(desktop.opened[0].toLocalFile().toStdString(),
                  folder.nativeFolder() + "/" + reports.front());
    }
    auto updated = test::readPayrollState(folder.databasePath());
    ASSERT_NE(updated, original);

    {
        // Return picks No, so the file must keep its updated state.
        KeyAnswer asked(Qt::Key_Return);  // Enter answers No
        form.Summary->undo->click();
        EXPECT_TRUE(asked.text.contains(QString::fromUtf8("25 人"))) << asked.text.toStdString();
    }
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), updated);

    MessageBoxCatcher yes(QMessageBox::Yes);
    form.Summary->undo->click();
    // Yes brings two boxes: the question, then the confirmation that the file matches the backup
    // again.
    ASSERT_EQ(yes.seen().size(), 2u);
    const QString question = yes.seen()[0].text;
    std::string backup = form.Summary->backup->toolTip().toStdString();
    std::string stamp = backup.substr(backup.find(".bak-") + 5, 15);  // 20261213-041230
    // The stamp's fields are regrouped into a date and time, e.g. "20261213-041230" becomes
    // "2026-12-13 04:12:30", which the question must contain.
    QString time = QString::fromStdString(stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" +
                                          stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
                                          stamp.substr(11, 2) + ":" + stamp.substr(13, 2));
    EXPECT_TRUE(question.contains(time)) << question.toStdString() << " " << time.toStdString();
    EXPECT_TRUE(question.contains(QString::fromUtf8("25 人"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QString::fromUtf8("津贴标准尚未更新"))) << question.toStdString();
    EXPECT_EQ(yes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(yes.seen()[1].text.startsWith(QString::fromUtf8("已恢复：zod.mdb 现在与备份")))
        << yes.seen()[1].text.toStdString();
    EXPECT_TRUE(yes.seen()[1].text.contains(QString::fromUtf8("25 人，津贴标准尚未更新")))
        << yes.seen()[1].text.toStdString();
    for (const auto& box : yes.seen())
        EXPECT_EQ(box.title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), original);
    // Once restored, undo is disabled so the same backup cannot be put back twice.
    EXPECT_FALSE(form.Summary->undo->isEnabled());
    QDir().mkpath("screenshots");
    EXPECT_TRUE(form.grab().save("screenshots/window-after-undo.png"));
}

// On a file updated twice, the already-applied box offers the backup taken before the standard
// was first applied (not the newest, which holds the standard already), and puts it back.
TEST_F(WindowReview, TheAlreadyAppliedBoxRestoresTheBackupTakenBeforeTheStandard) {
    auto original = test::readPayrollState(folder.databasePath());
    ASSERT_TRUE(test::clickAndWait(form));
    // With no known backups, this is the backup the first run took, before the standard was
    // applied.
    std::string first = backupBefore(folder.nativeFolder(), {});
    ModMainpub::connection.reset();
    {
        frmTalvo second;
        ASSERT_EQ(startUp(second), std::nullopt);
        second.show();
        MessageBoxCatcher yes(QMessageBox::Yes);
        ASSERT_TRUE(test::clickAndWait(second));
        ModMainpub::connection.reset();
    }
    // Passing the first backup as known finds the one the second run took, which already holds the
    // standard.
    std::string secondBackup = backupBefore(folder.nativeFolder(), {first});
    ASSERT_NE(secondBackup, "");
    EXPECT_NE(test::readPayrollState(secondBackup), original);  // it holds the standard

    frmTalvo third;
    ASSERT_EQ(startUp(third), std::nullopt);
    third.show();
    // The restore caption is clicked in the already-applied box; the following boxes are answered
    // Yes or Ok, and three must appear.
    ButtonAnswer restore(QString::fromUtf8("恢复备份"));
    third.Command1->click();
    ASSERT_EQ(restore.texts.size(), 3) << restore.texts.join("|").toStdString();
    // Only the year and its dash from the first backup's stamp are checked in the first box, while
    // the second box must name that backup's file.
    std::string stamp = first.substr(first.find(".bak-") + 5, 15);
    EXPECT_TRUE(restore.texts[0].contains(QString::fromStdString(stamp.substr(0, 4) + "-")))
        << restore.texts[0].toStdString();
    EXPECT_TRUE(restore.texts[1].contains(
        QString::fromStdString(std::filesystem::path(first).filename().string())))
        << restore.texts[1].toStdString();
    EXPECT_TRUE(restore.texts[1].contains(QString::fromUtf8("津贴标准尚未更新")));
    for (const QString& title : restore.titles)
        EXPECT_EQ(title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), original);
    // The file is as before the standard: the clerk may run it again.
    EXPECT_TRUE(third.Command1->isEnabled());
    EXPECT_FALSE(third.running());
}

// The database was updated but its report could not be put under its final name (every name
// it could take is taken): the window says so, names the provisional file, and offers no report
// to open.
TEST_F(WindowReview, AReportThatCouldNotBeCompletedIsSaidAndNotOffered) {
    // With every name the report could take already in use, its rename fails after the database
    // has been updated.
    test::takeEveryReportName(folder.nativeFolder());
    MessageBoxCatcher boxes;
    ASSERT_TRUE(test::clickAndWait(form));
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, QString::fromUtf8("提示信息"));
    EXPECT_TRUE(
        boxes.seen()[0].text.startsWith(QString::fromUtf8("津贴已更新，但更新明细未能写完整")))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(boxes.seen()[0].text.contains(QString::fromUtf8("未完成")))
        << boxes.seen()[0].text.toStdString();
    EXPECT_TRUE(form.Summary->isVisible());
    EXPECT_FALSE(form.Summary->openReport->isEnabled());
    EXPECT_EQ(form.Summary->report->text(), QString());
}

// Before the window is shown, a message box stands in the middle of the screen.
TEST(WindowNotice, WithoutAWindowTheBoxIsCentredOnTheScreen) {
    // Without the database startUp refuses before the window is shown; KeyAnswer is created first
    // because the box opens inside startUp.
    PayrollFolder folder(false);  // no zod.mdb
    frmTalvo form;
    KeyAnswer seen(Qt::Key_Return);
    EXPECT_EQ(startUp(form), exitRefused);
    EXPECT_EQ(seen.text, QString::fromUtf8("请把该津贴更新程序放在U盘工资目录下再运行！"));
    EXPECT_TRUE(seen.parentless);
    QPoint screenCenter = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The box's frame centre may lie at most 4 pixels, counted across and down together, from the
    // centre of the screen's available area.
    EXPECT_LE((seen.center - screenCenter).manhattanLength(), 4)
        << seen.center.x() << "," << seen.center.y();
}

#include "frmTalvoReviewTest.moc"
