<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AutoClosePopup</name>
    <message>
        <source>Awesome!</source>
        <translation>Großartig!</translation>
    </message>
</context>
<context>
    <name>ChartsData</name>
    <message>
        <source>Input</source>
        <translation>Empfangen</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Gesendet</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Download-Geschwindigkeit</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Upload-Geschwindigkeit</translation>
    </message>
</context>
<context>
    <name>ContextMenu</name>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
</context>
<context>
    <name>ExitPopup</name>
    <message>
        <source>Do you really want to exit VAXO?</source>
        <translation>Möchten Sie VAXO wirklich beenden?</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>FeatureItem</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
</context>
<context>
    <name>FeatureWidget</name>
    <message>
        <source>VPN</source>
        <translation>VPN</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Shutwall</source>
        <translation>Shutwall</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation>Wird gestartet</translation>
    </message>
    <message>
        <source>Testing</source>
        <translation>Wird geprüft</translation>
    </message>
    <message>
        <source>Unprotected!</source>
        <translation>Ungeschützt!</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Erweiterung</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Nicht installiert</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installiert</translation>
    </message>
</context>
<context>
    <name>LocationSelectionPage</name>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
</context>
<context>
    <name>LoginBody</name>
    <message>
        <source>Username is required.</source>
        <translation>Bitte geben Sie Ihren Benutzernamen ein.</translation>
    </message>
    <message>
        <source>The password field is required.</source>
        <translation>Bitte geben Sie Ihr Passwort ein.</translation>
    </message>
    <message>
        <source>Incorrect user credentials.</source>
        <translation>Benutzername oder Passwort ist falsch.</translation>
    </message>
    <message>
        <source>No internet connection detected. VAXO will automatically try again when it detects an internet connection.</source>
        <translation>Keine Internetverbindung gefunden. VAXO versucht es automatisch erneut, sobald wieder eine Internetverbindung besteht.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Wird überprüft...</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Reset password</source>
        <translation>Passwort zurücksetzen</translation>
    </message>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 hat zurzeit Probleme. Der Client ist nur eingeschränkt nutzbar.</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Protokolle anzeigen</translation>
    </message>
</context>
<context>
    <name>Parser</name>
    <message>
        <source>No errors</source>
        <translation>Keine Fehler</translation>
    </message>
    <message>
        <source>Error unknown</source>
        <translation>Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>ProcessPage</name>
    <message>
        <source>Disconnecting...</source>
        <translation>Verbindung wird getrennt...</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Verbindung wird wiederhergestellt...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindung wird hergestellt...</translation>
    </message>
    <message>
        <source>Authorizing...</source>
        <translation>Wird autorisiert...</translation>
    </message>
    <message>
        <source>Getting configuration...</source>
        <translation>Konfiguration wird abgerufen...</translation>
    </message>
    <message>
        <source>Assigning IP address...</source>
        <translation>IP-Adresse wird zugewiesen...</translation>
    </message>
    <message>
        <source>Connection attempt aborted</source>
        <translation>Verbindungsversuch abgebrochen</translation>
    </message>
    <message>
        <source>The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.</source>
        <translation>Der Verbindungsversuch wurde automatisch abgebrochen, weil er länger als 50 Sekunden gedauert hat. Wir empfehlen, die Protokolle zur Analyse an VAXO zu senden.</translation>
    </message>
    <message>
        <source>Send to VAXO</source>
        <translation>An VAXO senden</translation>
    </message>
    <message>
        <source>Go back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Protokolle anzeigen</translation>
    </message>
    <message>
        <source>This is taking longer than usual</source>
        <translation>Das dauert länger als üblich</translation>
    </message>
    <message>
        <source>Cancel connection attempt</source>
        <translation>Verbindungsversuch abbrechen</translation>
    </message>
</context>
<context>
    <name>RenewSubscriptionPage</name>
    <message>
        <source>Renew your subscription</source>
        <translation>Abonnement verlängern</translation>
    </message>
    <message>
        <source>Your subscription for VAXO has expired. You will need to renew your subscription on</source>
        <translation>Ihr VAXO-Abonnement ist abgelaufen. Sie müssen Ihr Abonnement auf</translation>
    </message>
    <message>
        <source>VAXOs website</source>
        <translation>der VAXO-Website</translation>
    </message>
    <message>
        <source>in order to connect. Click the button below when you&apos;ve renewed the subscription.</source>
        <translation>verlängern, um sich verbinden zu können. Klicken Sie auf die Schaltfläche unten, wenn Sie Ihr Abonnement verlängert haben.</translation>
    </message>
    <message>
        <source>I&apos;ve renewed my subscription</source>
        <translation>Ich habe mein Abonnement verlängert</translation>
    </message>
