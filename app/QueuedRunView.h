#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <optional>

#include "update/RunView.h"

namespace talvo {

namespace update {
class CancelSignals;
}

// The run's view on the worker thread: each call becomes a signal, which reaches the window on
// its own thread (queued), so that no widget is touched off it. The person's caption and the
// bar's value are passed on at most about 30 times a second, the newest of them: one of each
// per person would flood the window's queue faster than it paints, and a box opened during the
// run would wait behind them. Every other caption goes at once, after the newest person's.
// The cancel request goes the other way, as a flag the run reads at its safe points.
class QueuedRunView : public QObject, public update::RunView {
    Q_OBJECT

  public:
    // `cancelSignals`: the signals that cancel this run, watched from before it begins until
    // it ends.
    explicit QueuedRunView(const update::CancelSignals& cancelSignals, QObject* parent = nullptr)
        : QObject(parent), signals_(cancelSignals) {}

    void showStatus() override { emit statusShown(); }
    void setStatus(const std::string& caption) override;
    void setProgressMax(float max) override { emit progressMaxChanged(static_cast<int>(max)); }
    void setProgressValue(float value) override;
    void hideProgress() override;
    void disableStart() override { emit startDisabled(); }
    bool cancelRequested() override { return cancel_ || signalled(); }

    // Passes on what is still held back; the run's thread calls it when the run has ended.
    void flush();

    // The clerk confirmed the cancel: the run stops at its next safe point.
    void cancel() { cancel_ = true; }
    bool cancelling() const { return cancel_; }
    bool signalled() const;

  signals:
    void statusShown();
    void statusChanged(const QString& caption);
    void progressMaxChanged(int max);
    void progressValueChanged(int value);
    void progressHidden();
    void startDisabled();

  private:
    void flushWhenDue();

    const update::CancelSignals& signals_;
    std::atomic<bool> cancel_ = false;
    std::optional<std::string> personCaption_;  // held back
    int value_ = 0, shownValue_ = -1;
    QElapsedTimer sinceShown_;
};

}  // namespace talvo
