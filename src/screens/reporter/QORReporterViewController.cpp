/*
 * Runs the life of the report: shows placeholders, starts a progressive fetch and merges each
 * delivery into the labels already on screen. viewWillAppear prefers a complete cached report and
 * otherwise starts a scan, while Refresh drops the cache and starts over. Partial and final
 * deliveries both pass through applySnapshotUpdate, which also stores the report for the exports.
 * refreshInFlight_ marks a scan this screen started; it guards against a second one and decides
 * whether leaving or destroying the screen cancels the fetch.
 */
#include "screens/reporter/QORReporterViewController.h"

#include "kit/KitViews.h"
#include "kit/QORColors.h"

#include <QPointer>

namespace {

const QString kScanningStatus = QStringLiteral("Scanning system — results will appear as they are ready…");

// A delivered text that may replace what a label shows: never an empty one, never the loading marker.
bool isRealValue(const std::optional<QString>& text) {
    return text && !text->isEmpty() && *text != QORReporterViewController::kLoadingMarker;
}

void setLabelText(qor::Label* label, const QString& text) {
    label->setText(text);
    // Makes the parent lay out again; a report row depends on this to give the value its new
    // width.
    label->updateGeometry();
}

} // namespace

QORReporterViewController::QORReporterViewController(QObject* parent) : QORViewController(parent) {}

QORReporterViewController::~QORReporterViewController() {
    if (refreshInFlight_) {
        QORSystemReportService::shared().cancelProgressiveFetch();
    }
    // view() loads the screen on first use, so without this test the destructor could build a view
    // just to delete it.
    if (isViewLoaded()) {
        delete view();
    }
}

// ----- Appearance and disappearance -----

void QORReporterViewController::viewWillAppear() {
    QORViewController::viewWillAppear();
    // Called for its effect: it loads the view, so that the labels exist before a report is
    // applied.
    view();
    if (rowValueLabels_.isEmpty()) {
        populateLoadingUI();
    }
    if (std::optional<QORSystemReportSnapshot> cached =
            QORSystemReportService::shared().cachedReportSnapshotIfComplete()) {
        snapshot_ = *cached;
        applySnapshotUpdate(*cached, QORReportUpdateKindFinal);
        refreshInFlight_ = false;
        return;
    }
    // A report whose first card already shows a real value stays as it is, and a running scan is
    // left to finish.
    if ((snapshot_ && !isShowingLoadingPlaceholder()) || refreshInFlight_) {
        return;
    }
    startProgressiveReportScanResetUI(false);
}

void QORReporterViewController::viewWillDisappear() {
    QORViewController::viewWillDisappear();
    if (refreshInFlight_) {
        QORSystemReportService::shared().cancelProgressiveFetch();
        // Cleared so that the next appearance isn't held back by the cancelled scan.
        refreshInFlight_ = false;
    }
}

// ----- Fetching -----

void QORReporterViewController::refreshClicked() {
    // The cache goes first so that the new scan can't be answered from it. Resetting the snapshot
    // disables the exports until a delivery arrives.
    QORSystemReportService::shared().invalidateReportCache();
    snapshot_.reset();
    startProgressiveReportScanResetUI(true);
}

void QORReporterViewController::populateLoadingUI() {
    summaryValueLabels_.clear();
    summaryDetailLabels_.clear();
    rowValueLabels_.clear();
    sectionSubtitleLabels_.clear();
    const QORSystemReportSnapshot placeholder = QORSystemReportService::shared().placeholderSnapshot();
    rebuildSummaryCardsWithRegistration(placeholder.summaryCards);
    rebuildSectionsGridWithRegistration(placeholder.sections);
}

void QORReporterViewController::startProgressiveReportScanResetUI(bool reset) {
    QORSystemReportService& service = QORSystemReportService::shared();
    if (reset) {
        // The old fetch has to end first, since the service declines to start while another one
        // runs.
        service.cancelProgressiveFetch();
        refreshInFlight_ = false;
        if (!rowValueLabels_.isEmpty()) {
            resetToLoadingState();
        }
    } else if (refreshInFlight_ || (snapshot_ && !isShowingLoadingPlaceholder())) {
        return;
    }
    // Set before the call, so that a callback arriving during it can clear the flag without being
    // overwritten afterwards.
    refreshInFlight_ = true;
    if (subtitleLabel_ != nullptr) {
        setLabelText(subtitleLabel_, kScanningStatus);
    }
    // The service may hold the callbacks longer than the screen lives; the QPointer turns null on
    // destruction and they then do nothing.
    QPointer<QORReporterViewController> weak(this);
    const bool started = service.fetchReportProgressive(
        [weak](const QORSystemReportSnapshot& report, QORReportUpdateKind kind) {
            if (weak) {
                weak->applySnapshotUpdate(report, kind);
            }
        },
        [weak](const QORSystemReportSnapshot& report) {
            if (weak) {
                weak->refreshInFlight_ = false;
                weak->snapshot_ = report;
                weak->applySnapshotUpdate(report, QORReportUpdateKindFinal);
            }
        });
    if (!started) {
        refreshInFlight_ = false; // another fetch runs; the status line keeps the scanning text
    }
}

