/*
 * Builds a fixed-layout panel of three labels and two buttons that stays hidden until showOutcome
 * fills it from a run's counts, backup path and report path. The paths are stored so the buttons
 * can act on them later. The report button asks the desktop to open the stored report and emits
 * reportNotOpened if that fails, and the undo button emits undoRequested with the stored backup
 * path. showUndone then replaces the counts text and disables undo.
 */
#include "RunSummaryPanel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "app/Words.h"

namespace talvo {

namespace {

// Labels are made mouse-selectable so their file names can be copied; the counts label turns this
// off again.
QLabel* nameLabel(QWidget* parent, const char* objectName, const QRect& geometry) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setGeometry(geometry);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

}  // namespace

RunSummaryPanel::RunSummaryPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("RunSummary");
    // Laid out inside the 463 × 53 pixels below the status line: the counts on the first line,
    // the report and the backup below it, the two buttons beside them.
    counts = nameLabel(this, "RunSummaryCounts", QRect(0, 0, 463, 17));
    counts->setTextInteractionFlags(Qt::NoTextInteraction);
    report = nameLabel(this, "RunSummaryReport", QRect(0, 18, 280, 17));
    backup = nameLabel(this, "RunSummaryBackup", QRect(0, 35, 280, 17));
    openReport = new QPushButton(QString::fromUtf8(words::openReportCaption), this);
    openReport->setObjectName("OpenReport");
    openReport->setGeometry(283, 22, 88, 26);
    undo = new QPushButton(QString::fromUtf8(words::undoCaption), this);
    undo->setObjectName("UndoRun");
    undo->setGeometry(375, 22, 88, 26);
    // Enter opens the report: the button the clerk most likely wants, and the harmless one.
    openReport->setAutoDefault(true);
    undo->setAutoDefault(false);
    connect(openReport, &QPushButton::clicked, this, &RunSummaryPanel::openReportFile);
    // The lambda reads backupPath_ when clicked, so it sends whatever the latest showOutcome
    // stored.
    connect(undo, &QPushButton::clicked, this, [this] { emit undoRequested(backupPath_); });
    setVisible(false);
}

void RunSummaryPanel::showOutcome(const QString& countsText, const QString& backupPath,
                                  const QString& reportPath) {
    counts->setText(countsText);
    QString reportName = QFileInfo(reportPath).fileName();
    // QFileInfo of an empty path gives an empty name, so the label is cleared instead of showing a
    // bare prefix; the tooltip still carries the full path.
    report->setText(reportName.isEmpty() ? QString()
                                         : QString::fromUtf8(words::reportLabel) + reportName);
    report->setToolTip(reportPath);
    QString backupName = QFileInfo(backupPath).fileName();
    backup->setText(backupName.isEmpty() ? QString()
                                         : QString::fromUtf8(words::backupLabel) + backupName);
    backup->setToolTip(backupPath);
    reportPath_ = reportPath;
    backupPath_ = backupPath;
    openReport->setEnabled(!reportPath.isEmpty());
    undo->setVisible(!backupPath.isEmpty());
    undo->setEnabled(!backupPath.isEmpty());
    setVisible(true);
    // Default and focus go to the report button only when a report exists, so Enter never lands on
    // a disabled button.
    if (openReport->isEnabled()) {
        openReport->setDefault(true);
        openReport->setFocus(Qt::OtherFocusReason);
    }
}

void RunSummaryPanel::showUndone(const QString& text) {
    counts->setText(text);
    undo->setEnabled(false);
}

void RunSummaryPanel::openReportFile() {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(reportPath_)))
        emit reportNotOpened(reportPath_);
}

}  // namespace talvo
