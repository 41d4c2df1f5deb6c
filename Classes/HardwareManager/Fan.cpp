/*
 * Reads the fans through the shared controller connection, which the constructor opens and the
 * destructor closes, and renews their speeds in two steps, staged and then published.
 */
#include "HardwareManager/Fan.h"

#include "HardwareManager/SMC.h"
#include "ZrKit/ZrLog.h"

Fan::Fan() {
    const auto& smc = SMC::shared();
    smc->open();
    const std::int64_t count = smc->getFanCount();
    // A negative count becomes 0, since the cast in reserve() would turn it into an enormous size.
    count_ = count < 0 ? 0 : count;
    fans_.reserve(static_cast<std::size_t>(count_));
    for (std::int64_t i = 0; i < count_; ++i) {
        FanModel fan;
        fan.id = i;
        fan.maxSpeed = SMC::getFanMaxSpeed(i);
        fan.minSpeed = SMC::getFanMinSpeed(i);
        fan.speed = SMC::getFanSpeed(i);
        fans_.push_back(fan);
    }
    update();
    publish();
    const std::string line = "获取到风扇个数: " + std::to_string(count_);
    ZrLog({line}, ZrLogStyle::default_(), __FILE__, "init()", __LINE__);
}

Fan::~Fan() { SMC::shared()->close(); }

void Fan::update() {
    stagedSpeeds_.clear();
    for (const auto& fan : fans_) stagedSpeeds_.push_back(SMC::getFanSpeed(fan.id));
}

void Fan::publish() {
    // The sizes differ when nothing is staged, so publishing again without an update keeps the
    // current speeds.
    if (stagedSpeeds_.size() != fans_.size()) return;
    for (std::size_t i = 0; i < fans_.size(); ++i) fans_[i].speed = stagedSpeeds_[i];
    stagedSpeeds_.clear();
}
