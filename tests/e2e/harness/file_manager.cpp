#include "file_manager.h"

#include <string>
#include <vector>

#include "tool_paths.h"

namespace e2e {

host::Result<std::unique_ptr<FileManagerService>> FileManagerService::start(const TempHome& home,
                                                                            const SessionBus& bus, Answers answers) {
    std::unique_ptr<FileManagerService> service(new FileManagerService(home.root() / "file-manager-calls.txt"));
    std::vector<std::string> args{service->record_file().string()};
    if (answers == Answers::Never) args.emplace_back("--never-answer");
    auto spawned = Process::spawn({
        .executable = paths::file_manager_service(),
        .args = std::move(args),
        .env = Environment::minimal().merge(home.environment()).merge(bus.environment()),
        .inherited_fds = {},
    });
    if (!spawned) return spawned.error();
    service->service_ = std::move(*spawned);
    // The child prints "ready" from its name-acquired callback, so once this returns, ShowItems
    // calls reach a name that is already owned.
    if (!service->service_->wait_for_line("ready", 30s))
        return host::make_error("the file manager did not take its bus name:\n" + service->service_->transcript());
    return service;
}

}  // namespace e2e
