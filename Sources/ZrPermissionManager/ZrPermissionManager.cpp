/*
 * Answers whether permissions are granted, and leads the user to the settings page of one that is
 * not. The group checks all pass through isAllAuthorized, which stops at the first refusal.
 * Nothing is cached here: each call asks the single-permission checks again, so a grant made in
 * the settings shows up at the next call.
 */
#include "ZrPermissionManager/ZrPermissionManager.h"

#include "AppKit/NSAlert.h"
#include "ZrKit/BundleFacts.h"
#include "ZrPermissionManager/PermissionResources.h"
#include "ZrPermissionManager/ZrPermissionWindowController.h"

const std::shared_ptr<ZrPermissionManager>& ZrPermissionManager::shared() {
    // Never released, so that no timer or window outlives the run loop at exit.
    static const auto* manager = new std::shared_ptr<ZrPermissionManager>(std::make_shared<ZrPermissionManager>());
    return *manager;
}

const std::string& ZrPermissionManager::appName() { return App_Name(); }

// Types are checked in list order, so {none, accessibility, screenCapture} with accessibility
// refused returns false without asking about screen capture.
bool ZrPermissionManager::isAllAuthorized(const std::vector<ZrPermissionAuthType>& types) const {
    for (auto type : types) {
        switch (type) {
        case ZrPermissionAuthType::none: break;
        case ZrPermissionAuthType::accessibility:
            if (!isAccessibilityAuthorized()) return false;
            break;
        case ZrPermissionAuthType::fullDiskAccess:
            if (!isFullDiskAccessAuthorized()) return false;
            break;
        case ZrPermissionAuthType::screenCapture:
            if (!isScreenCaptureAuthorized()) return false;
            break;
        }
    }
    return true;
}

bool ZrPermissionManager::allAuthPassed() const {
    std::vector<ZrPermissionAuthType> types;
    for (const auto& model : authTypes_) types.push_back(model->authType());
    return isAllAuthorized(types);
}

// The alert is built only after the check fails. The authorize button must be added first, because
// runModal's first-button answer is what opens the settings. The result is false even then, since
// opening a page grants nothing yet; callers have to ask again later.
bool ZrPermissionManager::checkPermission(ZrPermissionAuthType type) {
    if (isAllAuthorized({type})) return true;
    auto alert = NSAlert::create();
    alert->setAlertStyle(NSAlertStyle::warning);
    alert->setMessageText(zr::permission::text("Kind tips"));
    alert->setInformativeText(zr::permission::text(zr::permission::alertTextKey(type), appName()));
    alert->addButtonWithTitle(zr::permission::text("To Authorize"));
    alert->addButtonWithTitle(zr::permission::text("Cancel"));
    if (alert->runModal() == NSAlertFirstButtonReturn) openSetting(type);
    return false;
}

void ZrPermissionManager::openSetting(ZrPermissionAuthType type) {
    switch (type) {
    case ZrPermissionAuthType::accessibility: openPrivacyAccessibilitySetting(); break;
    case ZrPermissionAuthType::fullDiskAccess: openFullDiskAccessSetting(); break;
    case ZrPermissionAuthType::screenCapture: openScreenCaptureSetting(); break;
    case ZrPermissionAuthType::none: break;
    }
}

void ZrPermissionManager::setPermissionWC(std::shared_ptr<ZrPermissionWindowController> controller) {
    permissionWC_ = std::move(controller);
}
