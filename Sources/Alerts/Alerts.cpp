/*
 * Builds an alert, shows it, and reports the pressed button as an index from 0. All four overloads
 * share one builder and one mapping from the platform's response to an index. The two that take a
 * window hand their answer to a closure: a sheet calls it on closing, and without a window the
 * same closure is called with the result of a modal run. The other two run modally and return the
 * answer as a value.
 */
#include "Alerts/Alerts.h"

namespace zr {
namespace detail {

std::optional<int> alertButtonIndex(NSModalResponse response) {
    if (response == NSAlertFirstButtonReturn) return 0;
    if (response == NSAlertSecondButtonReturn) return 1;
    if (response == NSAlertThirdButtonReturn) return 2;
    // A fourth button lands here, its answer being NSAlertThirdButtonReturn + 1, and so does a
    // session ended from code with a response such as NSModalResponseAbort.
    return std::nullopt;
}

}  // namespace detail

namespace {

// Buttons are added in list order, which is what ties buttons[0] to NSAlertFirstButtonReturn and
// so to index 0. Without a check-box text the suppression button is not turned on.
std::shared_ptr<NSAlert> makeAlert(const std::string& title, const std::optional<std::string>& message,
                                   std::shared_ptr<NSView> accessoryView, const std::optional<std::string>& checkbox,
                                   const std::vector<std::string>& buttons) {
    auto alert = NSAlert::create();
    alert->setMessageText(title);
    alert->setAlertStyle(NSAlertStyle::warning);
    if (message) alert->setInformativeText(*message);
    alert->setAccessoryView(std::move(accessoryView));
    if (checkbox) {
        alert->setShowsSuppressionButton(true);
        alert->suppressionButton()->setTitle(*checkbox);
    }
    for (const auto& b : buttons) alert->addButtonWithTitle(b);
    return alert;
}

// Requires an alert built with a check-box text, because the suppression button is dereferenced
// unchecked.
bool ticked(NSAlert& alert) { return alert.suppressionButton()->state() == NSControlStateValueOn; }

}  // namespace

void show(const std::shared_ptr<NSWindow>& window, const std::string& title, const std::optional<std::string>& message,
          std::shared_ptr<NSView> accessoryView, const std::vector<std::string>& buttons, AlertHandler handler) {
    auto alert = makeAlert(title, message, std::move(accessoryView), std::nullopt, buttons);
    auto answer = [handler = std::move(handler)](NSModalResponse response) {
        auto index = detail::alertButtonIndex(response);
        // Calling an empty std::function would throw, so an absent handler just drops the answer.
        if (index && handler) handler(*index);
    };
    if (window) {
        alert->beginSheetModalForWindow(window, std::move(answer));
        return;
    }
    answer(alert->runModal());
}

void show(const std::shared_ptr<NSWindow>& window, const std::string& title, const std::optional<std::string>& message,
          std::shared_ptr<NSView> accessoryView, const std::string& checkbox, const std::vector<std::string>& buttons,
          AlertCheckboxHandler handler) {
    auto alert = makeAlert(title, message, std::move(accessoryView), checkbox, buttons);
    // The sheet's completion reads the check box of an alert it must not
    // keep alive through itself (the alert holds the completion).
    std::weak_ptr<NSAlert> weak = alert;
    auto answer = [weak, handler = std::move(handler)](NSModalResponse response) {
        auto shown = weak.lock();
        // If the alert is already gone the box counts as unticked. In the modal case the local
        // pointer below still holds it, so the lock succeeds.
        const bool checked = shown && ticked(*shown);
        auto index = detail::alertButtonIndex(response);
        if (index && handler) handler(*index, checked);
    };
    if (window) {
        alert->beginSheetModalForWindow(window, std::move(answer));
        return;
    }
    answer(alert->runModal());
}

int show(const std::string& title, const std::optional<std::string>& message, std::shared_ptr<NSView> accessoryView,
         const std::vector<std::string>& buttons) {
    auto alert = makeAlert(title, message, std::move(accessoryView), std::nullopt, buttons);
    return detail::alertButtonIndex(alert->runModal()).value_or(-1);
}

std::pair<int, bool> show(const std::string& title, const std::optional<std::string>& message,
                          std::shared_ptr<NSView> accessoryView, const std::string& checkbox,
                          const std::vector<std::string>& buttons) {
    auto alert = makeAlert(title, message, std::move(accessoryView), checkbox, buttons);
    // The box is read after the modal run has ended, since the user can change it until then.
    const NSModalResponse response = alert->runModal();
    return {detail::alertButtonIndex(response).value_or(-1), ticked(*alert)};
}

}  // namespace zr
