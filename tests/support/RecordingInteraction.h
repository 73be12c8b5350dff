#pragma once

// The kit's seams to dialogs, the beep and image loading, as screen and window tests see them:
// every request is recorded, and the answers come from queues the test fills beforehand, so no
// test ever blocks on a modal dialog. Main thread.

#include "kit/SystemInteraction.h"

#include <QList>
#include <QQueue>

#include <optional>

namespace qor::test {

class RecordingInteraction final : public qor::SystemInteraction {
public:
    struct PendingLoad {
        QString path;
        QSize fillSize;
        std::function<void(const QImage&)> completion;
    };

    // Requests, in the order they were made.
    QList<qor::AlertRequest> alerts;
    QList<qor::OpenPanelRequest> openPanels;
    QList<qor::SavePanelRequest> savePanels;
    int beeps = 0;

    // Answers, taken one per request; when a queue is empty an alert answers 0 (its first
    // button), an open panel and a save panel answer as cancelled.
    QQueue<int> alertAnswers;
    QQueue<QStringList> openPanelAnswers;
    QQueue<std::optional<QString>> savePanelAnswers;

    // Image loads go to the desktop's decoder, or, while held, wait until the test completes them.
    bool holdImageLoads = false;
    QList<PendingLoad> pendingLoads;

    int runAlert(const qor::AlertRequest& request, QWidget*) override {
        alerts << request;
        return alertAnswers.isEmpty() ? 0 : alertAnswers.dequeue();
    }
    QStringList runOpenPanel(const qor::OpenPanelRequest& request, QWidget*) override {
        openPanels << request;
        return openPanelAnswers.isEmpty() ? QStringList() : openPanelAnswers.dequeue();
    }
    std::optional<QString> runSavePanel(const qor::SavePanelRequest& request, QWidget*) override {
        savePanels << request;
        return savePanelAnswers.isEmpty() ? std::nullopt : savePanelAnswers.dequeue();
    }
    void beep() override { ++beeps; }
    void loadImage(const QString& path, std::function<void(const QImage&)> completion) override {
        loadImageScaledToFill(path, QSize(), std::move(completion));
    }
    void loadImageScaledToFill(const QString& path, const QSize& fillSize,
                               std::function<void(const QImage&)> completion) override {
        if (holdImageLoads) {
            pendingLoads.append({path, fillSize, std::move(completion)});
            return;
        }
        SystemInteraction::loadImageScaledToFill(path, fillSize, std::move(completion));
    }
};

} // namespace qor::test
