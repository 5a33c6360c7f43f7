<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="sv_SE">
<context>
    <name>AutoClosePopup</name>
    <message>
        <source>Awesome!</source>
        <translation>Toppen!</translation>
    </message>
</context>
<context>
    <name>ChartsData</name>
    <message>
        <source>Input</source>
        <translation>Mottaget</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Skickat</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Nedladdningshastighet</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Uppladdningshastighet</translation>
    </message>
</context>
<context>
    <name>ContextMenu</name>
    <message>
        <source>Cut</source>
        <translation>Klipp ut</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopiera</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Klistra in</translation>
    </message>
</context>
<context>
    <name>ExitPopup</name>
    <message>
        <source>Do you really want to exit VAXO?</source>
        <translation>Vill du verkligen avsluta VAXO?</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
</context>
<context>
    <name>FeatureItem</name>
    <message>
        <source>Unknown</source>
        <translation>Okänd</translation>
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
        <translation>Frånkopplad</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Ansluten</translation>
    </message>
    <message>
        <source>Shutwall</source>
        <translation>Shutwall</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Inaktiverad</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiverad</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Misslyckades</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation>Startar</translation>
    </message>
    <message>
        <source>Testing</source>
        <translation>Testar</translation>
    </message>
    <message>
        <source>Unprotected!</source>
        <translation>Oskyddad!</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Okänd</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Webbtillägg</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Inte installerat</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installerat</translation>
    </message>
</context>
<context>
    <name>LocationSelectionPage</name>
    <message>
        <source>Connect</source>
        <translation>Anslut</translation>
    </message>
</context>
<context>
    <name>LoginBody</name>
    <message>
        <source>Username is required.</source>
        <translation>Ange ditt användarnamn.</translation>
    </message>
    <message>
        <source>The password field is required.</source>
        <translation>Ange ditt lösenord.</translation>
    </message>
    <message>
        <source>Incorrect user credentials.</source>
        <translation>Fel användarnamn eller lösenord.</translation>
    </message>
    <message>
        <source>No internet connection detected. VAXO will automatically try again when it detects an internet connection.</source>
        <translation>Ingen internetanslutning hittades. VAXO försöker igen automatiskt när det finns en internetanslutning.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Logga in</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Verifierar...</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Inloggning</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Användarnamn</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Lösenord</translation>
    </message>
    <message>
        <source>Reset password</source>
        <translation>Återställ lösenord</translation>
    </message>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 har problem just nu. Klienten fungerar bara delvis.</translation>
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
        <translation>Visa loggar</translation>
    </message>
</context>
<context>
    <name>Parser</name>
    <message>
        <source>No errors</source>
        <translation>Inga fel</translation>
    </message>
    <message>
        <source>Error unknown</source>
        <translation>Okänt fel</translation>
    </message>
</context>
<context>
    <name>ProcessPage</name>
    <message>
        <source>Disconnecting...</source>
        <translation>Kopplar från...</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Återansluter...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Ansluter...</translation>
    </message>
    <message>
        <source>Authorizing...</source>
        <translation>Auktoriserar...</translation>
    </message>
    <message>
        <source>Getting configuration...</source>
        <translation>Hämtar konfiguration...</translation>
    </message>
    <message>
        <source>Assigning IP address...</source>
        <translation>Tilldelar IP-adress...</translation>
    </message>
    <message>
        <source>Connection attempt aborted</source>
        <translation>Anslutningsförsöket avbröts</translation>
    </message>
    <message>
        <source>The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.</source>
        <translation>Anslutningen avbröts automatiskt eftersom den tog längre tid än 50 sekunder. Vi rekommenderar att du skickar loggarna till VAXO för analys.</translation>
    </message>
    <message>
        <source>Send to VAXO</source>
        <translation>Skicka till VAXO</translation>
    </message>
    <message>
        <source>Go back</source>
        <translation>Gå tillbaka</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Visa loggar</translation>
    </message>
    <message>
        <source>This is taking longer than usual</source>
        <translation>Det här tar längre tid än vanligt</translation>
    </message>
    <message>
        <source>Cancel connection attempt</source>
        <translation>Avbryt anslutningsförsöket</translation>
    </message>
