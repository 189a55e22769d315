#include "file_manager.h"

#include "tool_paths.h"

namespace e2e {

host::Result<std::unique_ptr<FileManagerService>> FileManagerService::start(const TempHome& home,
                                                                            const SessionBus& bus) {
    std::unique_ptr<FileManagerService> service(new FileManagerService(home.root() / "file-manager-calls.txt"));
    auto spawned = Process::spawn({
        .executable = paths::file_manager_service(),
        .args = {service->record_file().string()},
        .env = Environment::minimal().merge(home.environment()).merge(bus.environment()),
        .inherited_fds = {},
    });
    if (!spawned) return spawned.error();
    service->service_ = std::move(*spawned);
    if (!service->service_->wait_for_line("ready", 20s))
        return host::make_error("the file manager did not take its bus name:\n" + service->service_->transcript());
    return service;
}

}  // namespace e2e
