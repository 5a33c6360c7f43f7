/*
 * Probes internet access by fetching a page or resolving a name, and turns either result into a
 * yes or no. Name lookups all end in onLookedUp, which emits lookedUp. The blocking checks wait
 * for that signal in a local event loop, while checkInternetConnection leaves it to whoever is
 * connected.
 */
#include "utils/host.h"

#include "utils/constants.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <random>

namespace Vaxon {

namespace {

constexpr int kLabelLength = 15;

} // namespace

Host::Host(const Targets& targets, QObject* parent)
    : QObject(parent)
    , m_targets(targets)
{
}

QString Host::randomHostName(const QString& domain)
{
    std::random_device source;
    std::mt19937_64 engine(source());
    // Both bounds are inclusive, so the last index is 61 for the 62 characters; the closing null
    // is never drawn.
    std::uniform_int_distribution<std::size_t> index(0, Utils::kLeakTestAlphabetLength - 1);
    QString label;
    label.reserve(kLabelLength);
    for (int i = 0; i < kLabelLength; ++i)
        label.append(QLatin1Char(Utils::leakTestAlphabet[index(engine)]));
    return label + QLatin1Char('.') + domain;
}

bool Host::isOnline(int mode)
{
    switch (mode) {
    case 0:
        return fetchWebSite();
    case 1:
        return lookUpAndWait(m_targets.probeServerAddress);
    default:
        return isOnlineLookupVaxoLeakTest();
    }
}

bool Host::isOnlineLookupVaxoLeakTest()
{
    const QString name = randomHostName(m_targets.leakTestDomain);
    qDebug().noquote() << "Host: isOnlineLookupVaxoLeakTest: About to lookup" << name;
    return lookUpAndWait(name);
}

bool Host::lookUpAndWait(const QString& name)
{
    QEventLoop loop;
    bool status = false;
    bool answered = false;
    // Connected before the lookup starts: a lookup that fails at once (an empty name) may
    // answer before lookupHost returns. Disconnected when the answer is in, so a later check on
    // this object is not taken for this one's.
    const QMetaObject::Connection connection = connect(this, &Host::lookedUp, &loop, [&](bool found) {
        status = found;
        answered = true;
        loop.quit();
    });
    QHostInfo::lookupHost(name, this, SLOT(onLookedUp(QHostInfo)));
    // A quit sent before exec has no effect on the loop, so entering it after an early answer
    // would wait for a signal that has already passed.
    if (!answered)
        loop.exec();
    disconnect(connection);
    return status;
}

bool Host::fetchWebSite()
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(m_targets.webSiteAddress)));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // The body decides, not the status or the error: an error page with content counts as online,
    // an empty reply as offline.
    const bool online = reply->bytesAvailable() > 0;
    delete reply;
    return online;
}

void Host::checkInternetConnection(const QString& hostName)
{
    m_lastCheck = hostName.isEmpty() ? randomHostName(m_targets.leakTestDomain) : hostName;
    QHostInfo::lookupHost(m_lastCheck, this, SLOT(onLookedUp(QHostInfo)));
    qDebug().noquote() << "Host: Check Internet connection via" << m_lastCheck;
}

void Host::onLookedUp(const QHostInfo& hostInfo)
{
    if (hostInfo.error() != QHostInfo::NoError) {
        qDebug().noquote() << "Host: Lookup failed:" << hostInfo.errorString();
        emit lookedUp(false);
        return;
    }
    const QList<QHostAddress> addresses = hostInfo.addresses();
    for (const QHostAddress& address : addresses)
        qDebug().noquote() << "Host: Found address:" << address.toString();
    // A lookup without an error still counts as failed when it brings no address.
    emit lookedUp(!addresses.isEmpty());
}

} // namespace Vaxon
