// Writes the OpenVPN configurations the client makes, one file per kind of connection, for the
// tests that hand them to the service and to OpenVPN:
//
//   openvpn-provider-configs --ca FILE --static-key FILE --special IP --out DIR
//
// Run it with VAXO_SYSTEM_ROOT and HOME pointing at scratch folders: it writes the deployment
// values into the settings found there. Prints the name of every file written.
#include "vaxo/openvpnprovider.h"
#include "vaxo/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <functional>

using Vaxon::Vaxo::OpenVpnProvider;
using Vaxon::Vaxo::Settings;

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Variant {
    const char* name;
    const char* server;
    QList<int> ports;
    bool tcp;
    bool maintenance;
    bool winTun;
    bool encryptionDefault;
    int encryption;
};

} // namespace

int main(int argc, char** argv)
{
    // No credential store: the settings must not wait for one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({ { "ca", "certificate authority (PEM)", "file" },
                        { "static-key", "OpenVPN static key", "file" },
                        { "special", "the special server's address", "ip" },
                        { "out", "folder for the configurations", "dir" } });
    parser.process(app);
    const QString ca = readText(parser.value("ca"));
    const QString key = readText(parser.value("static-key"));
    const QString special = parser.value("special");
    const QDir out(parser.value("out"));
    if (ca.isEmpty() || key.isEmpty() || special.isEmpty() || !out.exists()) {
        std::fprintf(stderr, "usage: openvpn-provider-configs --ca FILE --static-key FILE --special IP --out DIR\n");
        return 2;
    }
    {
        QSettings store(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client"));
        store.setValue(QStringLiteral("Deployment/openVpnCertificateAuthority"), ca);
        store.setValue(QStringLiteral("Deployment/openVpnStaticKey"), key);
        store.setValue(QStringLiteral("Deployment/specialServerAddress"), special);
        store.sync();
    }

    const Variant variants[] = {
        { "udp-default-cipher", "192.0.2.1", { 1194 }, false, false, false, true, 1 },
        { "udp-aes-128-gcm", "192.0.2.1", { 1194 }, false, false, false, false, 0 },
        { "udp-aes-256-gcm", "192.0.2.1", { 1194 }, false, false, false, false, 1 },
        { "udp-chacha20-poly1305", "192.0.2.1", { 1194 }, false, false, false, false, 2 },
        { "udp-two-ports", "192.0.2.1", { 1194, 1195 }, false, false, false, true, 1 },
        { "tcp-443", "192.0.2.1", { 443 }, true, false, false, true, 1 },
        { "tcp-maintenance-wintun", "192.0.2.1", { 443 }, true, true, true, false, 1 },
        { "udp-maintenance", "192.0.2.1", { 1194 }, false, true, false, true, 1 },
        { "special-server", nullptr, { 1194 }, false, false, false, true, 1 },
        { "special-server-tcp", nullptr, { 443 }, true, false, true, false, 0 },
    };
    Settings settings { [] { return false; } };
    OpenVpnProvider provider { &settings };
    provider.setLogPathSource([] { return QStringLiteral("/dev/null"); });
    for (const Variant& variant : variants) {
        settings.setWinTun(variant.winTun);
        settings.setEncryptionDefault(variant.encryptionDefault);
        settings.setEncryption(variant.encryption);
        const QString server = variant.server ? QString::fromLatin1(variant.server) : special;
        const QString path = provider.prepareConfig(server, variant.ports, variant.tcp, "user", "password",
                                                    variant.maintenance);
        const QString target = out.filePath(QString::fromLatin1(variant.name) + ".ovpn");
        QFile::remove(target);
        if (path.isEmpty() || !QFile::copy(path, target)) {
            std::fprintf(stderr, "cannot make the configuration %s\n", variant.name);
            return 1;
        }
        std::printf("%s\n", variant.name);
    }
    return 0;
}
