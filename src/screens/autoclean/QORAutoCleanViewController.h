#pragma once

#include "engine/autoclean/QORAutoCleanRuleDefinition.h"
#include "kit/QORViewController.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QScrollArea;
class QORGradientView;

namespace qor {
class DashedBorderView;
class FilledButton;
class Label;
class ToggleSwitch;
} // namespace qor

// The Auto Clean screen (section 4): the user's view of QORAutoCleanManager. It shows whether
// automation is active, turns automation and each of the six rules on or off, edits the
// whitelist and shows what the rules removed this month. It runs no rule and stores nothing:
// every change goes to the manager, and the screen redraws itself from the manager before it
// appears and at every QORAutoCleanStateDidChangeNotification (shown or not). A switch acts on
// the user's click only; the switches the screen sets from the manager call nothing. Main thread.
class QORAutoCleanViewController : public QORViewController {
    Q_OBJECT
public:
    // The property a rule switch carries its rule index in (an unsigned integer), and the one a
    // whitelist row's remove button carries its entry in, as the manager lists it.
    static constexpr const char* kRuleIndexProperty = "qorRuleIndex";
    static constexpr const char* kWhitelistEntryProperty = "qorWhitelistEntry";

    explicit QORAutoCleanViewController(QObject* parent = nullptr);
    ~QORAutoCleanViewController() override;

    void viewWillAppear() override;

    // ----- Behaviour -----
    void autoCleanStateDidChange();
    // Sets every switch and text from the manager.
    void syncUIFromManager();
    void heroToggleChanged(QAbstractButton* sender);
    void ruleToggleChanged(QAbstractButton* sender);
    void addWhitelistPathClicked();
    void removeWhitelistPathClicked(QAbstractButton* sender);
    void reloadWhitelistUI();
    void updateHeroSummary();
    void updateSavedSummary();
    // The last-run text for a date, against the clock's now.
    static QString formattedRelativeDate(const QDateTime& date);
    static void setSwitch(qor::ToggleSwitch* toggle, bool on);
    static qor::ToggleSwitch* makeToggleSwitch();

    // ----- Layout builders -----
    QWidget* ruleRowForRule(const QORAutoCleanRuleDefinition& rule, const QColor& color, quint64 index);
    QWidget* whitelistRowForPath(const QString& path);
    static QWidget* activityBarChart();
    static void updateDashedBorderForView(qor::DashedBorderView* view, double cornerRadius,
                                          const QColor& color);
    // The accent colour of the rule row at an index.
    static QColor accentColorForRuleIndex(quint64 index);

    // ----- Views and state (read by tests) -----
    QORGradientView* heroView() const { return heroView_; }
    qor::Label* heroTitleLabel() const { return heroTitleLabel_; }
    qor::Label* heroSubLabel() const { return heroSubLabel_; }
    qor::ToggleSwitch* heroToggle() const { return heroToggle_; }
    const QList<qor::ToggleSwitch*>& ruleToggles() const { return ruleToggles_; }
    QWidget* rulesStack() const { return rulesStack_; }
    qor::DashedBorderView* addRuleContainer() const { return addRuleContainer_; }
    QWidget* whitelistStack() const { return whitelistStack_; }
    qor::FilledButton* addPathBtn() const { return addPathBtn_; }
    qor::Label* savedValueLabel() const { return savedValueLabel_; }
    qor::Label* savedSubLabel() const { return savedSubLabel_; }
    QWidget* contentView() const { return contentView_; }
    bool suppressSwitchCallbacks() const { return suppressSwitchCallbacks_; }

protected:
    void loadView() override;

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    QWidget* buildHero();
    QWidget* buildAddRuleContainer();
    QWidget* buildActivityCard();
    QWidget* buildWhitelistCard();
    QWidget* buildSavedCard();
    void observeStateChanges();
    // Whether the whitelist rows show exactly these entries, built in the current appearance.
    bool whitelistRowsShow(const QStringList& entries) const;

    QScrollArea* scrollView_ = nullptr;
    QWidget* contentView_ = nullptr;
    QORGradientView* heroView_ = nullptr;
    qor::Label* heroTitleLabel_ = nullptr;
    qor::Label* heroSubLabel_ = nullptr;
    qor::ToggleSwitch* heroToggle_ = nullptr;
    QList<qor::ToggleSwitch*> ruleToggles_;
    QWidget* rulesStack_ = nullptr;
    qor::DashedBorderView* addRuleContainer_ = nullptr;
    QWidget* whitelistStack_ = nullptr;
    qor::FilledButton* addPathBtn_ = nullptr;
    qor::Label* savedValueLabel_ = nullptr;
    qor::Label* savedSubLabel_ = nullptr;
    bool suppressSwitchCallbacks_ = false;
    // The appearance the whitelist rows were built in.
    bool whitelistRowsDark_ = false;
};
