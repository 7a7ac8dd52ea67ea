#include "RunSummaryPanel.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace talvo {

RunSummaryPanel::RunSummaryPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("RunSummary");
    // Laid out inside the 463 × 50 pixels below the status line: the counts on the first line,
    // the backup and the button on the second.
    counts = new QLabel(this);
    counts->setObjectName("RunSummaryCounts");
    counts->setGeometry(0, 0, 463, 18);
    backup = new QLabel(this);
    backup->setObjectName("RunSummaryBackup");
    backup->setGeometry(0, 23, 330, 22);
    backup->setTextInteractionFlags(Qt::TextSelectableByMouse);
    openReport = new QPushButton(QString::fromUtf8(openReportCaption), this);
    openReport->setObjectName("OpenReport");
    openReport->setGeometry(346, 21, 117, 25);
    connect(openReport, &QPushButton::clicked, this, &RunSummaryPanel::openReportFile);
    setVisible(false);
}

void RunSummaryPanel::showOutcome(const QString& countsText, const QString& backupName,
                                  const QString& reportPath) {
    counts->setText(countsText);
    backup->setText(backupName.isEmpty() ? QString() : QString::fromUtf8("备份：") + backupName);
    backup->setToolTip(backupName);
    reportPath_ = reportPath;
    openReport->setEnabled(!reportPath.isEmpty());
    setVisible(true);
}

void RunSummaryPanel::openReportFile() {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(reportPath_)))
        emit reportNotOpened(reportPath_);
}

}  // namespace talvo
