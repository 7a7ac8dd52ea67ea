#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <csignal>

#include "app/StartUp.h"
#include "app/frmTalvo.h"
#include "db/ModMainpub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/ReportReading.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::MessageBoxCatcher;
using talvo::test::PayrollFolder;

namespace {

// The window, started beside a sample payroll database and shown.
class WindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::remove(folder.databasePath());
        sample::writeSample(folder.nativeFolder(), {persons, 9});
        ASSERT_EQ(startUp(form), std::nullopt);
        form.show();
        QApplication::processEvents();
        QObject::connect(&form, &frmTalvo::programEnded,
                         [this](int status) { endedWith = status; });
    }
    void TearDown() override { ModMainpub::connection.reset(); }

    const long persons = 40;
    PayrollFolder folder{false};
    frmTalvo form;
    std::optional<int> endedWith;
};

// Counts the times a widget is painted.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Forwards to the window and photographs it once, in the middle of the persons.
struct PhotographingView : update::RunView {
    PhotographingView(frmTalvo& form, float at) : form(form), at(at) {}
    void showStatus() override { form.showStatus(); }
    void setStatus(const std::string& caption) override { form.setStatus(caption); }
    void setProgressMax(float max) override { form.setProgressMax(max); }
    void setProgressValue(float value) override {
        form.setProgressValue(value);
        if (value == at) {
            caption = form.Label2->text();
            photo = form.grab();
        }
    }
    void hideProgress() override { form.hideProgress(); }
    void disableStart() override { form.disableStart(); }

    frmTalvo& form;
    float at;
    QString caption;
    QPixmap photo;
};

}  // namespace

TEST_F(WindowRun, ClickingTheButtonUpdatesEveryPersonAndEndsDisabled) {
    MessageBoxCatcher boxes;
    form.Command1->click();
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_TRUE(form.Label2->isVisible());
    EXPECT_FALSE(form.Prb1->isVisible());
    EXPECT_EQ(form.Prb1->maximum(), persons);
    EXPECT_EQ(form.Prb1->value(), persons);
    EXPECT_FALSE(form.Command1->isEnabled());
    EXPECT_FALSE(endedWith);
    EXPECT_EQ(folder.value("select count(*) from jtwj where 执行年月='2010.07'"), "1");
    EXPECT_GT(std::stoi(folder.value(
                  "select count(*) from gzbd where 执行年月='2010.07' and 月增资<>'0.00'")),
              0);
    EXPECT_FALSE(form.strSQL.empty());

    QDir().mkpath("screenshots");
    EXPECT_TRUE(form.grab().save("screenshots/finished-window.png"));
}

TEST_F(WindowRun, TheRunPaintsTheStatusLineItselfWhileItHoldsTheThread) {
    // No persons: the bar never moves, so only the run's own repaint can show the status.
    folder.exec("DELETE FROM dab");
    PaintCounter statusPaints;
    form.Label2->installEventFilter(&statusPaints);
    form.Command1->click();
    form.Label2->removeEventFilter(&statusPaints);
    EXPECT_GE(statusPaints.paints, 1);
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
}

TEST_F(WindowRun, MidRunTheStatusLineNamesThePerson) {
    PhotographingView view(form, 17);
    update::runUpdate(*ModMainpub::connection, view);
    std::string name = folder.value("select trim(姓名) from dab order by 序号 limit 1 offset 16");
    EXPECT_EQ(view.caption.toStdString(), "正在更新“" + name + "”的工资......");
    QDir().mkpath("screenshots");
    EXPECT_TRUE(view.photo.save("screenshots/mid-run-window.png"));
}

TEST_F(WindowRun, AStatementRefusedDuringTheRunShowsTheErrorAndEndsTheProgram) {
    folder.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON dab WHEN old.序号='000005' "
        "BEGIN SELECT RAISE(ABORT, '人员档案已被锁定'); END");
    MessageBoxCatcher boxes;
    form.Command1->click();
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.seen().front().text.contains(QString::fromUtf8("人员档案已被锁定")));
    EXPECT_TRUE(boxes.seen().front().text.contains(QString::fromUtf8("此前 4 位人员的更新已保存")))
        << boxes.seen().front().text.toStdString();
    EXPECT_EQ(endedWith, exitFailed);
}

TEST_F(WindowRun, WithoutABackupNothingIsWrittenAndTheButtonStaysForAnotherTry) {
    std::string before = test::readFileBytes(folder.databasePath());
    {
        MessageBoxCatcher boxes;
        test::FileSizeLimit full(4096);
        form.Command1->click();
        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen().front().title, QString::fromUtf8("提示信息"));
        EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Warning);
        EXPECT_TRUE(boxes.seen().front().text.contains(QString::fromUtf8("磁盘空间不足")))
            << boxes.seen().front().text.toStdString();
    }
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_TRUE(form.Command1->isEnabled());
    EXPECT_FALSE(form.Label2->isVisible());
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("正在更新津贴标准......"));
    EXPECT_TRUE(form.Prb1->isVisible());
    EXPECT_FALSE(endedWith);

    MessageBoxCatcher boxes;
    form.Command1->click();  // with room again, the run goes through
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_FALSE(form.Command1->isEnabled());
}

TEST_F(WindowRun, ClosingTheWindowDuringTheRunAsksAndYesRollsBackTheWholeRun) {
    std::string before = test::readFileBytes(folder.databasePath());
    bool inputWasOff = false;
    QObject::connect(form.Prb1, &QProgressBar::valueChanged, [&](int value) {
        if (value == 20) {
            inputWasOff = !form.Command1->isEnabled();
            form.close();  // the window system's close request comes to the same place
        }
    });
    MessageBoxCatcher boxes(QMessageBox::Yes);
    form.Command1->click();

    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.seen()[0].text, QString::fromUtf8(frmTalvo::cancelQuestion));
    EXPECT_TRUE(
        boxes.seen()[1].text.startsWith(QString::fromUtf8("已取消，本次更新未作任何改动。")))
        << boxes.seen()[1].text.toStdString();
    EXPECT_TRUE(inputWasOff);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(endedWith);
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));
    auto reports = test::reportNames(folder.nativeFolder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(test::outcomeOf(folder.nativeFolder() + "/" + reports.front()),
              std::vector<std::string>{"已取消，本次更新未作任何改动。"});
}

TEST_F(WindowRun, DuringTheRunTheWindowSystemIsHeardAndNoAnswersTheCloseRequest) {
    // Queued before the click, as the window system queues them: a part of the window to
    // paint again (as when it is uncovered) and a close request. The run lets them in.
    PaintCounter noticePaints;
    form.Label1[0]->installEventFilter(&noticePaints);
    form.Label1[0]->update();
    QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);
    MessageBoxCatcher boxes(QMessageBox::No);
    form.Command1->click();
    form.Label1[0]->removeEventFilter(&noticePaints);

    EXPECT_GE(noticePaints.paints, 1);  // the uncovered window was painted during the run
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_EQ(folder.value("select count(*) from jtwj where 执行年月='2010.07'"), "1");
}

TEST_F(WindowRun, ASignalToEndTheProgramDuringTheRunRollsItBackAndClosesTheWindow) {
    std::string before = test::readFileBytes(folder.databasePath());
    QObject::connect(form.Prb1, &QProgressBar::valueChanged, [](int value) {
        if (value == 20)
            raise(SIGTERM);  // as when the session ends
    });
    MessageBoxCatcher boxes;
    form.Command1->click();
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));
}