</context>
<context>
    <name>SettingsBody</name>
    <message>
        <source>Activate shutwall</source>
        <translation>Shutwall aktivieren</translation>
    </message>
    <message>
        <source>Activate IPv6</source>
        <translation>IPv6 aktivieren</translation>
    </message>
    <message>
        <source>Launch VAXO client on boot</source>
        <translation>VAXO-Client beim Systemstart öffnen</translation>
    </message>
    <message>
        <source>Connect to VAXO when client starts</source>
        <translation>Beim Start des Clients mit VAXO verbinden</translation>
    </message>
    <message>
        <source>Display verbose message upon connection</source>
        <translation>Ausführliche Meldung beim Verbinden anzeigen</translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation>In den Infobereich minimieren</translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation>Benachrichtigungen aktivieren</translation>
    </message>
    <message>
        <source>Receive beta updates</source>
        <translation>Beta-Updates erhalten</translation>
    </message>
    <message>
        <source>Connect using TCP 443</source>
        <translation>Über TCP 443 verbinden</translation>
    </message>
    <message>
        <source>Activate compression</source>
        <translation>Komprimierung aktivieren</translation>
    </message>
    <message>
        <source>Use recommended encryption suite</source>
        <translation>Empfohlene Verschlüsselung verwenden</translation>
    </message>
    <message>
        <source>Use strongest encryption</source>
        <translation>Stärkste Verschlüsselung verwenden</translation>
    </message>
    <message>
        <source>Use WinTun driver</source>
        <translation>WinTun-Treiber verwenden</translation>
    </message>
    <message>
        <source>Connect using WireGuard</source>
        <translation>Über WireGuard verbinden</translation>
    </message>
    <message>
        <source>Connect using OpenVPN</source>
        <translation>Über OpenVPN verbinden</translation>
    </message>
    <message>
        <source>Username: %1 </source>
        <translation>Benutzername: %1 </translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Regenerate key every</source>
        <translation>Schlüssel erneuern alle</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Regenerate key</source>
        <translation>Schlüssel erneuern</translation>
    </message>
    <message>
        <source>WireGuard details</source>
        <translation>WireGuard-Details</translation>
    </message>
    <message>
        <source>Public key: </source>
        <translation>Öffentlicher Schlüssel: </translation>
    </message>
    <message>
        <source>Unregistered</source>
        <translation>Nicht registriert</translation>
    </message>
    <message>
        <source>Generated on: </source>
        <translation>Erzeugt am: </translation>
    </message>
    <message>
        <source>Next refresh on: </source>
        <translation>Nächste Erneuerung am: </translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Protocol</source>
        <translation>Protokoll</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>StatisticsDataRow</name>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
</context>
<context>
    <name>StatisticsPage</name>
    <message>
        <source>Last 60 minutes</source>
        <translation>Letzte 60 Minuten</translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation>Letzte 24 Stunden</translation>
    </message>
</context>
<context>
    <name>SubscriptionLabel</name>
    <message>
        <source>Subscription: Unknown</source>
        <translation>Abonnement: unbekannt</translation>
    </message>
    <message>
        <source>No active subscription</source>
        <translation>Kein aktives Abonnement</translation>
    </message>
    <message>
        <source>Buy subscription</source>
        <translation>Abonnement kaufen</translation>
    </message>
    <message numerus="yes">
        <source>Subscription: %n days</source>
        <translation>
            <numerusform>Abonnement: %n Tag</numerusform>
            <numerusform>Abonnement: %n Tage</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SupportPage</name>
    <message>
        <source>Sending</source>
        <translation>Wird gesendet</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>VAXO can&apos;t send error reports right now because our website is down. If you have any questions, please write to %1.</source>
        <translation>VAXO kann gerade keine Fehlerberichte senden, weil unsere Website nicht erreichbar ist. Wenn Sie Fragen haben, schreiben Sie bitte an %1.</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>The email field is required.</source>
        <translation>Bitte geben Sie Ihre E-Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>The email field must be a valid email.</source>
        <translation>Bitte geben Sie eine gültige E-Mail-Adresse ein.</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>The message field is required.</source>
        <translation>Bitte geben Sie eine Nachricht ein.</translation>
    </message>
    <message>
        <source>The message field must be at least 5 characters.</source>
        <translation>Die Nachricht muss mindestens 5 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>Attach logs &amp; diagnostic data</source>
        <translation>Protokolle und Diagnosedaten anhängen</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Protokolle anzeigen</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>TabWidget</name>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistik</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
