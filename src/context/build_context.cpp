#include "context/build_context.h"

#include "context/access_control_tables.h"
#include "context/compiled_config.h"
#include "context/default_window_icon.h"
#include "host/opener/opener_scripts.h"

namespace kiru {

host::AppContext build_context(std::unique_ptr<host::EmbeddedAssetTable> assets) {
    host::AppContext context;
    context.config = compiled_config();
    context.assets = std::move(assets);
    context.default_window_icon = load_default_window_icon();
    context.package = package_identity();
    context.acl = build_access_control_table();
    context.page_api_scripts = {std::string(host::opener::page_api_script())};
    return context;
}

}  // namespace kiru
