/*
 * Tests the frmTalvo window in two groups. The layout tests build the form and compare its title,
 * fixed size, the rectangle of each control, its captions, its colours and its focus order against
 * fixed values. The start-up tests run startUp on the form inside a temporary payroll folder, with
 * a database placed, missing, locked with another password or left with a journal. They then check
 * the returned exit code, the message boxes caught by MessageBoxCatcher, whether Command1 is
 * enabled and whether the form was ever shown. ModMainpub::connection is shared between tests, so
 * the tests that open it reset it before they end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/StartUp.h"
#include "app/frmTalvo.h"
#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "platform/EngineMessage.h"
#include "tests/support/InterruptedWrite.h"
#include "tests/support/MessageBoxCatcher.h"
#include "tests/support/PayrollFolder.h"
#include "tests/support/PayrollState.h"
#include "tools/PayrollDatabase.h"
#include "tools/SampleGenerator.h"

using namespace talvo;
using talvo::test::MessageBoxCatcher;
using talvo::test::PayrollFolder;

namespace {

// Counts the times a widget is shown.
class ShowCounter : public QObject {
  public:
    // Number of Show events seen since the filter was installed; a count of zero after startUp
    // proves the form never appeared.
    int shows = 0;
    // Returning false only counts the event: every event, Show included, still reaches the form as
    // usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

// A payroll folder holding a sample database of a few persons.
struct SampleFolder : PayrollFolder {
    // The first number is the person count, as the 12-person sample {12, 5} in the command-line
    // tests shows.
    SampleFolder() : PayrollFolder(false) { sample::writeSample(nativeFolder(), {20, 3}); }
};

}  // namespace

// Minimum equal to maximum means the form cannot be resized; the background texture is compared at
// 494×259 as it stands.
TEST(frmTalvoLayout, ControlsStandWhereTheFormPlacedThem) {
    frmTalvo form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("澄岚市机关单位津贴更新专用"));
    EXPECT_EQ(form.size(), QSize(494, 258));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.windowIcon().availableSizes().value(0), QSize(32, 32));
    EXPECT_EQ(form.palette().brush(QPalette::Window).texture().size(), QSize(494, 259));

    // Each control paired with the rectangle it must occupy, in its parent's coordinates.
    struct Case {
        QWidget* control;
        QRect geometry;
    } cases[] = {
        {form.Picture1, {0, 42, 495, 215}}, {form.Command1, {348, 92, 123, 25}},
        {form.Prb1, {14, 162, 463, 27}},    {form.Label1[0], {30, 26, 435, 27}},
        {form.Label2, {16, 138, 189, 21}},  {form.Label1[1], {28, 62, 383, 23}},
    };
    // The object name printed on a failure tells which control is out of place.
    for (const auto& c : cases)
        EXPECT_EQ(c.control->geometry(), c.geometry) << c.control->objectName().toStdString();
    // Every control except Picture1 lies inside Picture1, so their rectangles are relative to it:
    // Command1 at (348, 92) stands at (348, 134) in the form, Picture1 being at (0, 42).
    for (QWidget* inside : {(QWidget*)form.Command1, (QWidget*)form.Prb1, (QWidget*)form.Label1[0],
                            (QWidget*)form.Label2, (QWidget*)form.Label1[1]})
        EXPECT_EQ(inside->parentWidget(), form.Picture1);
}

TEST(frmTalvoLayout, CaptionsColoursAndStates) {
    frmTalvo form;
    EXPECT_EQ(form.Command1->text(), QString::fromUtf8("点我开始更新"));
    EXPECT_EQ(form.Label1[0]->text(),
              QString::fromUtf8("    "
                                "本程序只适用于澄岚市机关人员的津贴更新，其它地区其它单位请不要使用"
                                "，以免造成工资额发生变化！"));
    EXPECT_EQ(form.Label1[1]->text(),
              QString::fromUtf8("    2010年7月执行的rize[2011]01z文,请核对是否是执行单位"));
    EXPECT_EQ(form.Label2->text(), QString::fromUtf8("正在更新津贴标准......"));
    // autoFillBackground is what makes the white Window colour actually paint behind the red text.
    for (QLabel* notice : form.Label1) {
        EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(notice->palette().color(QPalette::Window), QColor(255, 255, 255));
        EXPECT_TRUE(notice->autoFillBackground());
    }
    EXPECT_EQ(form.Label2->palette().color(QPalette::Window), QColor(255, 255, 255));
    // Label2 shares the white background but must not take the notices' red text.
    EXPECT_NE(form.Label2->palette().color(QPalette::WindowText), QColor(255, 0, 0));

    // isVisible is only meaningful once the form is shown; Label2 stays hidden at first while the
    // progress bar is visible.
    form.show();
    EXPECT_FALSE(form.Label2->isVisible());
    EXPECT_TRUE(form.Prb1->isVisible());
    EXPECT_EQ(form.Prb1->minimum(), 0);
    EXPECT_EQ(form.Prb1->maximum(), 100);
    EXPECT_TRUE(form.Command1->isEnabled());

    // Walks the focus chain from Picture1 and records only the six controls, so widgets in between
    // are ignored and the result is their tab order.
    std::vector<QWidget*> order;
    QWidget* w = form.Picture1;
    std::vector<QWidget*> expected = {form.Picture1,  form.Command1, form.Prb1,
                                      form.Label1[0], form.Label2,   form.Label1[1]};
    // The walk starts at Picture1 itself, so Picture1 is recorded first.
    do {
        if (std::find(expected.begin(), expected.end(), w) != expected.end())
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != form.Picture1 && order.size() < expected.size());
    EXPECT_EQ(order, expected);
}

// Next to a sample database, startUp returns no exit code, shows no box and opens the shared
// connection. The connection string is the fixed drive form, not the temporary folder's real path.
TEST(frmTalvoStartUp, BesideAPayrollDatabaseTheWindowIsReady) {
    SampleFolder folder;
    frmTalvo form;
    MessageBoxCatcher boxes;
    EXPECT_EQ(startUp(form), std::nullopt);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_TRUE(form.Command1->isEnabled());
    ASSERT_TRUE(ModMainpub::connection);
    EXPECT_TRUE(ModMainpub::connection->isOpen());
    EXPECT_EQ(ModMainpub::connection->CursorLocation, 3);
    EXPECT_EQ(ModMainpub::connection->ConnectionString,
              "DRIVER={Microsoft Access Driver (*.mdb)};DBQ=D:\\工资\\zod.MDB;pwd=（)#&~+$?5127");

    form.show();
    // Lets the shown form paint before grab; the screenshot goes to a screenshots folder under the
    // working directory.
    QApplication::processEvents();
    QDir().mkpath("screenshots");
    EXPECT_TRUE(form.grab().save("screenshots/ready-window.png"));
    // Closes the shared connection so that the next test starts without one.
    ModMainpub::connection.reset();
}

TEST(frmTalvoStartUp, WithoutTheDatabaseOnlyTheWarningIsShown) {
    PayrollFolder folder(false);
    frmTalvo form;
    // The filter is installed before startUp, so a show at any point during start-up would be
    // counted.
    ShowCounter shows;
    form.installEventFilter(&shows);
    MessageBoxCatcher boxes;
    // Without a database, exactly one warning box with a single Ok button appears, Command1 is
    // disabled and the window never shows.
    EXPECT_EQ(startUp(form), exitRefused);
    ASSERT_EQ(boxes.seen().size(), 1u);
    const auto& box = boxes.seen().front();
    EXPECT_EQ(box.title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(box.text, QString::fromUtf8("请把该津贴更新程序放在U盘工资目录下再运行！"));
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_FALSE(form.Command1->isEnabled());
    EXPECT_EQ(shows.shows, 0);
}

TEST(frmTalvoStartUp, AWrongPasswordEndsWithTheErrorBox) {
    PayrollFolder folder(false);
    // Creates a database at the expected path but with a different password, so opening it fails.
    sample::NewPayrollDatabase(folder.databasePath(), "another password");
    frmTalvo form;
    ShowCounter shows;
    form.installEventFilter(&shows);
    MessageBoxCatcher boxes;
    EXPECT_EQ(startUp(form), exitFailed);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen().front().icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen().front().title, QString::fromUtf8("提示信息"));
    // The number is for whoever looks into it: in the box's details.
    EXPECT_FALSE(boxes.seen().front().text.contains("3031"))
        << boxes.seen().front().text.toStdString();
    EXPECT_TRUE(boxes.seen().front().details.contains("3031"))
        << boxes.seen().front().details.toStdString();
    EXPECT_TRUE(boxes.seen().front().text.contains(QString::fromUtf8("密码")))
        << boxes.seen().front().text.toStdString();
    EXPECT_EQ(shows.shows, 0);
    ModMainpub::connection.reset();
}

TEST(frmTalvoStartUp, AJournalLeftByAnInterruptedWriteIsRolledBackAndSaidSo) {
    SampleFolder folder;
    // The state is read before the interrupted write is left, so the last comparison proves the
    // rollback restored exactly this state.
    auto before = test::readPayrollState(folder.databasePath());
    test::leaveInterruptedWrite(folder.databasePath());
    frmTalvo form;
    MessageBoxCatcher boxes;
    // A rolled-back journal still lets start-up succeed: one box carries journalRolledBackNotice
    // and the button stays enabled.
    EXPECT_EQ(startUp(form), std::nullopt);
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen().front().title, QString::fromUtf8("提示信息"));
    EXPECT_EQ(boxes.seen().front().text, QString::fromUtf8(journalRolledBackNotice));
    EXPECT_TRUE(form.Command1->isEnabled());
    // Closes the shared connection before the file is read back.
    ModMainpub::connection.reset();
    EXPECT_EQ(test::readPayrollState(folder.databasePath()), before);
}
