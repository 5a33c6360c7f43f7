#pragma once

#include <QObject>

namespace Vaxon {
namespace Testing {

// The connection-state numbers the pages compare vpnState with (VaxoTypes.Connected and the
// like), registered in the module VAXO 1.0 under the name the controller gives the real
// enumeration holder. Same names and numbers as the tunnel driver's states.
class VaxoTypes : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Started = 0,
        Stopped = 1,
        Connected = 2,
        Reconnecting = 3,
        Disconnecting = 4,
        Error = 5,
        Prepare = 6,
        NetworkError = 7,
        NetworkRestored = 8,
        PingFail = 9,
        CountOfMembers = 10
    };
    Q_ENUM(State)

    using QObject::QObject;
};

} // namespace Testing
} // namespace Vaxon
