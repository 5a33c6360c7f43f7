#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

namespace Vaxon::Controller {

// What the setup knows of one TAP adapter.
struct TapAdapterInfo {
    QString deviceInstanceId;
    QString netCfgInstanceId; // the adapter's instance GUID in braces
    QString driverVersion;
    QString providerName;
    QString driverDesc;

    void print() const;
};

// The TAP adapters of the machine: lists them, updates their driver when it differs from the one
// shipped with the product, and gives the single TAP adapter's connection the product's name.
class TapConnection {
public:
    TapConnection();

    bool hasSingleAdapter() const { return m_adapters.size() == 1; }
    const QList<TapAdapterInfo>& adapters() const { return m_adapters; }

    bool updateDrivers();
    bool renameConnection();

    // The version of the first usable "DriverVer = <date>,<version>" line; empty without one.
    static QString shippedDriverVersion(QTextStream& information);

    static const QString kConnectionName;

private:
    void scanAdapters();
    // The connection name of an adapter; empty when the adapter is gone.
    static QString connectionName(const TapAdapterInfo& adapter);

    QList<TapAdapterInfo> m_adapters;
};

} // namespace Vaxon::Controller
