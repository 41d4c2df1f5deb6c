/*
 * Registers the same key paths that Config's setters pass to setStoredProperty.
 */
#include "Base/Config.h"

const KVOClass& Config::kvoClass() {
    static const KVOClass cls{
        "Config", &KVO::kvoClass(),
        {"languageType", "windowTheme", "shouldShowStatusBarIcon", "isAutoStartup", "isSoundable"}};
    return cls;
}
