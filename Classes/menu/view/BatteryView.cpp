/*
 * Fills and lays out the battery tile. setUp adds the subviews, most of them created by their
 * accessors on first use; setBattery copies the history and passes the readings to showBattery,
 * which writes the texts, hands the points to the chart and asks for a new layout. layout then
 * measures the fresh texts and places views from the edges of those placed before them, so the
 * order of its statements matters.
 */
#include "menu/view/BatteryView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "HardwareManager/BatteryHistoryStore.h"
#include "menu/view/TileText.h"
#include "NSString/StringLocal.h"
#include "NSView/FrameGeometry.h"

namespace {

// Images shipped with the program: without one the bundle is broken.
std::shared_ptr<NSImage> requiredImage(const char* name) {
    auto image = NSImage::imageNamed(name);
    if (!image) {
        std::fprintf(stderr, "Fatal error: the image \"%s\" is missing from the program's resources\n", name);
        std::abort();
    }
    return image;
}

std::shared_ptr<ZrTipButton> tipButton(const char* image, const char* tip) {
    return ZrTipButton::create(requiredImage(image), zr::local(tip), nullptr, std::nullopt, true, false);
}

}  // namespace

// statusIconView() is const and returns the pointer as it stands, so this view is made at
// construction; the "battery" image stays until the first reading replaces it.
BatteryView::BatteryView(CGRect frame) : HardwareBaseView(frame), statusIconView_(std::make_shared<NSImageView>()) {
    statusIconView_->setImage(requiredImage("battery"));
    statusIconView_->setImageScaling(NSImageScaling::proportionallyDown);
}

void BatteryView::setUp() {
    HardwareBaseView::setUp();
    setupUI();
}

// Placeholder texts such as "100%" stay in the labels until showBattery replaces them.
void BatteryView::setupUI() {
    addSubview(levelLabel());
    addSubview(statusLabel());
    addSubview(statusIconView_);
    addSubview(temperatureTitleLabel());
    addSubview(temperatureValueLabel());
    addSubview(healthIconBtn());
    addSubview(healthValueLabel());
    addSubview(loopIconBtn());
    addSubview(loopValueLabel());
    addSubview(chartView());
    setIcon("battery");
    setTitle("Battery");
    setIsHideMoreButton(true);
}

const std::shared_ptr<NSTextField>& BatteryView::levelLabel() {
    if (!levelLabel_) levelLabel_ = tile::label("100%", 25);
    return levelLabel_;
}

const std::shared_ptr<NSTextField>& BatteryView::temperatureTitleLabel() {
    if (!temperatureTitleLabel_) temperatureTitleLabel_ = tile::label(zr::local("Temperature:"), 10);
    return temperatureTitleLabel_;
}

const std::shared_ptr<NSTextField>& BatteryView::temperatureValueLabel() {
    if (!temperatureValueLabel_) temperatureValueLabel_ = tile::label("30°C", 10);
    return temperatureValueLabel_;
}

const std::shared_ptr<NSTextField>& BatteryView::statusLabel() {
    if (!statusLabel_) statusLabel_ = tile::label("", 10);
    return statusLabel_;
}

const std::shared_ptr<ZrTipButton>& BatteryView::healthIconBtn() {
    if (!healthIconBtn_) healthIconBtn_ = tipButton("stethoscope", "Battery Health");
    return healthIconBtn_;
}

const std::shared_ptr<NSTextField>& BatteryView::healthValueLabel() {
    if (!healthValueLabel_) healthValueLabel_ = tile::label("100%", 10);
    return healthValueLabel_;
}

const std::shared_ptr<ZrTipButton>& BatteryView::loopIconBtn() {
    if (!loopIconBtn_) loopIconBtn_ = tipButton("repeat", "Cycle Count");
    return loopIconBtn_;
}

const std::shared_ptr<NSTextField>& BatteryView::loopValueLabel() {
    if (!loopValueLabel_) loopValueLabel_ = tile::label("0", 10);
    return loopValueLabel_;
}

const std::shared_ptr<BatteryChartView>& BatteryView::chartView() {
    if (!chartView_) chartView_ = BatteryChartView::create();
    return chartView_;
}

// Charging is tested first, so a charging reading shows "Charging" even if its state names the
// battery. Whatever is left, an empty state included, counts as mains power.
BatteryView::PowerStatus BatteryView::status(const PowerSourceInfo& info) {
    if (info.isCharging) return {"bolt", "Charging"};
    if (info.powerSourceState.find("Battery") != std::string::npos) return {"battery_icon", "On Battery"};
    return {"adapter", "On AC Power"};
}

