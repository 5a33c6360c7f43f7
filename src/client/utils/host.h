#pragma once

#include <QHostInfo>
#include <QObject>
#include <QString>

namespace Vaxon {

// Answers whether this machine can reach the internet right now, by an HTTPS request to the
// service's web site, a lookup of one of its server addresses, or a lookup of a random name
// under the leak-test domain (a name no cache can answer, so its lookup proves that name
// resolution reaches the network).
class Host : public QObject {
    Q_OBJECT
public:
    // The deployment's values the probe works with.
    struct Targets {
        QString webSiteAddress;     // fetched by mode 0
        QString probeServerAddress; // looked up by mode 1
        QString leakTestDomain;     // random names are made under it
    };

    explicit Host(const Targets& targets, QObject* parent = nullptr);

    // Blocks in a local event loop (other events keep running) until the answer is in.
    // 0: the web site answers with at least one byte; 1: the probe server address resolves;
    // any other value: isOnlineLookupVaxoLeakTest.
    bool isOnline(int mode);
    bool isOnlineLookupVaxoLeakTest();
    // Starts a lookup of the name (a random one when empty) and returns at once; lookedUp
    // follows.
    void checkInternetConnection(const QString& hostName);

    // 15 characters of the label alphabet, a dot and the domain; a fresh generator each time.
    static QString randomHostName(const QString& domain);

signals:
    void lookedUp(bool status);

public slots:
    void onLookedUp(const QHostInfo& hostInfo);

private:
    bool lookUpAndWait(const QString& name);
    bool fetchWebSite();

    Targets m_targets;
    QString m_lastCheck;
};

} // namespace Vaxon
