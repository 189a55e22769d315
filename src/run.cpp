/*
 * Registers the opener plugin, the shared AppState, the set-up step and the command handler. It
 * then runs the loop with the embedded page assets, which go to a context built on its own thread,
 * and exits with the loop's code.
 */
#include "run.h"

#include <memory>

#include "context/embedded_pages.h"
#include "context_thread.h"
#include "host/core/builder.h"
#include "host/opener/opener.h"
#include "shell/app_state.h"
#include "shell/command_dispatcher.h"
#include "shell/main_window.h"

namespace kiru {

void run() {
    host::AppBuilder builder;
    builder.plugin(host::opener::plugin());
    builder.manage(std::make_shared<AppState>());
    builder.setup(setup_app).invoke_handler(invoke_handler);
    auto assets = std::make_unique<host::EmbeddedAssetTable>(embedded_asset_table());
    const int code = builder.run(build_context_on_own_thread(std::move(assets)));
    host::App::exit_process(code);
}

void app_main() { run(); }

}  // namespace kiru
