#include <cstdio>

#include "AppKit/NSAlert.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrLanguage/ZrLanguage.h"
#include "ZrLanguage/ZrLanguageBundle.h"

ZrLanguage::RestartAlert ZrLanguage::restartAlert() {
    return {zr::languageModuleText("Kind tips"), zr::languageModuleText("Restart app tips"),
            zr::languageModuleText("Restart"), zr::languageModuleText("Cancel")};
}

void ZrLanguage::showRestartAlert(Completion completion) {
    const RestartAlert texts = restartAlert();
    auto alert = NSAlert::create();
    alert->setAlertStyle(NSAlertStyle::warning);
    alert->setMessageText(texts.messageText);
    alert->setInformativeText(texts.informativeText);
    alert->addButtonWithTitle(texts.restartButton);
    alert->addButtonWithTitle(texts.cancelButton);
    // Without a display the alert cannot be answered and ends at once,
    // which counts as not confirmed.
    const bool confirmed = alert->runModal() == NSAlertFirstButtonReturn;
    if (completion) completion(confirmed);
    if (!confirmed) return;

    NSTaskLaunchError error;
    if (zr::detail::launchNewCopy(error)) {
        zr::detail::terminateApplication();
        return;
    }
    // This module has no log; the failure goes to standard output and the
    // application keeps running.
    const std::string line = "重启app失败:" + error.description() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}