</context>
<context>
    <name>UpdatePopup</name>
    <message>
        <source>Do you want to update to %1 version %2 ?</source>
        <translation>Möchten Sie auf %1 Version %2 aktualisieren?</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Vaxon::AddonListModel</name>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
</context>
<context>
    <name>Vaxon::Application</name>
    <message>
        <source>Reconnected to VAXO after keys regeneration!</source>
        <translation>Nach der Schlüsselerneuerung wieder mit VAXO verbunden!</translation>
    </message>
    <message>
        <source>You are connected to VAXO!</source>
        <translation>Sie sind mit VAXO verbunden!</translation>
    </message>
    <message>
        <source>Enjoy your privacy! You are now browsing the internet completely anonymously.</source>
        <translation>Genießen Sie Ihre Privatsphäre! Sie surfen jetzt völlig anonym im Internet.</translation>
    </message>
    <message>
        <source>You’ve disconnected from VAXO!</source>
        <translation>Sie haben die Verbindung zu VAXO getrennt!</translation>
    </message>
    <message>
        <source>You are no longer protected by VAXO. We recommend you connect again.</source>
        <translation>Sie sind nicht mehr durch VAXO geschützt. Wir empfehlen Ihnen, sich wieder zu verbinden.</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktiviert!</translation>
    </message>
    <message>
        <source>You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure.</source>
        <translation>Die Verbindung zu VAXO ist verloren gegangen. Der Internetzugang wurde vorübergehend gesperrt, damit keine Daten ungeschützt übertragen werden.</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>Tag(e)</translation>
    </message>
    <message>
        <source>Connected for</source>
        <translation>Verbindungsdauer</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Download-Geschwindigkeit</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Upload-Geschwindigkeit</translation>
    </message>
</context>
<context>
    <name>Vaxon::DataCenterListModel</name>
    <message>
        <source>Updating...</source>
        <translation>Wird aktualisiert...</translation>
    </message>
    <message>
        <source>Choose the best server automatically</source>
        <translation>Besten Server automatisch wählen</translation>
    </message>
    <message>
        <source>Choose the best server in %1</source>
        <translation>Besten Server wählen: %1</translation>
    </message>
    <message>
        <source>Choose server manually</source>
        <translation>Server manuell wählen</translation>
    </message>
    <message>
        <source>(%1 ms)</source>
        <translation>(%1 ms)</translation>
    </message>
    <message>
        <source>%1 %2% load</source>
        <translation>%1 %2 % Auslastung</translation>
    </message>
    <message>
        <source>%1 OFFLINE</source>
        <translation>%1 OFFLINE</translation>
    </message>
</context>
<context>
    <name>Vaxon::MainWindow</name>
    <message>
        <source>VAXO</source>
        <translation>VAXO</translation>
    </message>
</context>
<context>
    <name>Vaxon::NetworkApi</name>
    <message>
        <source>Sweden</source>
        <translation>Schweden</translation>
    </message>
