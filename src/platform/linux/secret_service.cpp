/*
 * Finds out over the user's message bus whether the default secret collection is locked. It
 * resolves the "default" alias to an object path, then reads the Locked property of that object; a
 * bus call that fails on the way yields Absent.
 */
#include "platform/secret_service.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.secrets";
// A store that does not answer within this time counts as absent; the GUI thread waits on it.
constexpr uint64_t kCallTimeoutUsec = 5 * 1000 * 1000;

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
struct ErrorFree {
    void operator()(sd_bus_error* error) const { sd_bus_error_free(error); }
};

} // namespace

SecretStoreState secretStoreState()
{
    sd_bus* rawBus = nullptr;
    if (sd_bus_open_user(&rawBus) < 0)
        return SecretStoreState::Absent;
    const std::unique_ptr<sd_bus, BusUnref> bus(rawBus);
    // The limit holds for each call separately, so the two calls below can together wait about
    // twice as long.
    sd_bus_set_method_call_timeout(bus.get(), kCallTimeoutUsec);

    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Frees only the strings inside the error; the struct itself lives on the stack.
    const std::unique_ptr<sd_bus_error, ErrorFree> errorGuard(&error);
    sd_bus_message* rawReply = nullptr;
    if (sd_bus_call_method(bus.get(), kService, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                           "ReadAlias", &error, &rawReply, "s", "default")
        < 0)
        return SecretStoreState::Absent;
    const std::unique_ptr<sd_bus_message, MessageUnref> reply(rawReply);
    // Points into the reply, which must therefore stay alive until the property has been read.
    const char* path = nullptr;
    if (sd_bus_message_read(reply.get(), "o", &path) < 0 || path == nullptr)
        return SecretStoreState::Absent;
    // No default collection yet: nothing can be locked in it.
    if (std::strcmp(path, "/") == 0)
        return SecretStoreState::Open;

    // An int, not a bool, because sd-bus stores a 'b' value as an int.
    int locked = 0;
    if (sd_bus_get_property_trivial(bus.get(), kService, path, "org.freedesktop.Secret.Collection", "Locked", &error,
                                    'b', &locked)
        < 0)
        return SecretStoreState::Absent;
    return locked ? SecretStoreState::Locked : SecretStoreState::Open;
}

} // namespace platform
