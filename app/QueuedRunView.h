#pragma once

#include <QObject>
#include <QString>
#include <atomic>

#include "update/RunView.h"

namespace talvo {

namespace update {
class CancelSignals;
}

// The run's view on the worker thread: each call becomes a signal, which reaches the window on
// its own thread (queued), so that no widget is touched off it. The cancel request goes the
// other way, as a flag the run reads at its safe points.
class QueuedRunView : public QObject, public update::RunView {
    Q_OBJECT

  public:
    // `cancelSignals`: the signals that cancel this run, watched from before it begins until it
    // ends.
    explicit QueuedRunView(const update::CancelSignals& cancelSignals, QObject* parent = nullptr)
        : QObject(parent), signals_(cancelSignals) {}

    void showStatus() override { emit statusShown(); }
    void setStatus(const std::string& caption) override {
        emit statusChanged(QString::fromStdString(caption));
    }
    void setProgressMax(float max) override { emit progressMaxChanged(static_cast<int>(max)); }
    void setProgressValue(float value) override;
    void hideProgress() override { emit progressHidden(); }
    void disableStart() override { emit startDisabled(); }
    bool cancelRequested() override { return cancel_ || signalled(); }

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
    const update::CancelSignals& signals_;
    std::atomic<bool> cancel_ = false;
    int shownValue_ = -1;
};

}  // namespace talvo
