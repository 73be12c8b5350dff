/*
 * Gathers local file paths from drops and shows the single name or the count below a hint. A drop
 * goes from dropEvent to performDragOperation, which reads the paths with filePathsOf, adds the
 * new ones to droppedPaths_, rewrites the status line and then calls the owner's callback with the
 * whole list. There is no layout: resizeEvent places the icon and both labels by hand, so it must
 * run again whenever the status text changes.
 */
#include "kit/QORDashedDropZoneView.h"

#include "kit/DashedBorder.h"
#include "kit/QORColors.h"
#include "kit/QORViewFactories.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace {

// A path as the drop hands it over: without trailing slashes (except the root itself).
QString withoutTrailingSlash(QString path) {
    // A folder given as "/a/b/" becomes "/a/b", so it matches an earlier drop of the same folder
    // and has a last component to show. The size test stops at "/".
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

QString lastPathComponent(const QString& path) {
    if (path == QStringLiteral("/")) {
        return path;
    }
    // For "/tmp/a.txt" the last slash is at 4, so the text from 5 on, "a.txt", is returned.
    // Without a slash the index is -1 and the whole string comes back.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QORDashedDropZoneView::QORDashedDropZoneView(const QString& symbolName, const QString& hint, QWidget* parent)
    : QWidget(parent), symbolName_(symbolName), hintText_(hint), background_(QORColors::zinc50()) {
    // Qt sends drag and drop events only to widgets that accept drops.
    setAcceptDrops(true);
    qor::SymbolImageView* icon = QORMakeFirstAvailableSymbolImageView(
        {symbolName, QStringLiteral("square.dashed")}, QORColors::zinc400(), 28);
    qor::Label* hintLabel = QORMakeLabel(hint, QORColors::zinc500(), 12.5, qor::FontWeight::Regular);
    hintLabel->setAlignment(Qt::AlignCenter);
    statusLabel_ = QORMakeLabel(QStringLiteral(""), QORColors::zinc700(), 11.5, qor::FontWeight::Medium);
    statusLabel_->setAlignment(Qt::AlignCenter);

    icon->setParent(this);
    hintLabel->setParent(this);
    statusLabel_->setParent(this);
    icon_ = icon;
    hintLabel_ = hintLabel;
}

void QORDashedDropZoneView::resizeEvent(QResizeEvent*) {
    // The icon's centre sits 18 points above the middle; the hint 10 points below the icon, the
    // status 8 below the hint, both centred and at least 24 points from either side.
    const int centreX = width() / 2;
    const QSize iconSize = icon_->size();
    // With a height of 160 and an icon 32 high, the icon's top is 80 - 18 - 16 = 46 and the hint
    // starts at 46 + 32 + 10 = 88.
    const int iconTop = height() / 2 - 18 - iconSize.height() / 2;
    icon_->move(centreX - iconSize.width() / 2, iconTop);
    // A width of 360 leaves 312 for a label, and a longer text gets a label cut to that width.
    // Below 48 the room is 0, not negative.
    const int room = qMax(0, width() - 48);
    int top = iconTop + iconSize.height() + 10;
    for (qor::Label* label : {hintLabel_, statusLabel_}) {
        const QSize hint = label->sizeHint();
        const int labelWidth = qMin(hint.width(), room);
        label->setGeometry(centreX - labelWidth / 2, top, labelWidth, hint.height());
        top += hint.height() + 8;
    }
}

QSize QORDashedDropZoneView::sizeHint() const {
    return QSize(360, 160);
}

QStringList QORDashedDropZoneView::filePathsOf(const QMimeData* data) {
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) {
        return paths;
    }
    for (const QUrl& url : data->urls()) {
        // Web links and other remote URLs are passed over, so a mixed drop yields just its files.
        if (url.isLocalFile()) {
            paths.append(withoutTrailingSlash(url.toLocalFile()));
        }
    }
    return paths;
}

bool QORDashedDropZoneView::performDragOperation(const QMimeData* data) {
    const QStringList paths = filePathsOf(data);
    if (paths.isEmpty()) {
        return false;
    }
    // The test runs against the growing list, so it also drops repeats within one drop. A drop of
    // known paths only still refreshes the label, calls the callback and returns true.
    for (const QString& path : paths) {
        if (!path.isEmpty() && !droppedPaths_.contains(path)) {
            droppedPaths_.append(path);
        }
    }
    updateStatusLabel();
    if (onPathsChanged_) {
        onPathsChanged_(droppedPaths_);
    }
    return true;
}

void QORDashedDropZoneView::updateStatusLabel() {
    QString status;
    if (droppedPaths_.size() == 1) {
        status = lastPathComponent(droppedPaths_.first());
    } else if (droppedPaths_.size() >= 2) {
        status = QStringLiteral("%1 items selected").arg(droppedPaths_.size());
    }
    statusLabel_->setText(status);
    // The new text has a new width, so the labels are placed again. The event argument is unused,
    // which is why null will do.
    resizeEvent(nullptr);
    // The label shows just the last component, so the tooltip carries the full path. With none or
    // several paths the tooltip gets a null string.
    qor::setPlainToolTip(statusLabel_, droppedPaths_.size() == 1 ? droppedPaths_.first() : QString());
}

// Every drag is accepted whatever it carries, and dropEvent later turns away one without local
// files. The copy action replaces the proposed one, because after a move the source may remove its
// original.
void QORDashedDropZoneView::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QORDashedDropZoneView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void QORDashedDropZoneView::dropEvent(QDropEvent* event) {
    if (performDragOperation(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QORDashedDropZoneView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(panel, background_);
    // The rectangle is drawn in by 1 on each side to give the stroke room, since painting outside
    // the widget is clipped.
    qor::paintDashedRoundedBorder(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 10, QORColors::zinc400(),
                                  1.5, 6, 4);
}
