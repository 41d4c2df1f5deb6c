/*
 * Shows a network reader's figures as a title, two rate lines and a chart. setNetwork keeps the
 * reader and hands its values to showNetwork, which fills the subviews and asks for a new layout.
 * The subviews are built on first use, so the accessors work in whatever order they are called.
 */
#include "menu/view/NetworkView.h"

#include "AppKit/NSImage.h"
#include "NSView/FrameGeometry.h"
#include "ZrKit/ByteCountText.h"

void NetworkView::setUp() {
    HardwareBaseView::setUp();
    setupUI();
}

void NetworkView::setupUI() {
    addSubview(chartView());
    addSubview(upView());
    addSubview(downView());
    setIcon("network");
    setTitle("Network");
    setIsHideMoreButton(true);
}

const std::shared_ptr<NetworkSpeedView>& NetworkView::upView() {
    if (!upView_) {
        upView_ = NetworkSpeedView::create();
        upView_->setIsUp(true);
        upView_->iconView()->setImage(NSImage::imageNamed("arrow.up"));
    }
    return upView_;
}

const std::shared_ptr<NetworkSpeedView>& NetworkView::downView() {
    if (!downView_) {
        downView_ = NetworkSpeedView::create();
        downView_->setIsUp(false);
        downView_->iconView()->setImage(NSImage::imageNamed("arrow.down"));
    }
    return downView_;
}

const std::shared_ptr<NetworkChartView>& NetworkView::chartView() {
    if (!chartView_) chartView_ = NetworkChartView::create();
    return chartView_;
}

std::string NetworkView::rateText(std::uint64_t bytesPerSecond) {
    return zr::networkSpeedString(bytesPerSecond, NSByteCountFormatterUseKB | NSByteCountFormatterUseMB | NSByteCountFormatterUseGB,
                                  true, "/s");
}

void NetworkView::setNetwork(std::shared_ptr<Network> network) {
    network_ = std::move(network);
    // A null reader is stored too, but the values shown last stay on screen.
    if (network_) {
        // The braces copy the records into a new vector, so the chart holds a snapshot that later
        // samples do not alter.
        showNetwork(network_->ip(), network_->hardware(), network_->up(), network_->down(),
                    {network_->records().begin(), network_->records().end()});
    }
}

void NetworkView::showNetwork(const std::string& ip, const std::string& hardware, std::uint64_t up, std::uint64_t down,
                              std::vector<NetworkRecord> records) {
    titleLabel()->setStringValue(ip);
    chartView()->setRecords(std::move(records));
    chartView()->setNeedsDisplay(true);
    upView()->setSpeed(up);
    upView()->titleLabel()->setStringValue(rateText(up));
    downView()->setSpeed(down);
    downView()->titleLabel()->setStringValue(rateText(down));
    setIcon(hardware == "AirPort" ? "wifi" : "network");
    setNeedsLayout(true);
}

void NetworkView::layout() {
    HardwareBaseView::layout();
    auto& icon = *iconView();
    auto& up = *upView();
    auto& down = *downView();
    auto& chart = *chartView();
    zr::topSpaceTo(zr::x(zr::sizeIs(up, 80, 15), icon), icon, 15);
    zr::x(zr::topSpaceTo(zr::size(down, up), up, 10), up);
    // Worked example: in a tile 300 wide with the upload line ending at 95, the chart is 175 wide.
    // Placed 10 points after that line it runs from 105 to 280, leaving 20 free. The height leaves
    // 10 points above and 10 below.
    zr::sizeIs(chart, zr::width(*this) - zr::maxX(up) - 30, zr::height(*this) - zr::maxY(icon) - 20);
    zr::topSpaceTo(zr::leftSpaceTo(chart, up, 10), icon, 10);
}
