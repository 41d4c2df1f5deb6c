#pragma once
// What every hardware reader has in common. A refresh has two halves: the
// sampling half (the reader's update or reload) runs on the refresh task and
// only stages the new values; publish() then assigns them on the main
// thread, so the fields the interface reads never change under it.

class HardwareProtocol {
public:
    virtual ~HardwareProtocol() = default;

    // Assigns the values the last sampling staged, if any, and forgets them.
    // Main thread only; a reader whose sampling failed keeps its values.
    virtual void publish() = 0;
};