</context>
<context>
    <name>RenewSubscriptionPage</name>
    <message>
        <source>Renew your subscription</source>
        <translation>Förnya ditt abonnemang</translation>
    </message>
    <message>
        <source>Your subscription for VAXO has expired. You will need to renew your subscription on</source>
        <translation>Ditt abonnemang på VAXO har gått ut. Du behöver förnya abonnemanget på</translation>
    </message>
    <message>
        <source>VAXOs website</source>
        <translation>VAXO:s webbplats</translation>
    </message>
    <message>
        <source>in order to connect. Click the button below when you&apos;ve renewed the subscription.</source>
        <translation>för att kunna ansluta. Klicka på knappen nedan när du har förnyat abonnemanget.</translation>
    </message>
    <message>
        <source>I&apos;ve renewed my subscription</source>
        <translation>Jag har förnyat mitt abonnemang</translation>
    </message>
</context>
<context>
    <name>SettingsBody</name>
    <message>
        <source>Activate shutwall</source>
        <translation>Aktivera Shutwall</translation>
    </message>
    <message>
        <source>Activate IPv6</source>
        <translation>Aktivera IPv6</translation>
    </message>
    <message>
        <source>Launch VAXO client on boot</source>
        <translation>Starta VAXO-klienten vid systemstart</translation>
    </message>
    <message>
        <source>Connect to VAXO when client starts</source>
        <translation>Anslut till VAXO när klienten startar</translation>
    </message>
    <message>
        <source>Display verbose message upon connection</source>
        <translation>Visa utförligt meddelande vid anslutning</translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation>Minimera till systemfältet</translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation>Aktivera aviseringar</translation>
    </message>
    <message>
        <source>Receive beta updates</source>
        <translation>Ta emot betauppdateringar</translation>
    </message>
    <message>
        <source>Connect using TCP 443</source>
        <translation>Anslut via TCP 443</translation>
    </message>
    <message>
        <source>Activate compression</source>
        <translation>Aktivera komprimering</translation>
    </message>
    <message>
        <source>Use recommended encryption suite</source>
        <translation>Använd rekommenderad kryptering</translation>
    </message>
    <message>
        <source>Use strongest encryption</source>
        <translation>Använd starkast möjliga kryptering</translation>
    </message>
    <message>
        <source>Use WinTun driver</source>
        <translation>Använd WinTun-drivrutinen</translation>
    </message>
    <message>
        <source>Connect using WireGuard</source>
        <translation>Anslut via WireGuard</translation>
    </message>
    <message>
        <source>Connect using OpenVPN</source>
        <translation>Anslut via OpenVPN</translation>
    </message>
    <message>
        <source>Username: %1 </source>
        <translation>Användarnamn: %1 </translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Logga ut</translation>
    </message>
    <message>
        <source>Regenerate key every</source>
        <translation>Förnya nyckeln med ett intervall på</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>minut</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minuter</translation>
    </message>
    <message>
        <source>day</source>
        <translation>dag</translation>
    </message>
    <message>
        <source>days</source>
        <translation>dagar</translation>
    </message>
    <message>
        <source>Regenerate key</source>
        <translation>Förnya nyckeln</translation>
    </message>
    <message>
        <source>WireGuard details</source>
        <translation>WireGuard-information</translation>
    </message>
    <message>
        <source>Public key: </source>
        <translation>Publik nyckel: </translation>
    </message>
    <message>
        <source>Unregistered</source>
        <translation>Inte registrerad</translation>
    </message>
    <message>
        <source>Generated on: </source>
        <translation>Skapad: </translation>
    </message>
    <message>
        <source>Next refresh on: </source>
        <translation>Nästa förnyelse: </translation>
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
        <translation>Allmänt</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Inställningar</translation>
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
        <translation>Senaste 60 minuterna</translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation>Senaste 24 timmarna</translation>
    </message>
