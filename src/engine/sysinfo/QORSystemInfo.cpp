#include "engine/sysinfo/QORSystemInfo.h"

#include "engine/activity/WeeklyActivityPipeline.h"
#include "engine/apps/AppInventoryPipeline.h"
#include "engine/apps/ApplicationDiscovery.h"
#include "engine/cleanup/CleanUpPipeline.h"
#include "engine/duplicates/DuplicatePipeline.h"
#include "engine/overview/OverviewPipeline.h"
#include "engine/sysinfo/FolderAccess.h"
#include "engine/sysinfo/MachineFacts.h"
#include "platform/dispatch/DispatchOnce.h"

QORSystemInfo& QORSystemInfo::shared() {
    // Made once per process, thread-safe, and never destroyed: its queues and blocks may still
    // be running when the process exits.
    static QORSystemInfo* instance = nullptr;
    static qor::DispatchOnce once;
    once([] { instance = new QORSystemInfo(); });
    return *instance;
}

QORSystemInfo::QORSystemInfo() {
    // The collaborators the pipelines share, which make no queue, come first.
    folders_ = std::make_unique<qor::FolderAccess>();
    discovery_ = std::make_unique<qor::ApplicationDiscovery>(*folders_, lock_);
    machine_ = std::make_unique<qor::MachineFacts>(*folders_);
    overview_ = std::make_unique<qor::OverviewPipeline>(*machine_, *discovery_, lock_);
    // Then the four named queues in this order (the duplicate pipeline makes its four hash
    // workers right after its queue); nothing else starts.
    weeklyActivity_ = std::make_unique<qor::WeeklyActivityPipeline>(*machine_, *discovery_, lock_);
    cleanUp_ = std::make_unique<qor::CleanUpPipeline>(*folders_, *machine_, lock_);
    duplicates_ = std::make_unique<qor::DuplicatePipeline>(*folders_);
    apps_ = std::make_unique<qor::AppInventoryPipeline>(*folders_, *discovery_, *overview_, lock_);
}

QORSystemInfo::~QORSystemInfo() = default;

void QORSystemInfo::resetForTesting() {
    weeklyActivity_->resetForTesting();
    duplicates_->resetForTesting();
    cleanUp_->resetForTesting();
    apps_->resetForTesting();
    overview_->resetForTesting();
}
