#include "version_api.h"

#include <nlohmann/json.hpp>

namespace demo {

std::string VersionApi::reply(const std::string& installer_url) const {
    nlohmann::json data{{"force_update", force_update_.load()}};
    if (force_update_) {
        data["title"] = "发现新版本 0.3.0";
        data["content"] = "演示站点要求强制更新：新版本修复了若干问题，更新后体验更好。";
        data["button_title"] = "立即升级";
        data["download"] = {{"windows", installer_url}, {"macos", nullptr}};
    }
    return nlohmann::json{{"success", true}, {"data", data}}.dump();
}

}  // namespace demo