</context>
<context>
    <name>SubscriptionLabel</name>
    <message>
        <source>Subscription: Unknown</source>
        <translation>Abonnemang: okänt</translation>
    </message>
    <message>
        <source>No active subscription</source>
        <translation>Inget aktivt abonnemang</translation>
    </message>
    <message>
        <source>Buy subscription</source>
        <translation>Köp abonnemang</translation>
    </message>
    <message numerus="yes">
        <source>Subscription: %n days</source>
        <translation>
            <numerusform>Abonnemang: %n dag</numerusform>
            <numerusform>Abonnemang: %n dagar</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SupportPage</name>
    <message>
        <source>Sending</source>
        <translation>Skickar</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Skicka meddelande</translation>
    </message>
    <message>
        <source>VAXO can&apos;t send error reports right now because our website is down. If you have any questions, please write to %1.</source>
        <translation>VAXO kan inte skicka felrapporter just nu eftersom vår webbplats inte fungerar. Om du har frågor kan du skriva till %1.</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Support</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-post</translation>
    </message>
    <message>
        <source>The email field is required.</source>
        <translation>Ange din e-postadress.</translation>
    </message>
    <message>
        <source>The email field must be a valid email.</source>
        <translation>Ange en giltig e-postadress.</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meddelande</translation>
    </message>
    <message>
        <source>The message field is required.</source>
        <translation>Skriv ett meddelande.</translation>
    </message>
    <message>
        <source>The message field must be at least 5 characters.</source>
        <translation>Meddelandet måste vara minst 5 tecken långt.</translation>
    </message>
    <message>
        <source>Attach logs &amp; diagnostic data</source>
        <translation>Bifoga loggar och diagnostikdata</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Visa loggar</translation>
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
        <translation>Anslutning</translation>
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
        <translation>Vill du uppdatera till %1 version %2?</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Avbryt</translation>
    </message>
</context>
<context>
    <name>Vaxon::AddonListModel</name>
    <message>
        <source>Updating...</source>
        <translation>Uppdaterar...</translation>
    </message>
</context>
<context>
    <name>Vaxon::Application</name>
    <message>
        <source>Reconnected to VAXO after keys regeneration!</source>
        <translation>Återansluten till VAXO efter nyckelförnyelsen!</translation>
    </message>
    <message>
        <source>You are connected to VAXO!</source>
        <translation>Du är ansluten till VAXO!</translation>
    </message>
    <message>
        <source>Enjoy your privacy! You are now browsing the internet completely anonymously.</source>
        <translation>Njut av din integritet! Du surfar nu helt anonymt på internet.</translation>
    </message>
    <message>
        <source>You’ve disconnected from VAXO!</source>
        <translation>Du har kopplat från VAXO!</translation>
    </message>
    <message>
        <source>You are no longer protected by VAXO. We recommend you connect again.</source>
        <translation>Du skyddas inte längre av VAXO. Vi rekommenderar att du ansluter igen.</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktiverad!</translation>
    </message>
    <message>
        <source>You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure.</source>
        <translation>Anslutningen till VAXO har brutits. Internetåtkomsten har tillfälligt stängts av så att du inte exponeras.</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>dag(ar)</translation>
    </message>
    <message>
        <source>Connected for</source>
        <translation>Anslutningstid</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Nedladdningshastighet</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Uppladdningshastighet</translation>
    </message>
</context>
<context>
    <name>Vaxon::DataCenterListModel</name>
    <message>
        <source>Updating...</source>
        <translation>Uppdaterar...</translation>
    </message>
    <message>
        <source>Choose the best server automatically</source>
        <translation>Välj bästa servern automatiskt</translation>
    </message>
    <message>
        <source>Choose the best server in %1</source>
        <translation>Välj bästa servern i %1</translation>
    </message>
    <message>
        <source>Choose server manually</source>
        <translation>Välj server manuellt</translation>
    </message>
    <message>
        <source>(%1 ms)</source>
        <translation>(%1 ms)</translation>
    </message>
    <message>
        <source>%1 %2% load</source>
        <translation>%1 %2 % belastning</translation>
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
        <translation>Sverige</translation>
    </message>
