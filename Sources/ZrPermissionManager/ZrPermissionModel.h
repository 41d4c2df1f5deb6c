#pragma once
// One permission an application needs, with the note the guide shows under
// its title. Shared (by reference) between the manager, the guide and its
// rows; main thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ZrPermissionManager/ZrPermissionAuthType.h"

class ZrPermissionModel {
public:
    ZrPermissionModel(ZrPermissionAuthType authType, std::string desc) : authType_(authType), desc_(std::move(desc)) {}
    static std::shared_ptr<ZrPermissionModel> create(ZrPermissionAuthType authType, std::string desc) {
        return std::make_shared<ZrPermissionModel>(authType, std::move(desc));
    }

    ZrPermissionAuthType authType() const { return authType_; }
    void setAuthType(ZrPermissionAuthType type) { authType_ = type; }
    const std::string& desc() const { return desc_; }
    void setDesc(std::string desc) { desc_ = std::move(desc); }

private:
    ZrPermissionAuthType authType_ = ZrPermissionAuthType::none;
    std::string desc_;
};

using ZrPermissionModels = std::vector<std::shared_ptr<ZrPermissionModel>>;
