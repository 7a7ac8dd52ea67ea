#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/Words.h"
#include "update/safeguard/CancelSignals.h"
#include "update/Captions.h"
#include "update/SafeguardedRun.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace talvo {

class QueuedRunView;
class RunSummaryPanel;

namespace update {
struct BackupFacts;
}

// The program's one window: two notices, the start button, a status line and a progress bar.
// The run works on a thread of its own; the window's thread keeps painting, moving and hearing
// a request to close, which during a run asks whether to cancel it.
class frmTalvo : public QWidget {
    Q_OBJECT

  public:
    static constexpr const char* caption = captions::programTitle;
    static constexpr const char* missingDatabaseNotice = captions::missingDatabaseNotice;
    static constexpr const char* noticeTitle = words::noticeTitle;
    static constexpr const char* designStatus = captions::designStatus;
    static constexpr const char* cancelQuestion = words::cancelQuestion;

    explicit frmTalvo(QWidget* parent = nullptr);
    // A run still going is cancelled and waited for: it must not outlive the window it reports to.
    ~frmTalvo() override;

    // Runs before the window is first shown. True when zod.mdb lies beside the program and the
    // shared connection is open; false after the warning box, when the program must end.
    // Errors while opening the database are raised to the caller.
    bool Form_Load();

    QFrame* Picture1;
    QPushButton* Command1;
    QProgressBar* Prb1;
    std::array<QLabel*, 2> Label1;
    QLabel* Label2;
    // The last statement the run built, read from the run once it has ended.
    std::string strSQL;
    // Where Prb1 was, once a run has ended: the counts, the report, the backup, the buttons.
    RunSummaryPanel* Summary;

    // A run is going: from the click until its end has been shown.
    bool running() const { return runThread_ != nullptr; }

  signals:
    // The program ends with this status: an error ended the run (2), or it was cancelled (130).
    void programEnded(int status);
    // The run's end has been shown (the end panel, a box, or the window closing).
    void runFinished();

  public slots:
    void Command1_Click();

    // What the run shows, on the window's thread.
    void showStatus();
    void setStatus(const QString& caption);
    void setProgressMax(int max);
    void setProgressValue(int value);
    void hideProgress();
    void disableStart();

  protected:
    // During a run the window is not closed at once: the clerk is asked whether to cancel, and
    // a cancelled run is rolled back before the window closes.
    void closeEvent(QCloseEvent* event) override;

  private:
    struct RunEnd {
        std::optional<update::SafeguardedRunResult> result;
        std::exception_ptr error;
    };

    void startRun();
    // On the window's thread, once the run's thread has ended.
    void runEnded();
    void showEnd(const RunEnd& end, bool signalled);
    // The question a close request during the run asks: 是 cancels the run.
    void askToCancel();
    // The error that ended the run or the start: its box, then the program's end.
    void endWithError(std::exception_ptr error);
    // When the file holds this program's document already: whether the clerk wants to update
    // it again (No unless chosen). The box also offers to put back the newest backup taken
    // before the standard was applied.
    bool repeatConfirmed();
    // The end panel's undo: this run's backup back into the file, after a question.
    void undoRun(const QString& backupPath);
    // Puts a backup back through the restore talvo-cli --restore uses and says what the file
    // holds then. The shared connection is closed first: the restore must hold the file alone.
    bool restore(const update::BackupFacts& backup);
    // The restore's question, naming the backup and the database by their file names.
    std::string restoreQuestion(const update::BackupFacts& backup) const;
    // The run has ended with a cancel: says so, then closes the window.
    void endCancelled(const update::SafeguardedRunResult& result, bool signalled);
    // A modal box with the title "提示信息", the warning icon (unless told) and one OK button.
    void showNotice(const std::string& text, QMessageBox::Icon icon = QMessageBox::Warning);
    bool askYesNo(const std::string& text);

    std::optional<update::CancelSignals> cancelSignals_;  // from the click to the run's end
    std::unique_ptr<QueuedRunView> view_;
    QThread* runThread_ = nullptr;
    RunEnd runEnd_;  // written by the run's thread, read once it has finished
    std::string databasePath_;
    QPointer<QMessageBox> question_;  // the cancel question, while it is open
    bool askPending_ = false;         // a close request came; the question is on its way
    bool endPending_ = false;         // the run ended while the question was open
    bool closing_ = false;
};

}  // namespace talvo
