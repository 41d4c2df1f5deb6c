#pragma once
// The application's settings: interface language, window theme, whether the
// status-bar icon shows, whether the application starts at login and whether
// it plays sounds. Observable through KVO: with observation on, every write
// of a different value reports its key path, the new and the old value. It
// stores nothing; where settings are kept is the caller's business.

#include <string>

#include "Base/AppWindowTheme.h"
#include "NSObject/KVO.h"
#include "ZrLanguage/LanguageType.h"

class Config : public KVO {
public:
    Config() = default;
    std::string className() const override { return "Config"; }
    static const KVOClass& kvoClass();
    const KVOClass& dynamicClass() const override { return kvoClass(); }

    LanguageType languageType() const { return languageType_; }
    void setLanguageType(LanguageType type) { setStoredProperty("languageType", languageType_, type); }
    AppWindowTheme windowTheme() const { return windowTheme_; }
    void setWindowTheme(AppWindowTheme theme) { setStoredProperty("windowTheme", windowTheme_, theme); }
    bool shouldShowStatusBarIcon() const { return shouldShowStatusBarIcon_; }
    void setShouldShowStatusBarIcon(bool on) { setStoredProperty("shouldShowStatusBarIcon", shouldShowStatusBarIcon_, on); }
    bool isAutoStartup() const { return isAutoStartup_; }
    void setIsAutoStartup(bool on) { setStoredProperty("isAutoStartup", isAutoStartup_, on); }
    bool isSoundable() const { return isSoundable_; }
    void setIsSoundable(bool on) { setStoredProperty("isSoundable", isSoundable_, on); }

private:
    LanguageType languageType_ = LanguageType::followSystem;
    AppWindowTheme windowTheme_ = AppWindowTheme::theme1;
    bool shouldShowStatusBarIcon_ = true;
    bool isAutoStartup_ = false;
    bool isSoundable_ = true;
};
