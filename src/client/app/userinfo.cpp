/*
 * Returns the account record to its blank state, or to the built-in test account, and maps add-on
 * numbers to translated names and active flags.
 */
#include "app/userinfo.h"

#include <QCoreApplication>
#include <QDateTime>

namespace Vaxon {

UserInfo::UserInfo(QObject* parent)
    : QObject(parent)
{
}

void UserInfo::clear()
{
    const int allowedDevices = m_allowedDevices;
    const QStringList publicKeys = m_publicKeys;
    // A field added to the class needs a line here too, or the previous account's value would
    // survive the clear.
    m_active = false;
    m_activePaying = false;
    m_admin = false;
    m_recurring = false;
    m_failedPayment = false;
    m_email.clear();
    m_isEmailReal = false;
    m_timestamp = 0;
    m_devices = 0;
    m_ipv6 = false;
    m_compression = false;
    m_circumvention = false;
    m_ports.clear();
    m_publicIpv4Active = false;
    m_publicIpv4Timestamp = 0;
    m_publicIpv4Ports.clear();
    m_publicIpv4Slug.clear();
    m_multihopActive = false;
    m_multihopTimestamp = 0;
    m_multihopPorts.clear();
    m_portforward.clear();
    m_desktopClient.clear();
    m_browserExtension = false;
    m_allowedDevices = allowedDevices;
    m_publicKeys = publicKeys;
    m_testData = false;
}

void UserInfo::setTestData()
{
    // Comes first so that nothing from a real account mixes with the test data; it also drops the
    // test flag, which is therefore raised last.
    clear();
    m_active = true;
    // In whole seconds: 10 * 24 * 60 * 60 = 864000 after the current time.
    m_timestamp = QDateTime::currentSecsSinceEpoch() + 10 * 24 * 60 * 60;
    m_ports = { 1194, 1195 };
    m_testData = true;
}

QString UserInfo::addonName(int addon)
{
    switch (addon) {
    case 0:
        return QCoreApplication::translate("Vaxon::UserInfo", "No add-on");
    case 1:
        return QCoreApplication::translate("Vaxon::UserInfo", "Public IPv4");
    case 2:
        return QCoreApplication::translate("Vaxon::UserInfo", "Multihop");
    default:
        return QString();
    }
}

QMap<int, bool> UserInfo::addons() const
{
    // Entry 0 stays false even when neither add-on is active; hasAddons() answers that question.
    return { { 0, false }, { 1, m_publicIpv4Active }, { 2, m_multihopActive } };
}

} // namespace Vaxon
