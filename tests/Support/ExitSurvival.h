#pragma once
// Checks that a process-wide object outlives the static destructors at exit,
// for death tests (run them with the "threadsafe" style, so that the object
// is made fresh in the child).

#include <functional>
#include <memory>

namespace zrtest {

// Registers a check at exit, then makes the object with `make` (so its static
// storage, if any, goes before the check runs) and exits: the process ends
// with 0 when the object is still alive after the static destructors, with 1
// when they destroyed it.
[[noreturn]] void exitCheckingSurvival(const std::function<std::weak_ptr<const void>()>& make);

// For objects that are not shared: calls `use` once (making what it uses),
// then again after the static destructors, as a thread still running at exit
// would. The process ends with 0 when the late call answers true; a use of a
// destroyed object is for the sanitizers to catch.
[[noreturn]] void exitUsingAfterStatics(const std::function<bool()>& use);

}  // namespace zrtest
