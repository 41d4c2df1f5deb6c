/*
 * Decides whether the running build may go on, should be offered an update or must end. Set-up
 * stores the addresses and the expiry date and checks that date at once; checkUpdate then compares
 * the store's version with the running one and, if an update description is configured, lets it
 * overrule the plain offer. The offline route reads its description during set-up and can only end
 * the application or stay quiet. Results arrive on the session's queue, while windows and alerts
 * are queued to the main one. An atomic flag shared by the ending alerts lets a single one
 * through.
 */
#include "ZrUpdateManager/ZrUpdateManager.h"

#include <iostream>

#include "AppKit/NSAlert.h"
#include "AppKit/NSApplication.h"
#include "AppKit/NSWindow.h"
#include "AppKit/NSWorkspace.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSURLComponents.h"
#include "Foundation/NSURLSession.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/StoreSettings.h"
#include "NSString/TextFormat.h"
#include "ZrKit/BundleFacts.h"
#include "ZrUpdateManager/UpdateTexts.h"
#include "ZrUpdateManager/UpdateVersions.h"
#include "ZrUpdateManager/ZrUpdateWindowController.h"
#include "ZrUpdateManager/ZrUpdateXMLModel.h"

namespace {

// Lookup answers are a few kilobytes; anything near this is not one.
constexpr std::size_t kLookupAnswerMaximumSize = 1024 * 1024;

// A missing key and a value that isn't a string both give none, so callers need one test for
// answers of unexpected shape.
std::optional<std::string> infoText(const AnyDictionary& info, const std::string& key) {
    auto found = info.find(key);
    if (found == info.end() || !found->second.asString()) return std::nullopt;
    return *found->second.asString();
}

std::optional<std::string> runningVersion() {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return std::nullopt;
    return infoText(bundle->infoDictionary(), "CFBundleShortVersionString");
}

std::optional<std::string> mainBundleIdentifier() {
    auto bundle = NSBundle::mainBundle();
    return bundle ? bundle->bundleIdentifier() : std::nullopt;
}

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// No text and an unreadable text both give none, which checkExpiration takes as no expiry date at
// all.
std::optional<NSDate> expiryDate(const std::optional<std::string>& text) {
    return text ? zr::update::parseExpiredDate(*text) : std::nullopt;
}

void activate() { NSApp()->activateIgnoringOtherApps(true); }

}  // namespace

// The request methods call shared_from_this, so a manager has to be owned by a shared_ptr, as this
// one is.
const std::shared_ptr<ZrUpdateManager>& ZrUpdateManager::shared() {
    static const std::shared_ptr<ZrUpdateManager> manager = std::make_shared<ZrUpdateManager>();
    return manager;
}

const std::string& ZrUpdateManager::appName() {
    static const std::string name = [] {
        auto bundle = NSBundle::mainBundle();
        return bundle ? zr::detail::bundleDisplayName(*bundle) : std::string();
    }();
    return name;
}

// Derives the three store addresses from the ID. With ID "123" and region "US" the lookup query
// becomes "id=123&country=us&entity=desktopSoftware". An unset or empty ID leaves the earlier
// addresses in place, and setAppID doesn't come here, so a changed ID takes effect only after
// another call.
void ZrUpdateManager::makeStoreUrls() {
    if (!nonEmpty(appID_)) return;
    appStoreUrl_ = "itms-apps://" + StoreSettings::webServiceHost() + "/cn/app/id" + *appID_;
    std::string region = NSLocale::currentLocale()->countryCode();
    // tolower is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned first.
    for (auto& c : region) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string lookupHost = StoreSettings::lookupHost();
    appUpdateUrl_ = StoreSettings::schemeForHost(lookupHost) + "://" + lookupHost + "/lookup?id=" + *appID_ +
                    "&country=" + region + "&entity=desktopSoftware";
    appIntroduceUrl_ = "https://" + StoreSettings::webPagesHost() + "/cn/app/id" + *appID_;
}

// The addresses must exist before the expiry check at the end, because the alert's first button
// needs the store link. No request goes out from here; that waits for checkUpdate.
void ZrUpdateManager::setupAppStore(const std::string& appID, const std::optional<std::string>& forceUpdateUrl,
                                    const std::optional<std::string>& expiredDate, bool isSkipEnable) {
    appID_ = appID;
    makeStoreUrls();
    forceUpdateUrl_ = forceUpdateUrl;
    isSkipEnable_ = isSkipEnable;
    localExpiredDate_ = expiryDate(expiredDate);
    // The build's own expiry date holds whatever a description says.
    checkExpiration();
}