</context>
<context>
    <name>Vaxon::QmlApp</name>
    <message>
        <source>%1/en/faq/client/explanation-shutwall</source>
        <translation>%1/de/faq/client/explanation-shutwall</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-prevent-dns-leaks</source>
        <translation>%1/de/faq/client/explanation-prevent-dns-leaks</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-connect-to-vaxo-when-client-starts</source>
        <translation>%1/de/faq/client/explanation-connect-to-vaxo-when-client-starts</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-display-verbose-message-upon-connection</source>
        <translation>%1/de/faq/client/explanation-display-verbose-message-upon-connection</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-minimize-to-system-tray</source>
        <translation>%1/de/faq/client/explanation-minimize-to-system-tray</translation>
    </message>
    <message>
        <source>%1/en/faq/client/connect-using-tcp-443</source>
        <translation>%1/de/faq/client/connect-using-tcp-443</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-ipv6</source>
        <translation>%1/de/faq/client/explanation-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-launch-on-startup</source>
        <translation>%1/de/faq/client/explanation-launch-on-startup</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-notifications</source>
        <translation>%1/de/faq/client/explanation-enable-notifications</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-beta-updates</source>
        <translation>%1/de/faq/client/explanation-enable-beta-updates</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-compression</source>
        <translation>%1/de/faq/client/explanation-compression</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-high-resolution-support</source>
        <translation>%1/de/faq/client/explanation-enable-high-resolution-support</translation>
    </message>
    <message>
        <source>%1/en/account/forgot</source>
        <translation>%1/de/account/forgot</translation>
    </message>
    <message>
        <source>%1/en/pricing</source>
        <translation>%1/de/pricing</translation>
    </message>
    <message>
        <source>%1/en/faq/functionality/how-do-i-disable-ipv6</source>
        <translation>%1/de/faq/functionality/how-do-i-disable-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-strongest-encryption</source>
        <translation>%1/de/faq/client/explanation-use-strongest-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-recommended-encryption</source>
        <translation>%1/de/faq/client/explanation-use-recommended-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-attach-logs-and-diagnostic-data</source>
        <translation>%1/de/faq/client/explanation-attach-logs-and-diagnostic-data</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-wintun</source>
        <translation>%1/de/faq/client/explanation-wintun</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>Tag(e)</translation>
    </message>
</context>
<context>
    <name>Vaxon::TrayIcon</name>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Trennen</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Verbinden</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Anzeigen</translation>
    </message>
    <message>
        <source>&amp;Disable shutwall</source>
        <translation>Shutwall &amp;deaktivieren</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Beenden</translation>
    </message>
</context>
<context>
    <name>Vaxon::UserInfo</name>
    <message>
        <source>No add-on</source>
        <translation>Kein Add-on</translation>
    </message>
    <message>
        <source>Public IPv4</source>
        <translation>Öffentliche IPv4-Adresse</translation>
    </message>
    <message>
        <source>Multihop</source>
        <translation>Multihop</translation>
    </message>
</context>
<context>
    <name>Vaxon::Vaxo::Statistic</name>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>Mbit/s</source>
        <translation>Mbit/s</translation>
    </message>
</context>
<context>
    <name>Vaxon::Vaxo::VaxoProcess</name>
    <message>
        <source>You cannot have more than %1 public keys. &lt;br&gt;Check </source>
        <translation>Sie können nicht mehr als %1 öffentliche Schlüssel haben. &lt;br&gt;Siehe </translation>
    </message>
    <message>
        <source>VAXO keys control page</source>
        <translation>Schlüsselverwaltung von VAXO</translation>
    </message>
    <message>
        <source>Too many key generations. Key regeneration will be available in 20 minutes.</source>
        <translation>Zu viele Schlüsselerzeugungen. Ein neuer Schlüssel kann in 20 Minuten wieder erzeugt werden.</translation>
    </message>
</context>
<context>
    <name>VotingButton</name>
    <message>
        <source>Good</source>
        <translation>Gut</translation>
    </message>
    <message>
        <source>Bad</source>
        <translation>Schlecht</translation>
    </message>
</context>
<context>
    <name>VotingPopup</name>
    <message>
        <source>How was your connection?</source>
        <translation>Wie war Ihre Verbindung?</translation>
    </message>
    <message>
        <source>We&apos;re sorry to hear that!</source>
        <translation>Das tut uns leid!</translation>
    </message>
    <message>
        <source>Your feedback is important to us. How can we improve your experience?</source>
        <translation>Ihre Rückmeldung ist uns wichtig. Was können wir für Sie verbessern?</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Nachricht senden</translation>
    </message>
