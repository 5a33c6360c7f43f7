/*
 * Keeps one account's data as plain stored values that other code writes through the setters and
 * reads through the getters. The setters check nothing and the class has no signals, so whoever
 * shows these values must learn of a change some other way. The values are also independent of
 * each other: writing one never adjusts another. Filling the record for a different account should
 * therefore start with clear(), which also ends the test data state that setTestData() begins.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Vaxon {

// What the service told about the account at the last login.
class UserInfo : public QObject {
    Q_OBJECT
public:
    explicit UserInfo(QObject* parent = nullptr);

    // A stored flag that is not worked out from timestamp(): it stays true after that time has
    // passed, until setActive() or clear() changes it.
    bool active() const { return m_active; }
    bool activePaying() const { return m_activePaying; }
    bool admin() const { return m_admin; }
    bool recurring() const { return m_recurring; }
    bool failedPayment() const { return m_failedPayment; }
    QString email() const { return m_email; }
    bool isEmailReal() const { return m_isEmailReal; }
    // The test account stores seconds since 1970 here, not milliseconds, so a comparison needs a
    // clock in the same unit.
    qint64 timestamp() const { return m_timestamp; }
    int devices() const { return m_devices; }
    bool ipv6() const { return m_ipv6; }
    bool compression() const { return m_compression; }
    bool circumvention() const { return m_circumvention; }
    // Is 0 only until the first setAllowedDevices(); clear() does not bring it back to 0.
    int allowedDevices() const { return m_allowedDevices; }
    // The list getters return by value, so changing the returned list leaves the stored one as it
    // was.
    QList<int> ports() const { return m_ports; }
    bool publicIpv4Active() const { return m_publicIpv4Active; }
    qint64 publicIpv4Timestamp() const { return m_publicIpv4Timestamp; }
    QList<int> publicIpv4Ports() const { return m_publicIpv4Ports; }
    QString publicIpv4Slug() const { return m_publicIpv4Slug; }
    bool multihopActive() const { return m_multihopActive; }
    qint64 multihopTimestamp() const { return m_multihopTimestamp; }
    QList<int> multihopPorts() const { return m_multihopPorts; }
    QList<int> portforward() const { return m_portforward; }
    QString desktopClient() const { return m_desktopClient; }
    bool browserExtension() const { return m_browserExtension; }
    // The built-in account data stand in for the service's (setTestData), until cleared.
    bool isTestData() const { return m_testData; }
    QStringList publicKeys() const { return m_publicKeys; }

    void setActive(bool value) { m_active = value; }
    void setActivePaying(bool value) { m_activePaying = value; }
    void setAdmin(bool value) { m_admin = value; }
    void setRecurring(bool value) { m_recurring = value; }
    void setFailedPayment(bool value) { m_failedPayment = value; }
    void setEmail(const QString& value) { m_email = value; }
    void setIsEmailReal(bool value) { m_isEmailReal = value; }
    void setTimestamp(qint64 value) { m_timestamp = value; }
    void setDevices(int value) { m_devices = value; }
    void setIpv6(bool value) { m_ipv6 = value; }
    void setCompression(bool value) { m_compression = value; }
    void setCircumvention(bool value) { m_circumvention = value; }
    void setAllowedDevices(int value) { m_allowedDevices = value; }
    void setPorts(const QList<int>& value) { m_ports = value; }
    // Switches entry 1 of addons() and counts for hasAddons(). The add-on's timestamp, ports and
    // slug stay as they are, so they can still hold values while the flag is false.
    void setPublicIpv4Active(bool value) { m_publicIpv4Active = value; }
    void setPublicIpv4Timestamp(qint64 value) { m_publicIpv4Timestamp = value; }
    void setPublicIpv4Ports(const QList<int>& value) { m_publicIpv4Ports = value; }
    void setPublicIpv4Slug(const QString& value) { m_publicIpv4Slug = value; }
    // Does the same for entry 2 of addons(), again without touching the timestamp and ports beside
    // it.
    void setMultihopActive(bool value) { m_multihopActive = value; }
    void setMultihopTimestamp(qint64 value) { m_multihopTimestamp = value; }
    void setMultihopPorts(const QList<int>& value) { m_multihopPorts = value; }
    void setPortforward(const QList<int>& value) { m_portforward = value; }
    void setDesktopClient(const QString& value) { m_desktopClient = value; }
    void setBrowserExtension(bool value) { m_browserExtension = value; }
    void setPublicKeys(const QStringList& value) { m_publicKeys = value; }

    // Every field empty, false or 0, except allowedDevices and publicKeys, which keep their
    // values until a later login overwrites them.
    void clear();
    // The account that stands in while the web API is in maintenance: active for ten more
    // days, ports 1194 and 1195.
    void setTestData();

    // The add-on's display name (0 none, 1 Public IPv4, 2 Multihop); empty for other numbers.
    static QString addonName(int addon);
    // {0: false, 1: publicIpv4Active, 2: multihopActive}.
    QMap<int, bool> addons() const;
    // Reads the same two flags as addons(). A further add-on has to be added here, in addons() and
    // in addonName(), or the three would disagree.
    bool hasAddons() const { return m_publicIpv4Active || m_multihopActive; }
    // Looks at the general list alone; ports held only in publicIpv4Ports or multihopPorts do not
    // count.
    bool hasPorts() const { return !m_ports.isEmpty(); }

private:
    // The starting values equal those clear() assigns, so a new object and a cleared one differ at
    // most in allowedDevices and publicKeys.
    bool m_active = false;
    bool m_activePaying = false;
    bool m_admin = false;
    bool m_recurring = false;
    bool m_failedPayment = false;
    QString m_email;
    bool m_isEmailReal = false;
    qint64 m_timestamp = 0;
    int m_devices = 0;
    bool m_ipv6 = false;
    bool m_compression = false;
    bool m_circumvention = false;
    int m_allowedDevices = 0;
    QList<int> m_ports;
    bool m_publicIpv4Active = false;
    qint64 m_publicIpv4Timestamp = 0;
    QList<int> m_publicIpv4Ports;
    QString m_publicIpv4Slug;
    bool m_multihopActive = false;
    qint64 m_multihopTimestamp = 0;
    QList<int> m_multihopPorts;
    QList<int> m_portforward;
    QString m_desktopClient;
    bool m_browserExtension = false;
    QStringList m_publicKeys;
    // Has no setter of its own: setTestData() raises it and clear() drops it. Writing real values
    // over the test account without clear() would leave it true.
    bool m_testData = false;
};

} // namespace Vaxon