// Unlike the store set-up this sends its request at once. The expiry check has already run by
// then, so a refused address needs no fallback, and the result of request is not looked at.
void ZrUpdateManager::setupOffline(const std::optional<std::string>& forceUpdateUrl,
                                   const std::optional<std::string>& expiredDate,
                                   const std::string& offlineDownloadUrl) {
    forceUpdateUrl_ = forceUpdateUrl;
    offlineDownloadUrl_ = offlineDownloadUrl;
    localExpiredDate_ = expiryDate(expiredDate);
    checkExpiration();
    if (!nonEmpty(forceUpdateUrl)) return;
    // Held by the completion, so the manager lives until the answer has been handled.
    auto self = std::static_pointer_cast<ZrUpdateManager>(shared_from_this());
    request(*forceUpdateUrl, [self, offlineDownloadUrl](std::optional<NSData> data, NSErrorPtr error) {
        self->handleOfflineUpdateXML(data, error, offlineDownloadUrl);
    });
}

// Prefers the store link and falls back to the offline download. With neither set no alert is
// shown, so set-up stores the link before calling this.
void ZrUpdateManager::checkExpiration() {
    if (!localExpiredDate_ || !zr::update::hasPassed(*localExpiredDate_)) return;
    const auto& url = appStoreUrl_ ? appStoreUrl_ : offlineDownloadUrl_;
    if (url) showExpireAlert(*url);
}

// Compares with the clock again, so a date that passed after set-up is caught here. If set-up has
// already raised the alert, the shared flag drops this one.
void ZrUpdateManager::expiryFallback() { checkExpiration(); }

// False means the completion will never be called, so a caller that needs an outcome must act on
// it. True only says that the task has started. The HTTP response is not passed on: an error page
// with a body reaches the handler as data and is judged by its content.
bool ZrUpdateManager::request(const std::string& text,
                              std::function<void(std::optional<NSData>, NSErrorPtr)> completion) {
    NSURLPtr url = NSURL::URLWithString(text);
    if (!url || !StoreSettings::isPermittedRequestURL(url)) return false;
    NSURLSession::sharedSession()
        ->dataTaskWithURL(url, [completion = std::move(completion)](std::optional<NSData> data,
                                                                     std::optional<NSHTTPURLResponse>,
                                                                     NSErrorPtr error) { completion(data, error); })
        ->resume();
    return true;
}

// Needs the lookup address from makeStoreUrls or its setter; until then the call returns without a
// request or an alert, silent or not.
void ZrUpdateManager::checkUpdate(bool silent) {
    if (!appUpdateUrl_) return;
    auto self = std::static_pointer_cast<ZrUpdateManager>(shared_from_this());
    request(*appUpdateUrl_, [self, silent](std::optional<NSData> data, NSErrorPtr error) {
        self->handleLookupResult(data, error, silent);
    });
}

