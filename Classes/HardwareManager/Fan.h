#pragma once
// The fan reader: the number of fans and each fan's minimum, maximum and
// actual speed from the system management controller.
//
// Threads: made on the main thread, where it opens the shared controller
// connection and reads every fan once. update() runs on the refresh task,
// one refresh at a time, and stages the new speeds; publish() assigns them
// on the main thread. The count and the list never change after
// construction. Releasing the reader closes the shared connection.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "HardwareManager/HardwareProtocol.h"

struct FanModel {
    std::int64_t id = 0;
    std::int64_t speed = 0;  // revolutions per minute
    std::int64_t maxSpeed = 0;
    std::int64_t minSpeed = 0;
    bool operator==(const FanModel&) const = default;
};

class Fan : public NSObject, public HardwareProtocol {
public:
    Fan();
    ~Fan() override;
    static std::shared_ptr<Fan> create() { return std::make_shared<Fan>(); }
    std::string className() const override { return "Fan"; }

    std::int64_t count() const { return count_; }
    const std::vector<FanModel>& fans() const { return fans_; }

    void update();
    void publish() override;

private:
    std::int64_t count_ = 0;
    std::vector<FanModel> fans_;
    std::vector<std::int64_t> stagedSpeeds_;
};
