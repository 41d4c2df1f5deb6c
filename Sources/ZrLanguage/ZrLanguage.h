#pragma once
// Language selection: the application's interface language is its own
// "AppleLanguages" preference, read by the platform at launch, so a change
// takes effect when the application is started again; the restart prompt
// offers that restart.
//
//   auto current = ZrLanguage::currentLanguageType();
//   ZrLanguage::setLanguageType(LanguageType::korean, false);

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZrLanguage/LanguageType.h"
#include "ZrLanguage/ZrLanguageModel.h"

class ZrLanguage {
public:
    using Completion = std::function<void(bool restart)>;

    // One model per type in raw-value order, made afresh on every call; the
    // follow-system entry's title is localised.
    static std::vector<std::shared_ptr<ZrLanguageModel>> languages();
    // The stored choice. A first entry that is exactly one of the codes gives
    // that language, any other text (a code with a region, say) follows the
    // system; a value that is no array of texts, or an empty one, is removed.
    static LanguageType currentLanguageType();
    static std::string code(LanguageType type);
    // Stores the model's choice and runs the restart prompt, unless the model
    // is the current choice already (then nothing happens).
    static void setLanguage(const ZrLanguageModel& model, LanguageType current, Completion completion = {});
    // Stores the choice; runs the restart prompt only when asked to (the
    // completion is not called otherwise).
    static void setLanguageType(LanguageType type, bool showRestartAlert, Completion completion = {});
    // The title that the language list shows for the type.
    static std::string title(LanguageType type);

    // The restart prompt: asks whether to restart now, tells the completion
    // the answer and, on "Restart", starts a fresh copy of the application
    // and quits this one (RestartApp). Main thread only.
    static void showRestartAlert(Completion completion = {});

    // The prompt's texts, from the module's resource bundle.
    struct RestartAlert {
        std::string messageText;
        std::string informativeText;
        std::string restartButton;
        std::string cancelButton;
    };
    static RestartAlert restartAlert();
};
