#include "Support/ExitSurvival.h"

#include <cstdlib>

namespace zrtest {

namespace {
// Never destroyed: it is read after the static destructors.
std::weak_ptr<const void>* watched = nullptr;

void reportSurvival() { std::_Exit(watched && !watched->expired() ? 0 : 1); }

// Never destroyed either.
std::function<bool()>* lateUse = nullptr;

void useLate() { std::_Exit(lateUse && (*lateUse)() ? 0 : 1); }
}  // namespace

void exitCheckingSurvival(const std::function<std::weak_ptr<const void>()>& make) {
    std::atexit(reportSurvival);
    watched = new std::weak_ptr<const void>(make());
    std::exit(0);
}

void exitUsingAfterStatics(const std::function<bool()>& use) {
    std::atexit(useLate);
    lateUse = new std::function<bool()>(use);
    (*lateUse)();
    std::exit(0);
}

}  // namespace zrtest
