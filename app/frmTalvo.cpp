#include "frmTalvo.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <new>
#include <optional>

#include "QueuedRunView.h"
#include "RunSummaryPanel.h"
#include "StartUp.h"
#include "db/ClerkWords.h"
#include "db/ModMainpub.h"
#include "fs/basFSO.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "update/safeguard/AlreadyApplied.h"
#include "update/safeguard/Backup.h"
#include "update/safeguard/BackupChoice.h"
#include "update/safeguard/Restore.h"

namespace talvo {

namespace {

// Positions in twips, as the form was laid out; 15 twips make a pixel.
QRect twips(int left, int top, int width, int height) {
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QLabel* label(QWidget* parent, const char* caption, const QRect& geometry, const QColor& text) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setGeometry(geometry);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setAutoFillBackground(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, text);
    l->setPalette(palette);
    return l;
}

// Runs `work` on a thread of its own while the window's loop goes on painting; input waits
// until it is done. Its error, if any, is raised here.
template <class Work>
void offTheWindowThread(Work work) {
    std::exception_ptr error;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    thread->start();
    if (thread->isRunning() || thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    else
        work();  // no thread to be had (memory, limits): the window waits instead of freezing
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}

}  // namespace

frmTalvo::frmTalvo(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QString::fromUtf8(caption));
    setWindowIcon(QIcon(QPixmap(":/talvo/icon.bmp")));
    setFixedSize(494, 258);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(QPixmap(":/talvo/background.bmp")));
    setPalette(background);

    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);

    Picture1 = new QFrame(this);
    Picture1->setObjectName("Picture1");
    Picture1->setGeometry(twips(0, 630, 7425, 3225));
    Picture1->setAutoFillBackground(true);
    QPalette panel = Picture1->palette();
    panel.setColor(QPalette::Window, QColor(236, 241, 245));
    Picture1->setPalette(panel);

    Command1 = new QPushButton(QString::fromUtf8(words::startCaption), Picture1);
    Command1->setObjectName("Command1");
    Command1->setGeometry(twips(5220, 1380, 1845, 375));

    Prb1 = new QProgressBar(Picture1);
    Prb1->setObjectName("Prb1");
    Prb1->setGeometry(twips(210, 2430, 6945, 405));
    Prb1->setRange(0, 100);
    Prb1->setValue(0);
    Prb1->setTextVisible(false);

    const QColor red(255, 0, 0);
    Label1[0] = label(Picture1, captions::regionNotice, twips(450, 390, 6525, 405), red);
    Label1[0]->setObjectName("Label1_0");
    Label2 = label(Picture1, designStatus, twips(240, 2070, 2835, 315),
                   palette().color(QPalette::WindowText));
    Label2->setObjectName("Label2");
    Label2->setWordWrap(false);
    Label2->setVisible(false);
    Label1[1] = label(Picture1, captions::documentNotice, twips(420, 930, 5745, 345), red);
    Label1[1]->setObjectName("Label1_1");

    Summary = new RunSummaryPanel(Picture1);
    Summary->setGeometry(twips(210, 2400, 6945, 795));
    connect(Summary, &RunSummaryPanel::reportNotOpened, this, [this](const QString& path) {
        showNotice(words::reportNotOpened + path.toStdString());
    });
    connect(Summary, &RunSummaryPanel::undoRequested, this, &frmTalvo::undoRun);

    // Enter on the button starts the run, as Space does; it has the focus from the start.
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    Command1->setFocus(Qt::OtherFocusReason);

    QWidget* tabOrder[] = {Picture1, Command1, Prb1, Label1[0], Label2, Label1[1]};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(Command1, &QPushButton::clicked, this, &frmTalvo::Command1_Click);
}

frmTalvo::~frmTalvo() {
    if (runThread_) {
        view_->cancel();
        runThread_->wait();
    }
}

bool frmTalvo::Form_Load() {
    std::string databasePath = FileSystemObject().programFolder() + "\\zod.mdb";
    if (basFSO::IsFilePresent(databasePath)) {
        Connection& connection =
            ModMainpub::openSharedConnection(FileSystemObject().programFolder());
        databasePath_ = connection.filePath();
        if (connection.journalRolledBackAtOpen())
            showNotice(journalRolledBackNotice);
        else if (connection.journalIgnoredAtOpen())
            showNotice(journalIgnoredNotice);
        Command1->setEnabled(true);
        return true;
    }
    Command1->setEnabled(false);
    showNotice(basFSO::missingDatabaseNoticeFor(missingDatabaseNotice));
    return false;
}

void frmTalvo::Command1_Click() {
    if (runThread_ || !ModMainpub::connection)
        return;
    try {
        if (update::standardAlreadyApplied(*ModMainpub::connection) && !repeatConfirmed())
            return;
    } catch (...) {
        return endWithError(std::current_exception());
    }
    startRun();
}