</context>
<context>
    <name>VpnPage</name>
    <message>
        <source>MB</source>
        <translation>MB</translation>
    </message>
    <message>
        <source>(%1)</source>
        <translation>(%1)</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 hat zurzeit Probleme. Der Client ist nur eingeschränkt nutzbar.</translation>
    </message>
    <message>
        <source>VAXO daemon is not running.</source>
        <translation>Der VAXO-Dienst läuft nicht.</translation>
    </message>
    <message>
        <source>Read FAQ</source>
        <translation>FAQ lesen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktiviert!</translation>
    </message>
    <message>
        <source>Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.</source>
        <translation>Die Verbindung zu VAXO ist verloren gegangen. Der Internetzugang wurde gesperrt, damit keine Daten ungeschützt übertragen werden.</translation>
    </message>
    <message>
        <source>Disable shutwall</source>
        <translation>Shutwall deaktivieren</translation>
    </message>
    <message>
        <source>Your subscription expires soon!</source>
        <translation>Ihr Abonnement läuft bald ab!</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Renew on website</source>
        <translation>Auf der Website verlängern</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>Erfolgreich!</translation>
    </message>
    <message>
        <source>You have been connected.</source>
        <translation>Sie sind jetzt verbunden.</translation>
    </message>
    <message>
        <source>Thank you for your message!</source>
        <translation>Vielen Dank für Ihre Nachricht!</translation>
    </message>
    <message>
        <source>We will get back to you shortly! We usually respond to support requests within 24 hours.</source>
        <translation>Wir melden uns in Kürze bei Ihnen! Supportanfragen beantworten wir in der Regel innerhalb von 24 Stunden.</translation>
    </message>
    <message>
        <source>Awesome!</source>
        <translation>Großartig!</translation>
    </message>
    <message>
        <source>Message wasn&apos;t sent</source>
        <translation>Nachricht nicht gesendet</translation>
    </message>
    <message>
        <source>Check your Internet connection and try again.</source>
        <translation>Prüfen Sie Ihre Internetverbindung und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>This message closes automatically in seven seconds</source>
        <translation>Diese Meldung wird in sieben Sekunden automatisch geschlossen</translation>
    </message>
    <message>
        <source>VPN Info</source>
        <translation>VPN-Info</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Verbindung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Either your subscription to VAXO has expired or our system believes you have %1 connected devices.</source>
        <translation>Entweder ist Ihr VAXO-Abonnement abgelaufen, oder unser System geht davon aus, dass Sie %1 Geräte verbunden haben.</translation>
    </message>
    <message>
        <source>The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.</source>
        <translation>Die Verbindung zu VAXO ist fehlgeschlagen. Der Ordner mit den Protokolldateien wird geöffnet, wenn Sie diese Meldung schließen. Bitte senden Sie die Dateien an unseren Kundensupport.</translation>
    </message>
    <message>
        <source>Connection broken</source>
        <translation>Verbindung unterbrochen</translation>
    </message>
    <message>
        <source>The connection to VAXO has been interrupted.</source>
        <translation>Die Verbindung zu VAXO wurde unterbrochen.</translation>
    </message>
    <message>
        <source>IPv6 error</source>
        <translation>IPv6-Fehler</translation>
    </message>
    <message>
        <source>Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO&apos;s website.</source>
        <translation>Ihnen konnte keine IPv6-Adresse zugewiesen werden. Aktivieren Sie IPv6 auf Ihrem Computer, oder deaktivieren Sie die Zuweisung auf der Website von VAXO.</translation>
    </message>
    <message>
        <source>VAXO installation is running!
Complete or close the VAXO installer before launching the application.</source>
        <translation>Die VAXO-Installation läuft!
Schließen Sie das VAXO-Installationsprogramm ab oder beenden Sie es, bevor Sie die Anwendung starten.</translation>
    </message>
    <message>
        <source>Clean ShutWall and DnsKeeper.</source>
        <translation>ShutWall und DnsKeeper bereinigen.</translation>
    </message>
    <message numerus="yes">
        <source>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</source>
        <translation>
            <numerusform>Ihr Abonnement läuft in %n Tag ab. Wir empfehlen Ihnen dringend, es jetzt zu verlängern, damit Sie weiterhin durch VAXO geschützt sind.</numerusform>
            <numerusform>Ihr Abonnement läuft in %n Tagen ab. Wir empfehlen Ihnen dringend, es jetzt zu verlängern, damit Sie weiterhin durch VAXO geschützt sind.</numerusform>
        </translation>
    </message>
    <message>
        <source>No display could be opened: DISPLAY is not set. VAXO needs a desktop session.</source>
        <translation>Es konnte keine Anzeige geöffnet werden: DISPLAY ist nicht gesetzt. VAXO benötigt eine Desktop-Sitzung.</translation>
    </message>
    <message>
        <source>No display could be opened at %1. VAXO needs a desktop session.</source>
        <translation>Die Anzeige %1 konnte nicht geöffnet werden. VAXO benötigt eine Desktop-Sitzung.</translation>
    </message>
</context>
</TS>