bool QORReporterViewController::isShowingLoadingPlaceholder() const {
    // The first summary card stands for the whole screen; having no cards counts as loading too.
    return summaryValueLabels_.isEmpty() || summaryValueLabels_.first()->text() == kLoadingMarker;
}

void QORReporterViewController::resetToLoadingState() {
    snapshot_.reset();
    // Reuses the labels in place, so the cards aren't rebuilt on a refresh.
    for (QList<qor::Label*> labels : {summaryValueLabels_, summaryDetailLabels_, rowValueLabels_.values(),
                                      sectionSubtitleLabels_.values()}) {
        for (qor::Label* label : labels) {
            setLabelText(label, kLoadingMarker);
        }
    }
    applyValueStyle(QORReportValueStylePlain, nullptr, true);
}

// ----- Deliveries -----

void QORReporterViewController::applySnapshotUpdate(const QORSystemReportSnapshot& report, qint64 kind) {
    if (!report.generatedSubtitle.isEmpty() && subtitleLabel_ != nullptr) {
        setLabelText(subtitleLabel_, report.generatedSubtitle);
    }
    // Bounded by both lists, so a report with more cards than the screen has no effect beyond the
    // last label.
    for (qsizetype i = 0; i < report.summaryCards.size() && i < summaryValueLabels_.size(); ++i) {
        const QORReportSummaryCard& card = report.summaryCards.at(i);
        if (isRealValue(card.value)) {
            setLabelText(summaryValueLabels_.at(i), *card.value);
        }
        if (isRealValue(card.detail) && i < summaryDetailLabels_.size()) {
            setLabelText(summaryDetailLabels_.at(i), *card.detail);
        }
    }
    for (qsizetype k = 0; k < report.sections.size(); ++k) {
        const QORReportSection& section = report.sections.at(k);
        if (qor::Label* subtitle = sectionSubtitleLabels_.value(sectionKey(k));
            subtitle && isRealValue(section.subtitle)) {
            setLabelText(subtitle, *section.subtitle);
        }
        for (const QORReportRow& row : section.rows) {
            qor::Label* valueLabel = rowValueLabels_.value(rowKey(k, row.label));
            // Text and colour change together, and only for a real value, so an empty or still
            // loading row in a partial delivery leaves an earlier result standing.
            if (valueLabel != nullptr && isRealValue(row.value)) {
                setLabelText(valueLabel, row.value);
                applyValueStyle(row.valueStyle, valueLabel, false);
            }
        }
    }
    if (kind == QORReportUpdateKindFinal) {
        refreshInFlight_ = false;
    }
    // Partial reports are stored too, which makes exporting possible before the scan ends.
    snapshot_ = report;
}

QColor QORReporterViewController::colorForValueStyle(qint64 style) {
    switch (style) {
    case QORReportValueStyleGood:
        return QORColors::emerald500();
    case QORReportValueStyleWarning:
        return QORColors::orange500();
    case QORReportValueStyleBad:
        return QORColors::rose500();
    // Plain and unknown styles share the colour that a reset applies.
    default:
        return QORColors::zinc800();
    }
}

// With resetAll set, style and field are ignored and each registered row value turns plain;
// otherwise only the given label is coloured, and null is skipped.
void QORReporterViewController::applyValueStyle(qint64 style, qor::Label* field, bool resetAll) {
    if (resetAll) {
        const QColor plain = QORColors::concreteColor(QORColors::zinc800());
        for (qor::Label* label : std::as_const(rowValueLabels_)) {
            label->setTextColor(plain);
        }
        return;
    }
    if (field != nullptr) {
        field->setTextColor(QORColors::concreteColor(colorForValueStyle(style)));
    }
}