// A null battery is stored but leaves the last texts and chart on screen.
void BatteryView::setBattery(std::shared_ptr<Battery> battery) {
    battery_ = std::move(battery);
    if (!battery_) return;
    std::vector<BatteryChartPoint> points;
    const auto& store = BatteryHistoryStore::shared();
    // sync returns only after the block has run, so the points are complete before they are moved
    // on below.
    store->queue()->sync([&] { points = store->points(); });
    showBattery(battery_->powerSourceInfo() ? *battery_->powerSourceInfo() : PowerSourceInfo{},
                battery_->serviceInfo() ? *battery_->serviceInfo() : ServiceInfo{}, battery_->health(), std::move(points));
}

void BatteryView::showBattery(const PowerSourceInfo& power, const ServiceInfo& service, const std::string& health,
                              std::vector<BatteryChartPoint> points) {

    levelLabel()->setStringValue(tile::percentText(power.currentCapacity));
    // The higher of the two readings is shown, in whole degrees: 3047 gives 3047 / 100 = 30, the
    // fraction dropped. Below 100 the title and the value are both hidden, so a reading of 0 shows
    // no temperature.
    const std::int64_t t = std::max(service.temperature, service.virtualTemperature);
    temperatureValueLabel()->setStringValue(std::to_string(t / 100) + "°C");
    temperatureTitleLabel()->setHidden(t < 100);
    temperatureValueLabel()->setHidden(t < 100);
    healthValueLabel()->setStringValue(health);
    loopValueLabel()->setStringValue(tile::countText("%d times", service.cycleCount));

    chartView()->setPoints(std::move(points));
    chartView()->setNeedsDisplay(true);

    const PowerStatus shown = status(power);
    statusLabel()->setStringValue(zr::local(shown.text));
    statusIconView_->setImage(NSImage::imageNamed(shown.icon));
    // The new texts may differ in width, and layout is where they are measured.
    setNeedsLayout(true);
}

void BatteryView::layout() {
    HardwareBaseView::layout();
    auto& icon = *iconView();
    auto& health = *healthValueLabel();
    auto& healthIcon = *healthIconBtn();
    auto& loop = *loopValueLabel();
    auto& loopIcon = *loopIconBtn();
    auto& level = *levelLabel();
    auto& statusIcon = *statusIconView_;
    auto& statusText = *statusLabel();
    auto& temperatureTitle = *temperatureTitleLabel();
    auto& temperatureValue = *temperatureValueLabel();
    auto& chart = *chartView();

    // The top row is built from the right: the health value keeps the icon's left margin on the
    // other side, then its icon, the cycle count and the cycle icon each go to the left of the one
    // before. Texts are fitted first because their widths decide where the next view goes.
    health.sizeToFit();
    zr::centerY(zr::rightSpaceToSuper(health, zr::x(icon)), *titleLabel());
    zr::centerY(zr::rightSpaceTo(zr::sizeIs(healthIcon, 13, 13), health, 1), health);
    loop.sizeToFit();
    zr::centerY(zr::rightSpaceTo(loop, healthIcon, 10), health);
    zr::centerY(zr::rightSpaceTo(zr::size(loopIcon, healthIcon), loop, 1), healthIcon);
    // The left column hangs below the tile's icon: the level, then a status row that continues to
    // the right.
    level.sizeToFit();
    zr::topSpaceTo(zr::x(level, icon), icon, 10);
    zr::topSpaceTo(zr::x(zr::sizeIs(statusIcon, 10, 10), icon), level, 10);
    statusText.sizeToFit();
    zr::leftSpaceTo(zr::centerY(statusText, statusIcon), statusIcon, 5);
    temperatureTitle.sizeToFit();
    zr::centerY(zr::leftSpaceTo(temperatureTitle, statusText, 10), statusIcon);
    // Measured and placed even while hidden, so it still takes up its width beside the chart.
    temperatureValue.sizeToFit();
    zr::centerY(zr::leftSpaceTo(temperatureValue, temperatureTitle, 0), temperatureTitle);

    // A chart with no room left is hidden rather than given a negative size.
    const CGFloat chartWidth = zr::maxX(health) - zr::maxX(temperatureValue) - 10;
    // The chart ends at the health value's right edge and keeps 10 clear of the temperature: edges
    // at 290 and 150 leave a width of 130, while 160 and 150 leave 0 and hide it.
    chart.setHidden(!(chartWidth > 0));
    if (chartWidth > 0) {
        zr::sizeIs(chart, chartWidth, 60);
        zr::topSpaceTo(zr::right(chart, zr::maxX(health)), health, 10);
    }
}
