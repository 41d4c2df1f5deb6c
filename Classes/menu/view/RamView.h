#pragma once
// The memory tile: the installed memory, the share in use as a figure and
// a green ring, and, while the pointer is over the tile, a "Free Up >"
// button that frees memory through the reclaimer and reports the amount in
// a heads-up display. "NotificationNameReleaseRAM" runs the same flow.
//
// Threads: the tile lives on the main thread. A free request runs as a
// task: it waits for a request it replaced (which it cancelled) to end, so
// that the reclaimer does not refuse it as already running, then runs the
// reclaim on the task's own thread and comes back to the main thread for
// the result; from the start of the reclaim until then it keeps the tile
// alive, and lets it go on the main thread. Only the request that is still
// the current one restores the button and clears the handle.

#include <functional>
#include <memory>
#include <string>

#include "Dispatch/Task.h"
#include "HardwareManager/RAM.h"
#include "HardwareManager/RAMReclaimer.h"
#include "menu/view/HardwareBaseView.h"
#include "menu/view/OperateButton.h"
#include "menu/view/ProgressCircleView.h"

class NSWindow;

class RamView : public HardwareBaseView {
public:
    using HardwareBaseView::HardwareBaseView;
    ~RamView() override;
    std::string className() const override { return "RamView"; }

    const std::shared_ptr<RAM>& ram() const { return ram_; }
    // Every assignment of a reader shows its current values. Use beyond the
    // total shows more than 100 % and a closed ring; a total of 0 shows
    // "0%" and an empty ring.
    void setRam(std::shared_ptr<RAM> ram);
    // What an assignment shows, from the reader's values.
    void showMemory(std::uint64_t total, std::uint64_t used);
    // The running free request, kept so that a new request can cancel it.
    const std::shared_ptr<TaskHandle>& purgeRAMTask() const { return purgeRAMTask_; }

    void setupUI();
    const std::shared_ptr<NSTextField>& totalLabel();
    const std::shared_ptr<NSTextField>& percentLabel();
    const std::shared_ptr<ProgressCircleView>& progressView();
    const std::shared_ptr<OperateButton>& freeBtn();

    void layout() override;
    void mouseHover(bool hover) override;

    // What a free request uses: the reclaimer, and the heads-up display
    // (success or plain text, in a window, for a duration).
    struct Services {
        std::shared_ptr<RAMReclaimer> reclaimer;
        std::function<void(bool success, const std::string& text, const std::shared_ptr<NSWindow>& window,
                           double duration)>
            showHud;
    };
    // Empty members restore the shared reclaimer and ZrHud.
    static void setServicesForTesting(Services services);
    // The request's figures: 5 GiB at most, 80 % of the reclaimable memory,
    // 64 MiB mappings, 5 s between runs, 1 s before the second reading.
    static RAMReclaimer::Configuration freeConfiguration();

protected:
    void setUp() override;

private:
    static constexpr CGFloat kSmallestFreeTitleSize = 7;
    // Room kept between the total's text and the free button.
    static constexpr CGFloat kFreeButtonGap = 2;
    // Sizes and places the free button clear of the total's text.
    void fitFreeButton(const NSTextField& total);
    void freeMemory(const std::shared_ptr<OperateButton>& button);
    // Main thread, when a request's reclaim has answered.
    void finishFree(const RAMReclaimer::Result& result, const std::shared_ptr<TaskHandle>& request);

    std::shared_ptr<RAM> ram_;
    std::shared_ptr<TaskHandle> purgeRAMTask_;
    std::shared_ptr<NSTextField> totalLabel_;
    std::shared_ptr<NSTextField> percentLabel_;
    std::shared_ptr<ProgressCircleView> progressView_;
    std::shared_ptr<OperateButton> freeBtn_;
};
