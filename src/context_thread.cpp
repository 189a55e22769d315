/*
 * Runs build_context on a separate pthread created with an 8 MiB stack and blocks until it ends.
 * The assets go in, and the context comes out, through a Handover object on the caller's stack,
 * which the thread reads and fills. The join is what makes the filled context visible to, and safe
 * for, the caller.
 */
#include "context_thread.h"

#include <cstring>
#include <optional>
#include <string>

#include <pthread.h>

#include "context/build_context.h"
#include "host/base/fatal.h"

namespace kiru {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

struct Handover {
    std::unique_ptr<host::EmbeddedAssetTable> assets;
    std::optional<host::AppContext> context;
};

// The Handover lives on the caller's stack and stays valid because the caller joins before
// returning.
void* build_context_shim(void* raw) {
    auto* handover = static_cast<Handover*>(raw);
    handover->context.emplace(build_context(std::move(handover->assets)));
    return nullptr;
}

}  // namespace

host::AppContext build_context_on_own_thread(std::unique_ptr<host::EmbeddedAssetTable> assets) {
    Handover handover{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // If setting the stack size fails, no thread is created, and either failure ends the process
    // below.
    int error = pthread_attr_setstacksize(&attributes, kContextStackSize);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, build_context_shim, &handover);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        host::fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    }
    pthread_join(thread, nullptr);
    // A failure inside ends the whole process, so the join only returns with a context.
    return std::move(*handover.context);
}

}  // namespace kiru
