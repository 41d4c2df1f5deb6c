#include <cstdio>
#include <mutex>

#include "ZrKit/ProcessRunner.h"
#include "ZrLanguage/ZrLanguage.h"
#include "ZrLanguage/ZrLanguageBundle.h"

namespace {

struct PromptRunner {
    std::mutex mutex;
    zr::detail::RestartAlertRunner runner;
};

PromptRunner& promptRunner() {
    static auto* instance = new PromptRunner;
    return *instance;
}

}  // namespace

namespace zr::detail {

void setRestartAlertRunner(RestartAlertRunner runner) {
    std::lock_guard lock(promptRunner().mutex);
    promptRunner().runner = std::move(runner);
}

}  // namespace zr::detail

ZrLanguage::RestartAlert ZrLanguage::restartAlert() {
    return {zr::languageModuleText("Kind tips"), zr::languageModuleText("Restart app tips"),
            zr::languageModuleText("Restart"), zr::languageModuleText("Cancel")};
}

void ZrLanguage::showRestartAlert(Completion completion) {
    zr::detail::RestartAlertRunner runner;
    {
        std::lock_guard lock(promptRunner().mutex);
        runner = promptRunner().runner;
    }
    const bool confirmed = runner ? runner(restartAlert()) : false;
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
