#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QWindow>
#include <csignal>

#include "app/StartUp.h"
#include "app/frmTalvo.h"
#include "db/ModMainpub.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/ReportReading.h"
#include "tests/support/WindowRunEnd.h"
#include "tools/SampleGenerator.h"
#include "update/UpdateRun.h"

using namespace talvo;
using talvo::test::clickAndWait;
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

    // Holds the run's thread when it reaches the person with this key, until released (at most
    // a minute); `reached` is called on the window's thread as it gets there. The statement log
    // is the one place where the run says, statement by statement, where it is.
    void holdAt(const std::string& key, std::function<void()> reached) {
        ModMainpub::connection->setStatementLog(
            [this, key, reached = std::move(reached), held = false](std::string_view text) mutable {
                if (held || text.find("序号='" + key + "'") == std::string_view::npos)
                    return;
                held = true;
                QMetaObject::invokeMethod(qApp, reached, Qt::QueuedConnection);
                released = hold.tryAcquire(1, 60'000);
            });
    }

    const long persons = 40;
    PayrollFolder folder{false};
    frmTalvo form;
    std::optional<int> endedWith;
    QSemaphore hold;
    bool released = false;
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
    void setStatus(const std::string& caption) override {
        form.setStatus(QString::fromStdString(caption));
    }
    void setProgressMax(float max) override { form.setProgressMax(static_cast<int>(max)); }
    void setProgressValue(float value) override {
        form.setProgressValue(static_cast<int>(value));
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

// The window system's own close request (a window manager's close, Alt+F4, the title bar's ×):
// it comes through the platform's event queue, as the window system delivers it.
void closeFromTheWindowSystem(frmTalvo& form) {
    QWindowSystemInterface::handleCloseEvent(form.windowHandle());
}

}  // namespace

TEST_F(WindowRun, ClickingTheButtonUpdatesEveryPersonAndEndsDisabled) {
    MessageBoxCatcher boxes;
    ASSERT_TRUE(clickAndWait(form));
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

TEST_F(WindowRun, TheWindowPaintsTheStatusLineDuringTheRun) {
    // No persons: the bar never moves, so only the status line's own changes are painted.
    folder.exec("DELETE FROM dab");
    PaintCounter statusPaints;
    form.Label2->installEventFilter(&statusPaints);
    ASSERT_TRUE(clickAndWait(form));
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

TEST_F(WindowRun, AStatementRefusedDuringTheRunGivesTheClerkHerSentenceAndEndsTheProgram) {
    folder.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE ON dab WHEN old.序号='000005' "
        "BEGIN SELECT RAISE(ABORT, '人员档案已被锁定'); END");
    MessageBoxCatcher boxes;
    ASSERT_TRUE(clickAndWait(form));
    ASSERT_EQ(boxes.seen().size(), 1u);
    const auto& box = boxes.seen().front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QString::fromUtf8("提示信息"));
    EXPECT_TRUE(box.text.contains(QString::fromUtf8("此前 4 位人员的更新已保存")))
        << box.text.toStdString();
    // The engine's words and the statement are in the details, not in the clerk's text.
    EXPECT_FALSE(box.text.contains(QString::fromUtf8("语句："))) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QString::fromUtf8("数据库引擎代码"))) << box.text.toStdString();
    EXPECT_TRUE(box.details.contains(QString::fromUtf8("人员档案已被锁定")))
        << box.details.toStdString();
    EXPECT_TRUE(box.details.contains(QString::fromUtf8("语句："))) << box.details.toStdString();
    EXPECT_EQ(endedWith, exitFailed);
}

