#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace Vaxon {
namespace Testing {

// What the pages write to the log (console.log and the like), for tests that check a log
// line (context property messageLog). It records from start() on and hands every message on
// to the handler that was installed before, so the test output keeps them.
class MessageLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MessageLog() override;

    Q_INVOKABLE void start();
    Q_INVOKABLE void clear();
    Q_INVOKABLE bool contains(const QString &line) const;
    Q_INVOKABLE QStringList lines() const;
};

} // namespace Testing
} // namespace Vaxon