void frmTalvo::startRun() {
    // The button stays off until the run has ended: no queued click can start it again.
    Command1->setEnabled(false);
    // A signal to end the program (the session ending) cancels the run without asking.
    cancelSignals_.emplace();
    view_ = std::make_unique<QueuedRunView>(*cancelSignals_);
    const auto queued = Qt::QueuedConnection;
    connect(view_.get(), &QueuedRunView::statusShown, this, &frmTalvo::showStatus, queued);
    connect(view_.get(), &QueuedRunView::statusChanged, this, &frmTalvo::setStatus, queued);
    connect(view_.get(), &QueuedRunView::progressMaxChanged, this, &frmTalvo::setProgressMax,
            queued);
    connect(view_.get(), &QueuedRunView::progressValueChanged, this, &frmTalvo::setProgressValue,
            queued);
    connect(view_.get(), &QueuedRunView::progressHidden, this, &frmTalvo::hideProgress, queued);
    connect(view_.get(), &QueuedRunView::startDisabled, this, &frmTalvo::disableStart, queued);

    // The shared connection belongs to the run's thread until it has ended: the window's
    // thread does not touch it meanwhile.
    runEnd_ = {};
    runThread_ = QThread::create([this, view = view_.get()] {
        try {
            runEnd_.result = update::runWithSafeguards(*ModMainpub::connection, *view, false,
                                                       std::time(nullptr));
        } catch (...) {
            runEnd_.error = std::current_exception();
        }
        view->flush();
    });
    connect(runThread_, &QThread::finished, this, &frmTalvo::runEnded, queued);
    runThread_->start();
    if (!runThread_->isRunning() && !runThread_->isFinished()) {
        // Qt says nothing when the system gives no thread: the run never began, and the end
        // is that of a shortage of memory.
        runEnd_.error = std::make_exception_ptr(std::bad_alloc());
        runEnded();
    }
}

void frmTalvo::runEnded() {
    if (question_) {
        // Nothing is left to cancel: the question goes, and the end is shown.
        endPending_ = true;
        question_->done(QMessageBox::No);
        return;
    }
    runThread_->wait();
    delete runThread_;
    runThread_ = nullptr;
    const bool signalled = view_->signalled();
    view_.reset();
    cancelSignals_.reset();
    RunEnd end = std::move(runEnd_);
    runEnd_ = {};
    showEnd(end, signalled);
    emit runFinished();
}

void frmTalvo::showEnd(const RunEnd& end, bool signalled) {
    if (end.error) {
        try {
            std::rethrow_exception(end.error);
        } catch (const update::SafeguardError& error) {
            // Nothing was written: the window is as it was, and the clerk may try again.
            Label2->setVisible(false);
            Label2->setText(QString::fromUtf8(designStatus));
            showNotice(error.text());
            Command1->setEnabled(true);
            return;
        } catch (...) {
            return endWithError(end.error);
        }
    }
    const update::SafeguardedRunResult& result = *end.result;
    strSQL = result.summary.strSQL;
    if (result.cancelled)
        return endCancelled(result, signalled);
    Summary->showOutcome(
        QString::fromStdString(update::summaryLine(result.summary)),
        QString::fromStdString(result.backupPath),
        result.reportComplete ? QString::fromStdString(result.reportPath) : QString());
    if (!result.reportComplete)
        showNotice(words::updatedButReportIncomplete + result.reportPath +
                   (result.reportFailure.empty() ? "" : "\n（" + result.reportFailure + "）"));
}

void frmTalvo::endWithError(std::exception_ptr error) {
    emit programEnded(failureStatus(this, error));
}

void frmTalvo::closeEvent(QCloseEvent* event) {
    if (!runThread_ || closing_)
        return event->accept();
    event->ignore();
    // Asked from the event loop once the window system's close has been answered, not from
    // inside its delivery: the window manager hears at once that the window stays.
    if (!question_ && !askPending_ && !view_->cancelling()) {
        askPending_ = true;
        QMetaObject::invokeMethod(this, &frmTalvo::askToCancel, Qt::QueuedConnection);
    }
}

void frmTalvo::askToCancel() {
    askPending_ = false;
    if (!runThread_ || question_ || view_->cancelling())
        return;
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(noticeTitle),
                    QString::fromUtf8(cancelQuestion), QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // 是 counts the moment it is clicked: the run may reach its next safe point before the box
    // has closed.
    connect(&box, &QMessageBox::buttonClicked, this, [this, &box](QAbstractButton* button) {
        if (box.standardButton(button) == QMessageBox::Yes && view_)
            view_->cancel();
    });
    question_ = &box;
    box.exec();
    question_ = nullptr;
    if (endPending_) {
        endPending_ = false;
        runEnded();
    }
}

