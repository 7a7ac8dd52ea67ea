#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <string>

#include "update/Captions.h"
#include "update/RunView.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace talvo {

class RunSummaryPanel;

namespace update {
class CancelSignals;
}

// The program's one window: two notices, the start button, a status line and a progress bar.
class frmTalvo : public QWidget, public update::RunView {
    Q_OBJECT

  public:
    static constexpr const char* caption = captions::programTitle;
    static constexpr const char* missingDatabaseNotice = captions::missingDatabaseNotice;
    static constexpr const char* noticeTitle = "提示信息";
    static constexpr const char* designStatus = captions::designStatus;

    explicit frmTalvo(QWidget* parent = nullptr);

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
    // Where Prb1 was, once a run has ended: the counts, the backup and the report's button.
    RunSummaryPanel* Summary;

    // RunView
    void showStatus() override;
    void setStatus(const std::string& caption) override;
    void setProgressMax(float max) override;
    void setProgressValue(float value) override;
    void hideProgress() override;
    void disableStart() override;
    // Lets the window system in at most about 30 times a second: paints what was uncovered and
    // a close request, which asks whether to cancel.
    bool cancelRequested() override;

    static constexpr const char* cancelQuestion =
        "津贴正在更新。关闭窗口将取消本次更新，已做的更新全部撤销，数据库保持更新前的样子。\n\n"
        "要取消本次更新吗？";

  signals:
    // An error ended the run: the program ends with this status.
    void programEnded(int status);

  public slots:
    void Command1_Click();

  protected:
    // During a run the window is not closed at once: the clerk is asked whether to cancel, and
    // a cancelled run is rolled back before the window closes.
    void closeEvent(QCloseEvent* event) override;

  private:
    // When the file holds this program's document already: whether the clerk wants to update
    // it again (No unless chosen).
    bool repeatConfirmed();
    // The run has ended with a cancel: says so, then closes the window.
    void endCancelled(const std::string& reportPath, bool reportComplete);
    // A modal box with the title "提示信息", the warning icon and one OK button.
    void showNotice(const std::string& text);
    // Paints the status line and the bar at once, at most about 30 times a second; the run
    // holds the window's thread, so nothing else would paint them.
    void repaintProgress(bool force = false);

    QElapsedTimer sinceRepaint_;
    QElapsedTimer sinceEvents_;
    bool running_ = false;
    bool asking_ = false;
    bool cancel_ = false;
    const update::CancelSignals* signals_ = nullptr;  // while a run is going
};

}  // namespace talvo
