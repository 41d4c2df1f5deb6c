#pragma once
// The network tile: the primary interface's address as its title, the
// upload and download rates, and a mirrored chart of the recent rates; a
// Wi-Fi interface shows the "wifi" icon. No detail view: the more button
// stays hidden. Made through HardwareBoxView::create<NetworkView>(). Main
// thread only.

#include <memory>

#include "HardwareManager/Network.h"
#include "menu/view/HardwareBaseView.h"
#include "menu/view/NetworkChartView.h"
#include "menu/view/NetworkSpeedView.h"

class NetworkView : public HardwareBaseView {
public:
    using HardwareBaseView::HardwareBaseView;
    std::string className() const override { return "NetworkView"; }

    const std::shared_ptr<Network>& network() const { return network_; }
    void setNetwork(std::shared_ptr<Network> network);
    // What an assignment shows, from the reader's values.
    void showNetwork(const std::string& ip, const std::string& hardware, std::uint64_t up, std::uint64_t down,
                     std::vector<NetworkRecord> records);

    void setupUI();
    const std::shared_ptr<NetworkSpeedView>& upView();
    const std::shared_ptr<NetworkSpeedView>& downView();
    const std::shared_ptr<NetworkChartView>& chartView();

    // "<rate>/s" in kilobytes, megabytes or gigabytes, without blanks.
    static std::string rateText(std::uint64_t bytesPerSecond);

    void layout() override;

protected:
    void setUp() override;

private:
    std::shared_ptr<Network> network_;
    std::shared_ptr<NetworkSpeedView> upView_;
    std::shared_ptr<NetworkSpeedView> downView_;
    std::shared_ptr<NetworkChartView> chartView_;
};
