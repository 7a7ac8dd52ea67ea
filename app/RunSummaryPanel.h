#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace talvo {

// What the window shows where the progress bar was once a run has ended: the run's counts, the
// report's and the backup's file names, a button that opens the report in the desktop's
// spreadsheet program and one that undoes the run by putting its backup back.
class RunSummaryPanel : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* openReportCaption = "打开更新明细";

    explicit RunSummaryPanel(QWidget* parent = nullptr);

    // Fills the panel and shows it. An empty backup path (a preview) shows no backup line and
    // offers no undo; an empty report path (a report that could not be completed) offers no
    // report to open.
    void showOutcome(const QString& counts, const QString& backupPath, const QString& reportPath);
    // After an undo: the run's backup is what the file holds again; nothing more to undo.
    void showUndone(const QString& text);

    QLabel* counts;
    QLabel* report;
    QLabel* backup;
    QPushButton* openReport;
    QPushButton* undo;

  signals:
    // The desktop could not open the report.
    void reportNotOpened(const QString& reportPath);
    // The clerk asked to put the run's backup back.
    void undoRequested(const QString& backupPath);

  private:
    void openReportFile();

    QString reportPath_;
    QString backupPath_;
};

}  // namespace talvo
