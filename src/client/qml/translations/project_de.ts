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
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FeatureWidget</name>
    <message>
        <source>VPN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutwall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Testing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unprotected!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extension</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LocationSelectionPage</name>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginBody</name>
    <message>
        <source>Username is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password field is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect user credentials.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No internet connection detected. VAXO will automatically try again when it detects an internet connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Login</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reset password</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Version</source>
        <translation type="unfinished">Version</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation type="unfinished">Protokolle anzeigen</translation>
    </message>
</context>
<context>
    <name>Parser</name>
    <message>
        <source>No errors</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ProcessPage</name>
    <message>
        <source>Disconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorizing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Getting configuration...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assigning IP address...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection attempt aborted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send to VAXO</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation type="unfinished">Protokolle anzeigen</translation>
    </message>
    <message>
        <source>This is taking longer than usual</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel connection attempt</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RenewSubscriptionPage</name>
    <message>
        <source>Renew your subscription</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your subscription for VAXO has expired. You will need to renew your subscription on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VAXOs website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>in order to connect. Click the button below when you&apos;ve renewed the subscription.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I&apos;ve renewed my subscription</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support</source>
        <translation type="unfinished">Support</translation>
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
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::Application</name>
    <message>
        <source>Reconnected to VAXO after keys regeneration!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are connected to VAXO!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enjoy your privacy! You are now browsing the internet completely anonymously.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You’ve disconnected from VAXO!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You are no longer protected by VAXO. We recommend you connect again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation type="unfinished">Download-Geschwindigkeit</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation type="unfinished">Upload-Geschwindigkeit</translation>
    </message>
</context>
<context>
    <name>Vaxon::DataCenterListModel</name>
    <message>
        <source>Updating...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the best server automatically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the best server in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose server manually</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1 ms)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2% load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 OFFLINE</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::MainWindow</name>
    <message>
        <source>VAXO</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::NetworkApi</name>
    <message>
        <source>Sweden</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::QmlApp</name>
    <message>
        <source>%1/en/faq/client/explanation-shutwall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-prevent-dns-leaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-connect-to-vaxo-when-client-starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-display-verbose-message-upon-connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-minimize-to-system-tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/connect-using-tcp-443</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-ipv6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-launch-on-startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-beta-updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-high-resolution-support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/account/forgot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/pricing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/functionality/how-do-i-disable-ipv6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-strongest-encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-recommended-encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-attach-logs-and-diagnostic-data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-wintun</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::TrayIcon</name>
    <message>
        <source>&amp;Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Disable shutwall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Vaxon::UserInfo</name>
    <message>
        <source>No add-on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public IPv4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multihop</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VAXO keys control page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many key generations. Key regeneration will be available in 20 minutes.</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished">MB</translation>
    </message>
    <message>
        <source>(%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VAXO daemon is not running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Read FAQ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable shutwall</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your subscription expires soon!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Renew on website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Success!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have been connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Thank you for your message!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>We will get back to you shortly! We usually respond to support requests within 24 hours.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Awesome!</source>
        <translation type="unfinished">Großartig!</translation>
    </message>
    <message>
        <source>Message wasn&apos;t sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check your Internet connection and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This message closes automatically in seven seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished">OK</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Either your subscription to VAXO has expired or our system believes you have %1 connected devices.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection broken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection to VAXO has been interrupted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPv6 error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO&apos;s website.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VAXO installation is running!
Complete or close the VAXO installer before launching the application.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clean ShutWall and DnsKeeper.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</source>
        <translation>
            <numerusform>Ihr Abonnement läuft in %n Tag ab. Wir empfehlen Ihnen dringend, es jetzt zu verlängern, damit Sie weiterhin durch VAXO geschützt sind.</numerusform>
            <numerusform>Ihr Abonnement läuft in %n Tagen ab. Wir empfehlen Ihnen dringend, es jetzt zu verlängern, damit Sie weiterhin durch VAXO geschützt sind.</numerusform>
        </translation>
    </message>
</context>
</TS>
