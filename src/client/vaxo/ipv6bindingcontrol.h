#pragma once

#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace Vaxon {

namespace Utils {
class DaemonProxyBase;
}

namespace Vaxo {

// Switches the IPv6 binding of every network adapter off or on for a connection and puts the
// user's own bindings back when it ends. It reads the bindings with the binding tool and sends
// every change to the service ("setup ms_tcpip6 <list>"). GUI thread only.
//
// The user's own bindings are also kept in a file until they have been given back, so that a
// run that ends without restoring them (a crash, a lost service link at quit) does not lose
// them: the next run sends them back as soon as it is constructed.
class Ipv6BindingControl
{
public:
    // Adapter instance id ("{GUID}", as the binding tool prints it) -> IPv6 bound.
    using Bindings = QMap<QString, bool>;

    static constexpr int kToolTimeoutMs = 30000;
    // A request line must fit the pipe's message (4095 bytes with its number).
    static constexpr int kMaxRequestLength = 4000;

    // `stateFile` empty: the default file in the user's application data.
    explicit Ipv6BindingControl(Utils::DaemonProxyBase* channel, const QString& stateFile = QString());
    ~Ipv6BindingControl();
    Ipv6BindingControl(const Ipv6BindingControl&) = delete;
    Ipv6BindingControl& operator=(const Ipv6BindingControl&) = delete;

    void disableIpv6();
    void enableIpv6();
    void restore();
    Bindings readBindings() const;

    static void setKeepOnExit(bool keep);

    // The binding tool of the program folder, for this machine's architecture.
    static QString defaultNvspbindPath();
    static QString defaultStateFile();
    void setNvspbindPath(const QString& path) { m_nvspbindPath = path; }

    // The adapters and bindings of one report of the binding tool.
    static Bindings parseReport(const QString& report);
    // "<GUID>:enable|disable" entries joined with ",", in the order of the ids.
    static QString bindingList(const Bindings& bindings);
    static QString bindingList(const Bindings& bindings, bool enable);
    // The requests that carry `list`: one, or more when it would not fit one message.
    static QStringList requests(const QString& list);

private:
    void switchAll(bool enable);
    void send(const QString& list);
    void saveState() const;
    bool loadState();
    void removeState() const;

    QPointer<Utils::DaemonProxyBase> m_channel;
    // The user's own bindings are held and have not been given back yet.
    bool m_saved = false;
    Bindings m_savedBindings;
    QString m_bindingList;
    // What the last switch set (true: enabled), and whether a restore went out after it.
    bool m_switched = false;
    bool m_lastSwitchEnabled = false;
    bool m_restoreSent = false;
    QString m_stateFile;
    QString m_nvspbindPath;
    // A restore kept by the channel until it connects: the file goes once it went out.
    QMetaObject::Connection m_removeWhenSent;
};

} // namespace Vaxo
} // namespace Vaxon