// Narrows the answer step by step: transport, size and JSON, then the first result's version. Only
// a version above the running one gets past the comparison, and from there the description, if
// configured, has the next word.
void ZrUpdateManager::handleLookupResult(const std::optional<NSData>& data, const NSErrorPtr& error, bool silent) {
    if (!data || error) {
        expiryFallback();
        return;
    }
    std::string parseError;
    std::optional<Any> json;
    // Too large and malformed answers share one exit below: the reason is logged and no window or
    // alert follows.
    if (data->length() > kLookupAnswerMaximumSize)
        parseError = "The data couldn’t be read because it is too large.";
    else
        json = NSJSONSerialization::JSONObjectWithData(*data, 0, &parseError);
    if (!json) {
        std::cout << "JSON parsing error: " << parseError << std::endl;
        return;
    }
    // The common end for a readable answer that offers nothing newer, including one with missing
    // or mistyped fields. A silent check stays quiet here.
    auto latest = [&] {
        if (!silent) showLatestVersionAlert();
    };
    const auto* answer = json->asDictionary();
    const auto running = runningVersion();
    if (!answer || !running) return latest();
    // Testing the key before at() keeps a missing entry from throwing; it is read as null and
    // fails the integer test below.
    const Any& count = (*answer).count("resultCount") ? answer->at("resultCount") : Any::null();
    const auto* results = (*answer).count("results") ? answer->at("results").asArray() : nullptr;
    // The count alone is not relied on: the array must exist and hold an entry before front() is
    // called.
    if (!count.asInteger() || *count.asInteger() < 1 || !results || results->empty()) return latest();
    const auto* first = results->front().asDictionary();
    if (!first) return latest();
    const auto version = infoText(*first, "version");
    if (!version) return latest();
    // A newer version without notes is still an update.
    const std::string notes = infoText(*first, "releaseNotes").value_or("");
    // Equal versions give 0 and count as current. With 2.1 running, a published 2.1 stops here,
    // while 2.1.1 gives 1 and goes on.
    if (zr::update::compareVersions(*version, *running) <= 0) return latest();

    // A description that can force an update must be read before the skippable window is offered.
    // An empty or unparsable address goes straight to that window.
    if (nonEmpty(forceUpdateUrl_) && NSURL::URLWithString(*forceUpdateUrl_)) {
        if (!appStoreUrl_) return;
        auto self = std::static_pointer_cast<ZrUpdateManager>(shared_from_this());
        // Copied so that the later callback judges by the values this lookup saw, even if a setter
        // changes the members meanwhile.
        const std::string storeUrl = *appStoreUrl_, current = *running, published = *version;
        bool asked = request(*forceUpdateUrl_, [self, storeUrl, current, published, notes, silent](
                                                   std::optional<NSData> xml, NSErrorPtr xmlError) {
            // Moves the evaluation off the session's queue, so the description is parsed and
            // judged on the main one.
            DispatchQueue::main()->async([self, xml, xmlError, storeUrl, current, published, notes, silent] {
                self->handleForceUpdateXML(xml, xmlError, storeUrl, current, published, notes, silent);
            });
        });
        // An address that may not be fetched brings no data.
        if (!asked) expiryFallback();
        return;
    }
    showUpdateWindow(*version, notes, silent);
}

// The first rule that applies wins: forced to the latest, below the minimum version, past the
// expiry date, system too new. If none does, the ordinary offer is made with the version and notes
// handed over from the lookup.
void ZrUpdateManager::handleForceUpdateXML(const std::optional<NSData>& data, const NSErrorPtr& error,
                                           const std::string& appStoreUrl, const std::string& currentVersion,
                                           const std::string& newVersion, const std::string& releaseNotes,
                                           bool silent) {
    if (!data || error) {
        expiryFallback();
        return;
    }
    auto model = parseUpdateXML(*data);
    // An unreadable description, or one for another bundle identifier, has no say over this build,
    // but the newer store version is still offered.
    if (!model || model->BundleId != mainBundleIdentifier()) {
        showUpdateWindow(newVersion, releaseNotes, silent);
        return;
    }
    if (model->ForceUpdateToTheLatest == true) return showForceUpdateAlert(appStoreUrl);
    // The minimum itself is still allowed: with MiniVersion 2.1, a running 2.0 is forced to update
    // and 2.1 is not.
    if (nonEmpty(model->MiniVersion) && zr::update::compareVersions(*model->MiniVersion, currentVersion) > 0)
        return showForceUpdateAlert(appStoreUrl);
    if (nonEmpty(model->ExpiredDate)) {
        // A date that can't be read declares nothing, and the checks go on with the system
        // version.
        auto date = zr::update::parseExpiredDate(*model->ExpiredDate);
        if (date && zr::update::hasPassed(*date)) return showExpireAlert(appStoreUrl);
    }
    // The named system is itself already excluded. For "14", a running "14.0.0" compares as
    // greater because it is longer, so it expires; "13.6.0" compares as less and passes.
    if (nonEmpty(model->ExpiredOSVersion) &&
        zr::update::compareVersions(zr::update::systemVersionText(), *model->ExpiredOSVersion) >= 0)
        return showOSExpireAlert(appStoreUrl);
    showUpdateWindow(newVersion, releaseNotes, silent);
}