TEST_F(WindowRun, WithoutABackupNothingIsWrittenAndTheButtonStaysForAnotherTry) {
    std::string before = test::readFileBytes(folder.databasePath());
    {
        MessageBoxCatcher boxes;
        test::FileSizeLimit full(4096);
        ASSERT_TRUE(clickAndWait(form));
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
    ASSERT_TRUE(clickAndWait(form));  // with room again, the run goes through
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_FALSE(form.Command1->isEnabled());
}

TEST_F(WindowRun, TheWindowSystemsCloseDuringTheRunAsksAndYesRollsBackTheWholeRun) {
    std::string before = test::readFileBytes(folder.databasePath());
    bool inputWasOff = false;
    holdAt("000020", [&] {
        inputWasOff = !form.Command1->isEnabled();
        closeFromTheWindowSystem(form);
    });
    MessageBoxCatcher boxes(QMessageBox::Yes);
    boxes.answered = [&] { hold.release(); };
    ASSERT_TRUE(clickAndWait(form));

    EXPECT_TRUE(released);
    ASSERT_EQ(boxes.seen().size(), 2u);
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_EQ(boxes.seen()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.seen()[0].text,
              QString::fromUtf8("正在更新，确定要取消吗？（已更新的内容将全部撤销）"));
    for (const auto& box : boxes.seen())
        EXPECT_EQ(box.title, QString::fromUtf8("提示信息"));
    EXPECT_TRUE(
        boxes.seen()[1].text.startsWith(QString::fromUtf8("已取消，本次更新未作任何改动。")))
        << boxes.seen()[1].text.toStdString();
    EXPECT_TRUE(inputWasOff);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(endedWith, exitCancelled);
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));
    auto reports = test::reportNames(folder.nativeFolder());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(test::outcomeOf(folder.nativeFolder() + "/" + reports.front()),
              std::vector<std::string>{"已取消，本次更新未作任何改动。"});
}

TEST_F(WindowRun, DuringTheRunTheWindowPaintsAndNoToTheCloseLetsTheRunFinish) {
    PaintCounter noticePaints;
    form.Label1[0]->installEventFilter(&noticePaints);
    holdAt("000020", [&] {
        // What the window system asks while the run is held: a part of the window to paint
        // again (as when it is uncovered), and to close.
        noticePaints.paints = 0;
        form.Label1[0]->update();
        closeFromTheWindowSystem(form);
    });
    MessageBoxCatcher boxes(QMessageBox::No);
    boxes.answered = [&] { hold.release(); };
    ASSERT_TRUE(clickAndWait(form));
    form.Label1[0]->removeEventFilter(&noticePaints);

    EXPECT_TRUE(released);
    EXPECT_GE(noticePaints.paints, 1);  // painted while the run's thread was held
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].icon, QMessageBox::Question);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(endedWith);
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
    EXPECT_EQ(folder.value("select count(*) from jtwj where 执行年月='2010.07'"), "1");
    EXPECT_GT(std::stoi(folder.value("select count(*) from gzbd where 执行年月='2010.07'")), 0);
}

TEST_F(WindowRun, ASignalToEndTheProgramDuringTheRunRollsItBackWithoutAskingAndEnds130) {
    std::string before = test::readFileBytes(folder.databasePath());
    ModMainpub::connection->setStatementLog([held = false](std::string_view text) mutable {
        if (!held && text.find("序号='000020'") != std::string_view::npos) {
            held = true;
            raise(SIGTERM);  // as when the session ends
        }
    });
    MessageBoxCatcher boxes;
    ASSERT_TRUE(clickAndWait(form));
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(endedWith, exitCancelled);
    EXPECT_EQ(test::readFileBytes(folder.databasePath()), before);
    EXPECT_FALSE(std::filesystem::exists(folder.databasePath() + "-journal"));
}

TEST_F(WindowRun, EachRunStartsWithItsCancelClear) {
    // A signal before the click (no run to cancel yet) does not cancel the run that follows:
    // the window's run watches from its own start.
    {
        update::CancelSignals earlier;
        raise(SIGTERM);
        ASSERT_TRUE(earlier.requested());
    }
    MessageBoxCatcher boxes;
    ASSERT_TRUE(clickAndWait(form));
    EXPECT_FALSE(endedWith);
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("津贴更新完毕，请检查！"));
}