bool frmTalvo::repeatConfirmed() {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(noticeTitle),
                    QString::fromUtf8(update::alreadyAppliedQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    // Reading the backups opens them with the key, one after another: only worth it here.
    std::optional<update::BackupFacts> before;
    offTheWindowThread([&] { before = update::newestBackupBeforeStandard(databasePath_); });
    QPushButton* restoreButton = nullptr;
    if (before) {
        box.setText(box.text() + QString::fromUtf8(words::restoreBeforeStandardOffer)
                                     .arg(QString::fromStdString(before->takenAt))
                                     .arg(before->persons));
        restoreButton = box.addButton(QString::fromUtf8(words::restoreBeforeStandardCaption),
                                      QMessageBox::ActionRole);
    }
    const int answer = box.exec();
    if (restoreButton && box.clickedButton() == restoreButton) {
        if (askYesNo(restoreQuestion(*before) + words::restoreQuestionEnd))
            restore(*before);
        return false;
    }
    return answer == QMessageBox::Yes;
}

void frmTalvo::undoRun(const QString& backupPath) {
    update::BackupFacts backup;
    try {
        offTheWindowThread(
            [&] { backup = update::readBackupFacts(databasePath_, backupPath.toStdString()); });
    } catch (const RuntimeError& error) {
        return showNotice(error.text());
    } catch (...) {
        return endWithError(std::current_exception());
    }
    if (!askYesNo(restoreQuestion(backup) + words::undoQuestionEnd))
        return;
    if (restore(backup)) {
        Summary->showUndone(QString::fromUtf8(words::undoneStatus));
        Label2->setText(QString::fromUtf8(words::undoneStatus));
    }
}

std::string frmTalvo::restoreQuestion(const update::BackupFacts& backup) const {
    namespace fs = std::filesystem;
    return update::restoreQuestion(backup, fs::path(backup.path).filename().string(),
                                   fs::path(databasePath_).filename().string());
}

bool frmTalvo::restore(const update::BackupFacts& backup) {
    // Closing a second descriptor on the file would drop the shared connection's locks: the
    // connection goes first, and the restore holds the file alone.
    const bool wasOpen = ModMainpub::connection != nullptr;
    ModMainpub::connection.reset();
    bool restored = false;
    try {
        // Copying and checking a payroll file takes seconds: the window paints meanwhile.
        update::RestoreResult result;
        offTheWindowThread([&] {
            result = update::restoreFromBackup(databasePath_, backup.path,
                                               ModMainpub::databasePassword, std::time(nullptr));
        });
        restored = true;
        for (const auto& notice : result.notices)
            showNotice(notice);
        const QString name =
            QString::fromStdString(std::filesystem::path(databasePath_).filename().string());
        const QString backupName =
            QString::fromStdString(std::filesystem::path(backup.path).filename().string());
        const QString kept = QString::fromStdString(result.keptCurrentAs);
        // What the file holds now is read from it; the restore stands even where it cannot be.
        std::optional<update::BackupFacts> now;
        try {
            offTheWindowThread(
                [&] { now = update::readBackupFacts(databasePath_, databasePath_); });
        } catch (const RuntimeError&) {
        }
        if (now)
            showNotice(
                QString::fromUtf8(words::restoredNow)
                    .arg(name, backupName)
                    .arg(now->persons)
                    .arg(QString::fromUtf8(now->standardApplied ? words::standardAppliedWords
                                                                : words::standardNotAppliedWords),
                         kept)
                    .toStdString());
        else
            showNotice(
                QString::fromUtf8(words::restoredUnread).arg(name, backupName, kept).toStdString());
    } catch (const RuntimeError& error) {
        showNotice(error.text());
    } catch (...) {
        endWithError(std::current_exception());
        return false;
    }
    if (wasOpen) {
        try {
            ModMainpub::openSharedConnection(FileSystemObject().programFolder());
        } catch (...) {
            endWithError(std::current_exception());
        }
    }
    return restored;
}

void frmTalvo::endCancelled(const update::SafeguardedRunResult& result, bool signalled) {
    Label2->setText(QString::fromUtf8(update::cancelledStatus));
    // A signal asks for the end: no box waits for an answer that may never come.
    if (!signalled)
        showNotice(std::string(update::cancelledStatus) + "\n" +
                   (result.reportComplete ? words::reportLabel : words::reportIncompleteLabel) +
                   result.reportPath);
    closing_ = true;
    emit programEnded(exitCancelled);
    close();
}

void frmTalvo::showNotice(const std::string& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, QString::fromUtf8(noticeTitle), QString::fromStdString(text),
                    QMessageBox::Ok, dialogParent(this));
    box.exec();
}

bool frmTalvo::askYesNo(const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(noticeTitle),
                    QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                    dialogParent(this));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void frmTalvo::showStatus() {
    Label2->setVisible(true);
}

void frmTalvo::setStatus(const QString& caption) {
    Label2->setText(caption);
}

void frmTalvo::setProgressMax(int max) {
    Prb1->setMaximum(max);
}

void frmTalvo::setProgressValue(int value) {
    Prb1->setValue(value);
}

void frmTalvo::hideProgress() {
    Prb1->setVisible(false);
}

void frmTalvo::disableStart() {
    Command1->setEnabled(false);
}

}  // namespace talvo
