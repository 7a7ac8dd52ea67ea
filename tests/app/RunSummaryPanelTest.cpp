/*
 * Tests the summary panel shown at a run's end and the Chinese captions of standard buttons. The
 * first test swaps the desktop's handler for file URLs for a recorder, so clicking the panel's
 * report button can be checked without opening anything. It then shows one outcome that wrote a
 * backup and a report, and one that wrote neither. The second test installs the translations on
 * the running application and reads the captions of a question box's Ok and Cancel buttons.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/QtTranslations.h"
#include "app/RunSummaryPanel.h"

using namespace talvo;

namespace {

// Stands in for the desktop: receives the URLs the program asks it to open.
class DesktopOpener : public QObject {
    Q_OBJECT
  public:
    // Registering for the "file" scheme sends each QDesktopServices::openUrl of a local path to
    // open instead of the desktop; the destructor unregisters so the handler does not outlive the
    // test.
    DesktopOpener() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~DesktopOpener() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

TEST(RunSummaryPanel, TheButtonOpensTheReportOnTheDesktop) {
    RunSummaryPanel panel;
    EXPECT_FALSE(panel.isVisibleTo(nullptr));
    DesktopOpener desktop;
    // A path with Chinese folder and file names shows that both the URL and the local path taken
    // back out of it keep those characters intact.
    const QString report = QString::fromUtf8("/media/u/工资/津贴更新明细-20240101-000000.xlsx");
    panel.showOutcome(QString::fromUtf8("共 3 人"), "zod.mdb.bak-20240101-000000", report);
    EXPECT_TRUE(panel.isVisibleTo(nullptr));
    EXPECT_EQ(panel.counts->text(), QString::fromUtf8("共 3 人"));
    EXPECT_EQ(panel.backup->text(), QString::fromUtf8("备份：zod.mdb.bak-20240101-000000"));
    EXPECT_EQ(panel.report->text(),
              QString::fromUtf8("更新明细：津贴更新明细-20240101-000000.xlsx"));
    EXPECT_FALSE(panel.undo->isHidden());
    EXPECT_EQ(panel.openReport->text(), QString::fromUtf8("打开更新明细"));
    panel.openReport->click();
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(report));
    EXPECT_EQ(desktop.opened[0].toLocalFile(), report);

    // Empty backup and report names stand for a run that left neither: the backup line is cleared,
    // the report button disabled and undo hidden.
    panel.showOutcome(QString::fromUtf8("预览"), "", "");  // a preview that wrote no report
    EXPECT_EQ(panel.backup->text(), QString());
    EXPECT_FALSE(panel.openReport->isEnabled());
    EXPECT_TRUE(panel.undo->isHidden());  // nothing to undo
}

TEST(QtTranslations, StandardButtonsReadChinese) {
    ASSERT_TRUE(installChineseTranslations(*qApp));
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
    // Accelerator marks are removed and only the start is compared, so anything a translation adds
    // after the Chinese words still passes.
    EXPECT_TRUE(
        box.button(QMessageBox::Ok)->text().remove('&').startsWith(QString::fromUtf8("确定")))
        << box.button(QMessageBox::Ok)->text().toStdString();
    EXPECT_TRUE(
        box.button(QMessageBox::Cancel)->text().remove('&').startsWith(QString::fromUtf8("取消")))
        << box.button(QMessageBox::Cancel)->text().toStdString();
}

#include "RunSummaryPanelTest.moc"
