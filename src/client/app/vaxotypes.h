#pragma once

#include <QObject>

namespace Vaxon {

// The connection states as the pages see them: the same numbers as VaxoProcess::State, so that
// a page compares the driver's state with VaxoTypes.Connected and the like.
class VaxoTypes : public QObject {
    Q_OBJECT
public:
    enum class State {
        Started = 0,
        Stopped,
        Connected,
        Reconnecting,
        Disconnecting,
        Error,
        Prepare,
        NetworkError,
        NetworkRestored,
        PingFail,
        CountOfMembers,
    };
    Q_ENUM(State)

    explicit VaxoTypes(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace Vaxon

Q_DECLARE_METATYPE(Vaxon::VaxoTypes::State)
