#pragma once

#include "kit/QORViewController.h"
#include "report/QORSystemReportService.h"
#include "report/QORSystemReportSnapshot.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace qor {
class FilledButton;
class Label;
} // namespace qor

// The Mac Reporter screen (section 1): the system report of the report service while it is being
// gathered, as four summary cards and fourteen section cards two to a row, under a title, a status
// line and the buttons Refresh, Export TXT and Export PDF. The grid is built once from the
// service's loading report; later deliveries only change the texts (and row colours) of the labels
// registered while it was built. Made with plain creation; the window sends it nothing but the
// appear and disappear hooks of every switch. Main thread; the service's callbacks hold the screen
// through a guarded pointer.
class QORReporterViewController : public QORViewController {
    Q_OBJECT
public:
    // The text every value shows until the report delivers it.
    static inline const QString kLoadingMarker = QStringLiteral("Loading…");

    explicit QORReporterViewController(QObject* parent = nullptr);
    ~QORReporterViewController() override;

    // Applies the service's complete report, or starts a fetch when nothing real is shown yet.
    void viewWillAppear() override;
    // Cancels a fetch this screen started; what is shown stays.
    void viewWillDisappear() override;

    // ----- Flow (QORReporterViewController.cpp) -----
    void refreshClicked();
    void populateLoadingUI();
    // Starts a fetch: after a reset of every label (reset true), or only when none runs and nothing
    // real is shown (reset false).
    void startProgressiveReportScanResetUI(bool reset);
    bool isShowingLoadingPlaceholder() const;
    void resetToLoadingState();
    // Writes a delivered report into the registered labels; never writes "Loading…" or "".
    void applySnapshotUpdate(const QORSystemReportSnapshot& report, qint64 kind);
    static QColor colorForValueStyle(qint64 style);
    // resetAll: every row value label back to the plain colour; else the style's colour on field.
    void applyValueStyle(qint64 style, qor::Label* field, bool resetAll);

    // ----- Layout and label registry (QORReporterLayout.cpp) -----
    qor::FilledButton* toolbarButton(const QString& title, const QString& symbol, bool dark);
    void rebuildSummaryCardsWithRegistration(const QList<QORReportSummaryCard>& cards);
    void rebuildSectionsGridWithRegistration(const QList<QORReportSection>& sections);
    QWidget* summaryCardView(const QORReportSummaryCard& card, bool registerValues);
    QWidget* sectionCardView(const QORReportSection& section, qint64 sectionIndex);
    QWidget* reportRowView(const QORReportRow& row, const QString& valueKey);
    static QString rowKey(qint64 sectionIndex, const QString& rowLabel);
    static QString sectionKey(qint64 sectionIndex);

    // ----- Export (QORReporterExport.cpp) -----
    void exportTXTClicked();
    void exportPDFClicked();
    // "RirEdivazuze-SystemReport-<today as yyyy-MM-dd in the user's time zone>.<extension>".
    static QString defaultExportName(const QString& extension);
    void presentExportError(const QString& message);

    // ----- State, for the window and tests -----
    const std::optional<QORSystemReportSnapshot>& snapshot() const { return snapshot_; }
    bool refreshInFlight() const { return refreshInFlight_; }
    qor::Label* subtitleLabel() const { return subtitleLabel_; }
    const QList<qor::Label*>& summaryValueLabels() const { return summaryValueLabels_; }
    const QList<qor::Label*>& summaryDetailLabels() const { return summaryDetailLabels_; }
    const QHash<QString, qor::Label*>& rowValueLabels() const { return rowValueLabels_; }
    const QHash<QString, qor::Label*>& sectionSubtitleLabels() const { return sectionSubtitleLabels_; }
    QBoxLayout* summaryCardsRow() const { return summaryCardsRow_; }
    QBoxLayout* sectionsGrid() const { return sectionsGrid_; }
    qor::FilledButton* refreshButton() const { return refreshButton_; }
    qor::FilledButton* exportTXTButton() const { return exportTXTButton_; }
    qor::FilledButton* exportPDFButton() const { return exportPDFButton_; }

protected:
    void loadView() override;

private:
    enum class ExportFormat { Text, Pdf };
    void exportReport(ExportFormat format);
    QWidget* buildHeader();
    QWidget* buildInformationNote();

    QWidget* contentView_ = nullptr;
    qor::Label* subtitleLabel_ = nullptr;
    QBoxLayout* summaryCardsRow_ = nullptr;
    QBoxLayout* sectionsGrid_ = nullptr;
    qor::FilledButton* refreshButton_ = nullptr;
    qor::FilledButton* exportTXTButton_ = nullptr;
    qor::FilledButton* exportPDFButton_ = nullptr;

    std::optional<QORSystemReportSnapshot> snapshot_;
    bool refreshInFlight_ = false;
    QList<qor::Label*> summaryValueLabels_;
    QList<qor::Label*> summaryDetailLabels_;
    QHash<QString, qor::Label*> rowValueLabels_;
    QHash<QString, qor::Label*> sectionSubtitleLabels_;
};