</context>
<context>
    <name>Vaxon::QmlApp</name>
    <message>
        <source>%1/en/faq/client/explanation-shutwall</source>
        <translation>%1/sv/faq/client/explanation-shutwall</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-prevent-dns-leaks</source>
        <translation>%1/sv/faq/client/explanation-prevent-dns-leaks</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-connect-to-vaxo-when-client-starts</source>
        <translation>%1/sv/faq/client/explanation-connect-to-vaxo-when-client-starts</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-display-verbose-message-upon-connection</source>
        <translation>%1/sv/faq/client/explanation-display-verbose-message-upon-connection</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-minimize-to-system-tray</source>
        <translation>%1/sv/faq/client/explanation-minimize-to-system-tray</translation>
    </message>
    <message>
        <source>%1/en/faq/client/connect-using-tcp-443</source>
        <translation>%1/sv/faq/client/connect-using-tcp-443</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-ipv6</source>
        <translation>%1/sv/faq/client/explanation-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-launch-on-startup</source>
        <translation>%1/sv/faq/client/explanation-launch-on-startup</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-notifications</source>
        <translation>%1/sv/faq/client/explanation-enable-notifications</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-beta-updates</source>
        <translation>%1/sv/faq/client/explanation-enable-beta-updates</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-compression</source>
        <translation>%1/sv/faq/client/explanation-compression</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-high-resolution-support</source>
        <translation>%1/sv/faq/client/explanation-enable-high-resolution-support</translation>
    </message>
    <message>
        <source>%1/en/account/forgot</source>
        <translation>%1/sv/account/forgot</translation>
    </message>
    <message>
        <source>%1/en/pricing</source>
        <translation>%1/sv/pricing</translation>
    </message>
    <message>
        <source>%1/en/faq/functionality/how-do-i-disable-ipv6</source>
        <translation>%1/sv/faq/functionality/how-do-i-disable-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-strongest-encryption</source>
        <translation>%1/sv/faq/client/explanation-use-strongest-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-recommended-encryption</source>
        <translation>%1/sv/faq/client/explanation-use-recommended-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-attach-logs-and-diagnostic-data</source>
        <translation>%1/sv/faq/client/explanation-attach-logs-and-diagnostic-data</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-wintun</source>
        <translation>%1/sv/faq/client/explanation-wintun</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>dag(ar)</translation>
    </message>
</context>
<context>
    <name>Vaxon::TrayIcon</name>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Koppla från</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>A&amp;nslut</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Visa</translation>
    </message>
    <message>
        <source>&amp;Disable shutwall</source>
        <translation>&amp;Inaktivera Shutwall</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Avsluta</translation>
    </message>
</context>
<context>
    <name>Vaxon::UserInfo</name>
    <message>
        <source>No add-on</source>
        <translation>Inget tillägg</translation>
    </message>
    <message>
        <source>Public IPv4</source>
        <translation>Publik IPv4-adress</translation>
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
        <translation>Du kan inte ha fler än %1 publika nycklar. &lt;br&gt;Se </translation>
    </message>
    <message>
        <source>VAXO keys control page</source>
        <translation>VAXO:s sida för nyckelhantering</translation>
    </message>
    <message>
        <source>Too many key generations. Key regeneration will be available in 20 minutes.</source>
        <translation>För många nyckelgenereringar. Nyckeln kan förnyas igen om 20 minuter.</translation>
    </message>
</context>
<context>
    <name>VotingButton</name>
    <message>
        <source>Good</source>
        <translation>Bra</translation>
    </message>
    <message>
        <source>Bad</source>
        <translation>Dålig</translation>
    </message>