// There is no lookup result on this route, so no update window can follow: a description that
// passes every rule, can't be read or names another bundle ends without a word.
// ForceUpdateToTheLatest is not consulted, as no newest version is known here.
void ZrUpdateManager::handleOfflineUpdateXML(const std::optional<NSData>& data, const NSErrorPtr& error,
                                             const std::string& offlineDownloadUrl) {
    if (!data || error) {
        expiryFallback();
        return;
    }
    auto model = parseUpdateXML(*data);
    if (!model || model->BundleId != mainBundleIdentifier()) return;
    auto running = runningVersion();
    // Without a running version there is nothing to compare, so this rule is passed over and the
    // date and system rules still apply.
    if (nonEmpty(model->MiniVersion) && running && zr::update::compareVersions(*model->MiniVersion, *running) > 0)
        return showForceUpdateAlert(offlineDownloadUrl);
    if (nonEmpty(model->ExpiredDate)) {
        auto date = zr::update::parseExpiredDate(*model->ExpiredDate);
        if (date && zr::update::hasPassed(*date)) return showExpireAlert(offlineDownloadUrl);
    }
    if (nonEmpty(model->ExpiredOSVersion) &&
        zr::update::compareVersions(zr::update::systemVersionText(), *model->ExpiredOSVersion) >= 0)
        return showOSExpireAlert(offlineDownloadUrl);
}

// A remembered skip counts for silent checks only, so a user who asks still sees the version. The
// match is on the exact text: skipping "2.1" doesn't hide "2.2".
void ZrUpdateManager::showUpdateWindow(const std::string& newVersion, const std::string& releaseNotes, bool silent) {
    if (silent) {
        auto skipped = NSUserDefaults::standardUserDefaults()->stringForKey(kZrUpdateSkipVersionKey);
        if (skipped && *skipped == newVersion) return;
    }
    // Worked out before the block is queued, so a later change of the setting doesn't alter this
    // window.
    const bool showSkip = silent && isSkipEnable_;
    DispatchQueue::main()->async([newVersion, releaseNotes, showSkip] {
        auto controller = ZrUpdateWindowController::create();
        controller->showUpdate(newVersion, releaseNotes, showSkip);
        controller->window()->center();
        controller->window()->makeKeyAndOrderFront();
        activate();
    });
}

// When the bundle gives no version, the text stands alone without a number in front.
void ZrUpdateManager::showLatestVersionAlert() {
    auto running = runningVersion();
    std::string informative = running ? *running + " " + zr::update::text("Latest version")
                                      : zr::update::text("Latest version");
    DispatchQueue::main()->async([informative] {
        // Comes before runModal, which blocks until the alert is answered; afterwards would be too
        // late to bring the application forward.
        activate();
        auto alert = NSAlert::create();
        alert->setAlertStyle(NSAlertStyle::warning);
        alert->setMessageText(zr::update::text("Kind tips"));
        alert->setInformativeText(informative);
        alert->addButtonWithTitle(zr::update::text("Sure"));
        alert->runModal();
    });
}

// exchange returns the old value, so of several callers on different threads exactly one sees
// false and goes on. The flag is never reset. Callers pass finished texts, which the queued block
// copies because they are gone by the time it runs.
void ZrUpdateManager::showTerminatingAlert(const std::string& informative, const std::string& firstButton,
                                           const std::string& url) {
    // Two reasons to end can meet (the set-up's expiry check and a failed
    // request's fallback to it, a description and the expiry date): the
    // second alert would open inside the first one's modal loop and end the
    // application twice.
    if (terminatingAlertShown_.exchange(true)) return;
    DispatchQueue::main()->async([informative, firstButton, url] {
        activate();
        auto alert = NSAlert::create();
        alert->setAlertStyle(NSAlertStyle::warning);
        alert->setMessageText(zr::update::text("Kind tips"));
        alert->setInformativeText(informative);
        alert->addButtonWithTitle(firstButton);
        alert->addButtonWithTitle(zr::update::text("Quit"));
        // The link has to be opened before terminate ends the process. An address that can't be
        // parsed skips the opening, but the application still quits.
        if (alert->runModal() == NSAlertFirstButtonReturn)
            if (auto link = NSURL::URLWithString(url)) NSWorkspace::sharedWorkspace()->openURL(link);
        NSApp()->terminate();
    });
}

void ZrUpdateManager::showForceUpdateAlert(const std::string& url) {
    showTerminatingAlert(zr::update::text("Force Update Tips"), zr::update::text("Click to update"), url);
}

// The application's name is passed as the format argument of the translated text. This alert
// serves both the configured date and a description's date.
void ZrUpdateManager::showExpireAlert(const std::string& url) {
    showTerminatingAlert(zr::formatText(zr::update::text("Expire Tips"), {appName()}),
                         zr::update::text("Click to download"), url);
}

void ZrUpdateManager::showOSExpireAlert(const std::string& url) {
    showTerminatingAlert(zr::formatText(zr::update::text("OS Expire Tips"), {appName()}),
                         zr::update::text("Click to update"), url);
}
