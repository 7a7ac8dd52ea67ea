#include "frmTalvo.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>

#include "RunSummaryPanel.h"
#include "StartUp.h"
#include "db/ModMainpub.h"
#include "fs/basFSO.h"
#include "platform/EngineMessage.h"
#include "platform/FileSystemObject.h"
#include "platform/RuntimeError.h"
#include "update/AlreadyApplied.h"
#include "update/Backup.h"
#include "update/CancelSignals.h"
#include "update/OutOfMemory.h"
#include "update/SafeguardedRun.h"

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

    Command1 = new QPushButton(QString::fromUtf8("点我开始更新"), Picture1);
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
    Summary->setGeometry(twips(210, 2400, 6945, 750));
    connect(Summary, &RunSummaryPanel::reportNotOpened, this, [this](const QString& path) {
        showNotice("无法打开更新明细，请在工资目录中直接打开它：" + path.toStdString());
    });

    // Enter on the button starts the run, as Space does; it has the focus from the start.
    Command1->setAutoDefault(true);
    Command1->setDefault(true);
    Command1->setFocus(Qt::OtherFocusReason);

    QWidget* tabOrder[] = {Picture1, Command1, Prb1, Label1[0], Label2, Label1[1]};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(Command1, &QPushButton::clicked, this, &frmTalvo::Command1_Click);
}

bool frmTalvo::Form_Load() {
    std::string databasePath = FileSystemObject().programFolder() + "\\zod.mdb";
    if (basFSO::IsFilePresent(databasePath)) {
        Connection& connection =
            ModMainpub::openSharedConnection(FileSystemObject().programFolder());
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
    if (running_)
        return;
    try {
        if (update::standardAlreadyApplied(*ModMainpub::connection) && !repeatConfirmed())
            return;
    } catch (const RuntimeError& error) {
        reportFatalError(this, error);
        return static_cast<void>(emit programEnded(exitFailed));
    }
    // The run holds the window's thread; the window system's requests come in through
    // cancelRequested(), input does not. The button stays off so that no queued click can
    // start the run again.
    running_ = true;
    cancel_ = false;
    sinceEvents_.invalidate();
    Command1->setEnabled(false);
    // A signal to end the program (the session ending) cancels the run the same way.
    update::CancelSignals cancelSignals;
    signals_ = &cancelSignals;
    try {
        auto result =
            update::runWithSafeguards(*ModMainpub::connection, *this, false, std::time(nullptr));
        running_ = false;
        signals_ = nullptr;
        strSQL = result.summary.strSQL;
        if (result.cancelled && cancelSignals.requested())
            return static_cast<void>(close());
        if (result.cancelled)
            return endCancelled(result.reportPath, result.reportComplete);
        Summary->showOutcome(
            QString::fromStdString(update::summaryLine(result.summary)),
            QString::fromStdString(std::filesystem::path(result.backupPath).filename().string()),
            result.reportComplete ? QString::fromStdString(result.reportPath) : QString());
        if (!result.reportComplete)
            showNotice("津贴已更新，但更新明细未能写完整：" + result.reportPath);
    } catch (const update::SafeguardError& error) {
        // Nothing was written: the window is as it was, and the clerk may try again.
        running_ = false;
        Label2->setVisible(false);
        Label2->setText(QString::fromUtf8(designStatus));
        showNotice(error.text());
        Command1->setEnabled(true);
    } catch (const RuntimeError& error) {
        running_ = false;
        reportFatalError(this, error);
        emit programEnded(exitFailed);
    } catch (const std::exception& error) {
        // Caught here, so that the run's transaction is rolled back on the way.
        running_ = false;
        reportFatalError(this, update::saysMemoryRanOut(error)
                                   ? update::outOfMemoryError(*ModMainpub::connection, false)
                                   : RuntimeError(RuntimeError::InternalError, error.what()));
        emit programEnded(exitFailed);
    }
    signals_ = nullptr;
}

bool frmTalvo::cancelRequested() {
    constexpr qint64 frameMs = 33;
    if (!sinceEvents_.isValid() || sinceEvents_.elapsed() >= frameMs) {
        sinceEvents_.start();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return cancel_ || (signals_ && signals_->requested());
}

void frmTalvo::closeEvent(QCloseEvent* event) {
    if (!running_)
        return event->accept();
    event->ignore();
    if (asking_ || cancel_)
        return;
    asking_ = true;
    auto answer = QMessageBox::question(this, QString::fromUtf8(noticeTitle),
                                        QString::fromUtf8(cancelQuestion),
                                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    asking_ = false;
    cancel_ = answer == QMessageBox::Yes;
}

bool frmTalvo::repeatConfirmed() {
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(noticeTitle),
                    QString::fromUtf8(update::alreadyAppliedQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void frmTalvo::endCancelled(const std::string& reportPath, bool reportComplete) {
    Label2->setText(QString::fromUtf8(update::cancelledStatus));
    showNotice(std::string(update::cancelledStatus) + "\n" +
               (reportComplete ? "更新明细：" : "更新明细未能写完整：") + reportPath);
    close();
}

void frmTalvo::showNotice(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(noticeTitle),
                    QString::fromStdString(text), QMessageBox::Ok, dialogParent(this));
    box.exec();
}

void frmTalvo::showStatus() {
    Label2->setVisible(true);
    repaintProgress(true);
}

void frmTalvo::setStatus(const std::string& caption) {
    Label2->setText(QString::fromStdString(caption));
    repaintProgress();
}

void frmTalvo::setProgressMax(float max) {
    Prb1->setMaximum(static_cast<int>(max));
}

void frmTalvo::setProgressValue(float value) {
    Prb1->setValue(static_cast<int>(value));
    repaintProgress(value >= static_cast<float>(Prb1->maximum()));
}

void frmTalvo::hideProgress() {
    Prb1->setVisible(false);
}

void frmTalvo::disableStart() {
    Command1->setEnabled(false);
}

void frmTalvo::repaintProgress(bool force) {
    constexpr qint64 frameMs = 33;
    if (!force && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < frameMs)
        return;
    sinceRepaint_.start();
    if (!isVisible())
        return;
    Label2->repaint();
    Prb1->repaint();
}

}  // namespace talvo
