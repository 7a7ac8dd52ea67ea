#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace talvo {

// What the window shows where the progress bar was once a run has ended: the run's counts, the
// backup's file name, and a button that opens the report in the desktop's spreadsheet program.
class RunSummaryPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* openReportCaption = "打开更新明细";

    explicit RunSummaryPanel(QWidget* parent = nullptr);

    // Fills the panel and shows it. An empty backup name (a preview) shows no backup line.
    void showOutcome(const QString& counts, const QString& backupName, const QString& reportPath);

    QLabel* counts;
    QLabel* backup;
    QPushButton* openReport;

  signals:
    // The desktop could not open the report.
    void reportNotOpened(const QString& reportPath);

  private:
    void openReportFile();

    QString reportPath_;
};

}  // namespace talvo