</context>
<context>
    <name>VotingPopup</name>
    <message>
        <source>How was your connection?</source>
        <translation>Hur var din anslutning?</translation>
    </message>
    <message>
        <source>We&apos;re sorry to hear that!</source>
        <translation>Vad tråkigt att höra!</translation>
    </message>
    <message>
        <source>Your feedback is important to us. How can we improve your experience?</source>
        <translation>Din återkoppling är viktig för oss. Hur kan vi göra din upplevelse bättre?</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Meddelande</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Skicka meddelande</translation>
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
        <translation>Koppla från</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Återanslut</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 har problem just nu. Klienten fungerar bara delvis.</translation>
    </message>
    <message>
        <source>VAXO daemon is not running.</source>
        <translation>VAXO-tjänsten körs inte.</translation>
    </message>
    <message>
        <source>Read FAQ</source>
        <translation>Läs vanliga frågor</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktiverad!</translation>
    </message>
    <message>
        <source>Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.</source>
        <translation>Anslutningen till VAXO har brutits. Internetåtkomsten har stängts av så att du inte exponeras.</translation>
    </message>
    <message>
        <source>Disable shutwall</source>
        <translation>Inaktivera Shutwall</translation>
    </message>
    <message>
        <source>Your subscription expires soon!</source>
        <translation>Ditt abonnemang går snart ut!</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Senare</translation>
    </message>
    <message>
        <source>Renew on website</source>
        <translation>Förnya på webbplatsen</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>Klart!</translation>
    </message>
    <message>
        <source>You have been connected.</source>
        <translation>Du är nu ansluten.</translation>
    </message>
    <message>
        <source>Thank you for your message!</source>
        <translation>Tack för ditt meddelande!</translation>
    </message>
    <message>
        <source>We will get back to you shortly! We usually respond to support requests within 24 hours.</source>
        <translation>Vi hör av oss snart! Vi svarar vanligtvis på supportärenden inom 24 timmar.</translation>
    </message>
    <message>
        <source>Awesome!</source>
        <translation>Toppen!</translation>
    </message>
    <message>
        <source>Message wasn&apos;t sent</source>
        <translation>Meddelandet skickades inte</translation>
    </message>
    <message>
        <source>Check your Internet connection and try again.</source>
        <translation>Kontrollera din internetanslutning och försök igen.</translation>
    </message>
    <message>
        <source>This message closes automatically in seven seconds</source>
        <translation>Meddelandet stängs automatiskt om sju sekunder</translation>
    </message>
    <message>
        <source>VPN Info</source>
        <translation>VPN-info</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Försök igen</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Anslutningen misslyckades</translation>
    </message>
    <message>
        <source>Either your subscription to VAXO has expired or our system believes you have %1 connected devices.</source>
        <translation>Antingen har ditt abonnemang på VAXO gått ut, eller så tror vårt system att du har %1 anslutna enheter.</translation>
    </message>
    <message>
        <source>The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.</source>
        <translation>Anslutningen till VAXO misslyckades. Mappen med loggfilerna öppnas när du stänger den här rutan. Skicka dem till vår kundsupport.</translation>
    </message>
    <message>
        <source>Connection broken</source>
        <translation>Anslutningen bröts</translation>
    </message>
    <message>
        <source>The connection to VAXO has been interrupted.</source>
        <translation>Anslutningen till VAXO har avbrutits.</translation>
    </message>
    <message>
        <source>IPv6 error</source>
        <translation>IPv6-fel</translation>
    </message>
    <message>
        <source>Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO&apos;s website.</source>
        <translation>Det gick inte att tilldela dig en IPv6-adress. Aktivera IPv6 på datorn eller stäng av tilldelningen på VAXO:s webbplats.</translation>
    </message>
    <message>
        <source>VAXO installation is running!
Complete or close the VAXO installer before launching the application.</source>
        <translation>VAXO installeras!
Slutför eller stäng VAXO-installationsprogrammet innan du startar programmet.</translation>
    </message>
    <message>
        <source>Clean ShutWall and DnsKeeper.</source>
        <translation>Rensa ShutWall och DnsKeeper.</translation>
    </message>
    <message numerus="yes">
        <source>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</source>
        <translation>
            <numerusform>Ditt abonnemang går ut om %n dag. Vi rekommenderar starkt att du förnyar det nu för att fortsätta vara skyddad av VAXO.</numerusform>
            <numerusform>Ditt abonnemang går ut om %n dagar. Vi rekommenderar starkt att du förnyar det nu för att fortsätta vara skyddad av VAXO.</numerusform>
        </translation>
    </message>
    <message>
        <source>No display could be opened: DISPLAY is not set. VAXO needs a desktop session.</source>
        <translation>Det gick inte att öppna någon skärm: DISPLAY är inte satt. VAXO behöver en skrivbordssession.</translation>
    </message>
    <message>
        <source>No display could be opened at %1. VAXO needs a desktop session.</source>
        <translation>Det gick inte att öppna skärmen %1. VAXO behöver en skrivbordssession.</translation>
    </message>
</context>
</TS>
