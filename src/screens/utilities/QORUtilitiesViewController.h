#pragma once

#include "engine/utilities/QORUtilitiesRecords.h"
#include "kit/KitViews.h"
#include "kit/QORDashedDropZoneView.h"
#include "kit/QORViewController.h"
#include "platform/foundation/QORError.h"

#include <QColor>
#include <QComboBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLineEdit;
class QORCardContainerView;

// The tools of the Utilities screen; also the index of each tool's card.
enum QORUtilityTool : quint64 {
    QORUtilityToolStartupItems = 0,
    QORUtilityToolEraser = 1,
    QORUtilityToolEncrypt = 2,
    QORUtilityToolDefaultApps = 3,
};

// The Utilities screen (section 6): four tool cards above one large card that holds the chosen
// tool's panel, built afresh at every visit and every switch of tool: Startup Items (launch agents,
// daemons and login items with their boot impact, and disabling one), the Eraser (files, folders
// or volumes overwritten and deleted), Encrypt (a password ZIP archive beside each item) and
// Default Open Apps (one pop-up per file type). Erase and archive jobs go on when the screen is
// left; a job's completion acts only on the list it was started for, and while it runs its tool's
// button stays disabled in every panel built meanwhile. Made with plain creation; the window sends
// it the appear hook of every visit. Main thread.
class QORUtilitiesViewController : public QORViewController {
    Q_OBJECT
public:
    explicit QORUtilitiesViewController(QObject* parent = nullptr);
    ~QORUtilitiesViewController() override;

    // Rebuilds the selected tool's panel.
    void viewWillAppear() override;

    // ----- Frame and Startup Items (QORUtilitiesViewController.cpp, QORUtilitiesStartupItems.cpp) -----
    // A click on a tool card; a widget that is no card, or the card shown, changes nothing.
    void toolCardClicked(QWidget* card);
    void updateToolSelection();
    void reloadDetailForCurrentTool();
    QWidget* detailViewForTool(quint64 tool);
    QWidget* toolCard(const QList<QColor>& gradient, const QString& symbol, const QString& title,
                      const QString& subtitle);
    QWidget* startupItemsDetailView();
    QWidget* startupRowForRecord(const QORStartupItemRecord& record, bool last);
    static QWidget* impactBadge(const QString& impact);
    void disableStartupItemClicked(const QString& path);
    void showErrorAlert(const QString& text);
    static QWidget* tableColumnHeaderRow(const QStringList& titles, const QList<int>& offsets);
    static QWidget* emptyStateRow(const QString& text);

    // ----- Eraser (QORUtilitiesEraser.cpp) -----
    QWidget* eraserDetailView();
    void erasePermanentlyClicked();
    static quint64 passesForMethodIndex(int index);

    // ----- Encrypt (QORUtilitiesEncrypt.cpp) -----
    QWidget* encryptDetailView();
    void encryptClicked();
    QWidget* labeledSecureField(const QString& caption, const QString& placeholder);
    static QLineEdit* secureFieldInWrap(QWidget* wrap);

    // ----- Default Open Apps (QORUtilitiesDefaultApps.cpp) -----
    QWidget* defaultAppsDetailView();
    QWidget* defaultAppRowForRecord(const QORDefaultAppRecord& record, bool last);
    void defaultAppChanged(QComboBox* popup);

    // ----- State, for the window and tests -----
    quint64 selectedTool() const { return selectedTool_; }
    const QList<QWidget*>& toolCards() const { return toolCards_; }
    QORCardContainerView* detailContainer() const { return detailContainer_; }
    const QList<QORStartupItemRecord>& startupItems() const { return startupItems_; }
    const QStringList& eraserPaths() const { return eraserPaths_; }
    const QStringList& encryptPaths() const { return encryptPaths_; }
    QORDashedDropZoneView* eraserDropZone() const { return eraserDropZone_; }
    QORDashedDropZoneView* encryptDropZone() const { return encryptDropZone_; }
    QComboBox* eraserMethodPopup() const { return eraserMethodPopup_; }
    QWidget* passwordFieldWrap() const { return passwordFieldWrap_; }
    QWidget* confirmFieldWrap() const { return confirmFieldWrap_; }
    qor::Label* eraserStatusLabel() const { return eraserStatusLabel_; }
    qor::FilledButton* eraseButton() const { return eraseButton_; }
    qor::FilledButton* encryptButton() const { return encryptButton_; }
    bool eraseJobRunning() const { return eraseJobRunning_; }
    bool encryptJobRunning() const { return encryptJobRunning_; }

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setEraserPaths(const QStringList& paths);
    void setEncryptPaths(const QStringList& paths);
    void eraseFinished(quint64 listGeneration, bool success, const std::optional<QORError>& error);
    void encryptFinished(quint64 listGeneration, quint64 created, const std::optional<QORError>& error);
    void setEraserStatus(const QString& text);

    quint64 selectedTool_ = QORUtilityToolStartupItems;
    QORCardContainerView* detailContainer_ = nullptr;
    QList<QWidget*> toolCards_;
    QList<QORStartupItemRecord> startupItems_;
    QStringList eraserPaths_;
    QStringList encryptPaths_;
    QPointer<QORDashedDropZoneView> eraserDropZone_;
    QPointer<QORDashedDropZoneView> encryptDropZone_;
    QPointer<QComboBox> eraserMethodPopup_;
    QPointer<QWidget> passwordFieldWrap_;
    QPointer<QWidget> confirmFieldWrap_;
    QPointer<qor::Label> eraserStatusLabel_;
    QPointer<qor::FilledButton> eraseButton_;
    QPointer<qor::FilledButton> encryptButton_;

    // A job's completion empties only the list it was started with: each list counts its
    // replacements (a new panel, a drop), and a job remembers the count it started at.
    quint64 eraserListGeneration_ = 0;
    quint64 encryptListGeneration_ = 0;
    bool eraseJobRunning_ = false;
    bool encryptJobRunning_ = false;
};
