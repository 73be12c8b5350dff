#pragma once

#include "kit/KitViews.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

// A drop target that collects files and folders: a pale rounded panel with a dashed border, a
// symbol, a hint line and a status line. It keeps the dropped paths in the order first dropped,
// each once, and tells its owner after every drop that carried a file. Main thread.
class QORDashedDropZoneView : public QWidget {
    Q_OBJECT
public:
    QORDashedDropZoneView(const QString& symbolName, const QString& hint, QWidget* parent = nullptr);

    QString symbolName() const { return symbolName_; }
    QString hintText() const { return hintText_; }
    std::function<void(const QStringList&)> onPathsChanged() const { return onPathsChanged_; }
    void setOnPathsChanged(std::function<void(const QStringList&)> callback) {
        onPathsChanged_ = std::move(callback);
    }
    QStringList droppedPaths() const { return droppedPaths_; }
    // Replaces the list without refreshing the status line.
    void setDroppedPaths(const QStringList& paths) { droppedPaths_ = paths; }
    qor::Label* statusLabel() const { return statusLabel_; }

    // Collects the file paths the data carries; false, changing nothing, when it carries none.
    bool performDragOperation(const QMimeData* data);
    void updateStatusLabel();

    QSize sizeHint() const override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QStringList filePathsOf(const QMimeData* data);

    QString symbolName_;
    QString hintText_;
    std::function<void(const QStringList&)> onPathsChanged_;
    QStringList droppedPaths_;
    QColor background_;
    qor::Label* statusLabel_ = nullptr;
    qor::Label* hintLabel_ = nullptr;
    QWidget* icon_ = nullptr;
};
