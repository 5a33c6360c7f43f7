#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace Vaxon {

// What the pages' scripts may ask of the program itself (context property "application").
class ScriptApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QVariantMap platform READ platform CONSTANT)
public:
    explicit ScriptApp(QObject* parent = nullptr);

    QString version() const;
    // "platform", "version" and "architecture" of the running system.
    QVariantMap platform() const { return m_platform; }

    Q_INVOKABLE void openLogsFolder();

private:
    QVariantMap m_platform;
};

} // namespace Vaxon
