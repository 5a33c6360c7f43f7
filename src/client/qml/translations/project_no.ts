<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO">
<context>
    <name>AutoClosePopup</name>
    <message>
        <source>Awesome!</source>
        <translation>Supert!</translation>
    </message>
</context>
<context>
    <name>ChartsData</name>
    <message>
        <source>Input</source>
        <translation>Mottatt</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Sendt</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Nedlastingshastighet</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Opplastingshastighet</translation>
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
        <translation>Kopier</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Lim inn</translation>
    </message>
</context>
<context>
    <name>ExitPopup</name>
    <message>
        <source>Do you really want to exit VAXO?</source>
        <translation>Vil du virkelig avslutte VAXO?</translation>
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
        <translation>Ukjent</translation>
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
        <translation>Frakoblet</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Tilkoblet</translation>
    </message>
    <message>
        <source>Shutwall</source>
        <translation>Shutwall</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktivert</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktivert</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Mislyktes</translation>
    </message>
    <message>
        <source>DNS</source>
        <translation>DNS</translation>
    </message>
    <message>
        <source>Initializing</source>
        <translation>Starter</translation>
    </message>
    <message>
        <source>Testing</source>
        <translation>Tester</translation>
    </message>
    <message>
        <source>Unprotected!</source>
        <translation>Ubeskyttet!</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Ukjent</translation>
    </message>
    <message>
        <source>Extension</source>
        <translation>Utvidelse</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Ikke installert</translation>
    </message>
    <message>
        <source>Installed</source>
        <translation>Installert</translation>
    </message>
</context>
<context>
    <name>LocationSelectionPage</name>
    <message>
        <source>Connect</source>
        <translation>Koble til</translation>
    </message>
</context>
<context>
    <name>LoginBody</name>
    <message>
        <source>Username is required.</source>
        <translation>Skriv inn brukernavnet ditt.</translation>
    </message>
    <message>
        <source>The password field is required.</source>
        <translation>Skriv inn passordet ditt.</translation>
    </message>
    <message>
        <source>Incorrect user credentials.</source>
        <translation>Feil brukernavn eller passord.</translation>
    </message>
    <message>
        <source>No internet connection detected. VAXO will automatically try again when it detects an internet connection.</source>
        <translation>Fant ingen internettilkobling. VAXO prøver igjen automatisk når det finnes en internettilkobling.</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Logg inn</translation>
    </message>
    <message>
        <source>Verifying...</source>
        <translation>Kontrollerer...</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Innlogging</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Brukernavn</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passord</translation>
    </message>
    <message>
        <source>Reset password</source>
        <translation>Tilbakestill passord</translation>
    </message>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 har problemer for øyeblikket. Klienten fungerer bare delvis.</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>Version</source>
        <translation>Versjon</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Vis logger</translation>
    </message>
</context>
<context>
    <name>Parser</name>
    <message>
        <source>No errors</source>
        <translation>Ingen feil</translation>
    </message>
    <message>
        <source>Error unknown</source>
        <translation>Ukjent feil</translation>
    </message>
</context>
<context>
    <name>ProcessPage</name>
    <message>
        <source>Disconnecting...</source>
        <translation>Kobler fra...</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Kobler til på nytt...</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Kobler til...</translation>
    </message>
    <message>
        <source>Authorizing...</source>
        <translation>Autoriserer...</translation>
    </message>
    <message>
        <source>Getting configuration...</source>
        <translation>Henter konfigurasjon...</translation>
    </message>
    <message>
        <source>Assigning IP address...</source>
        <translation>Tildeler IP-adresse...</translation>
    </message>
    <message>
        <source>Connection attempt aborted</source>
        <translation>Tilkoblingsforsøket ble avbrutt</translation>
    </message>
    <message>
        <source>The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.</source>
        <translation>Tilkoblingen ble avbrutt automatisk fordi den tok lengre tid enn 50 sekunder. Vi anbefaler at du sender loggene til VAXO for analyse.</translation>
    </message>
    <message>
        <source>Send to VAXO</source>
        <translation>Send til VAXO</translation>
    </message>
    <message>
        <source>Go back</source>
        <translation>Gå tilbake</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Vis logger</translation>
    </message>
    <message>
        <source>This is taking longer than usual</source>
        <translation>Dette tar lengre tid enn vanlig</translation>
    </message>
    <message>
        <source>Cancel connection attempt</source>
        <translation>Avbryt tilkoblingsforsøket</translation>
    </message>
</context>
<context>
    <name>RenewSubscriptionPage</name>
    <message>
        <source>Renew your subscription</source>
        <translation>Forny abonnementet ditt</translation>
    </message>
    <message>
        <source>Your subscription for VAXO has expired. You will need to renew your subscription on</source>
        <translation>Abonnementet ditt på VAXO har utløpt. Du må fornye abonnementet på</translation>
    </message>
    <message>
        <source>VAXOs website</source>
        <translation>VAXOs nettsted</translation>
    </message>
    <message>
        <source>in order to connect. Click the button below when you&apos;ve renewed the subscription.</source>
        <translation>for å kunne koble til. Klikk på knappen nedenfor når du har fornyet abonnementet.</translation>
    </message>
    <message>
        <source>I&apos;ve renewed my subscription</source>
        <translation>Jeg har fornyet abonnementet</translation>
    </message>
</context>
<context>
    <name>SettingsBody</name>
    <message>
        <source>Activate shutwall</source>
        <translation>Aktiver Shutwall</translation>
    </message>
    <message>
        <source>Activate IPv6</source>
        <translation>Aktiver IPv6</translation>
    </message>
    <message>
        <source>Launch VAXO client on boot</source>
        <translation>Start VAXO-klienten ved oppstart</translation>
    </message>
    <message>
        <source>Connect to VAXO when client starts</source>
        <translation>Koble til VAXO når klienten starter</translation>
    </message>
    <message>
        <source>Display verbose message upon connection</source>
        <translation>Vis utfyllende melding ved tilkobling</translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation>Minimer til systemstatusfeltet</translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation>Aktiver varsler</translation>
    </message>
    <message>
        <source>Receive beta updates</source>
        <translation>Motta betaoppdateringer</translation>
    </message>
    <message>
        <source>Connect using TCP 443</source>
        <translation>Koble til via TCP 443</translation>
    </message>
    <message>
        <source>Activate compression</source>
        <translation>Aktiver komprimering</translation>
    </message>
    <message>
        <source>Use recommended encryption suite</source>
        <translation>Bruk anbefalt kryptering</translation>
    </message>
    <message>
        <source>Use strongest encryption</source>
        <translation>Bruk sterkest mulig kryptering</translation>
    </message>
    <message>
        <source>Use WinTun driver</source>
        <translation>Bruk WinTun-driveren</translation>
    </message>
    <message>
        <source>Connect using WireGuard</source>
        <translation>Koble til via WireGuard</translation>
    </message>
    <message>
        <source>Connect using OpenVPN</source>
        <translation>Koble til via OpenVPN</translation>
    </message>
    <message>
        <source>Username: %1 </source>
        <translation>Brukernavn: %1 </translation>
    </message>
    <message>
        <source>Log out</source>
        <translation>Logg ut</translation>
    </message>
    <message>
        <source>Regenerate key every</source>
        <translation>Forny nøkkelen med et intervall på</translation>
    </message>
    <message>
        <source>minute</source>
        <translation>minutt</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutter</translation>
    </message>
    <message>
        <source>day</source>
        <translation>dag</translation>
    </message>
    <message>
        <source>days</source>
        <translation>dager</translation>
    </message>
    <message>
        <source>Regenerate key</source>
        <translation>Forny nøkkelen</translation>
    </message>
    <message>
        <source>WireGuard details</source>
        <translation>WireGuard-detaljer</translation>
    </message>
    <message>
        <source>Public key: </source>
        <translation>Offentlig nøkkel: </translation>
    </message>
    <message>
        <source>Unregistered</source>
        <translation>Ikke registrert</translation>
    </message>
    <message>
        <source>Generated on: </source>
        <translation>Opprettet: </translation>
    </message>
    <message>
        <source>Next refresh on: </source>
        <translation>Neste fornyelse: </translation>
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
        <translation>Generelt</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Innstillinger</translation>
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
        <translation>Siste 60 minutter</translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation>Siste 24 timer</translation>
    </message>
</context>
<context>
    <name>SubscriptionLabel</name>
    <message>
        <source>Subscription: Unknown</source>
        <translation>Abonnement: ukjent</translation>
    </message>
    <message>
        <source>No active subscription</source>
        <translation>Ikke noe aktivt abonnement</translation>
    </message>
    <message>
        <source>Buy subscription</source>
        <translation>Kjøp abonnement</translation>
    </message>
    <message numerus="yes">
        <source>Subscription: %n days</source>
        <translation>
            <numerusform>Abonnement: %n dag</numerusform>
            <numerusform>Abonnement: %n dager</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SupportPage</name>
    <message>
        <source>Sending</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Send melding</translation>
    </message>
    <message>
        <source>VAXO can&apos;t send error reports right now because our website is down. If you have any questions, please write to %1.</source>
        <translation>VAXO kan ikke sende feilrapporter akkurat nå fordi nettstedet vårt er nede. Hvis du har spørsmål, kan du skrive til %1.</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Kundestøtte</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-post</translation>
    </message>
    <message>
        <source>The email field is required.</source>
        <translation>Skriv inn e-postadressen din.</translation>
    </message>
    <message>
        <source>The email field must be a valid email.</source>
        <translation>Skriv inn en gyldig e-postadresse.</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Melding</translation>
    </message>
    <message>
        <source>The message field is required.</source>
        <translation>Skriv en melding.</translation>
    </message>
    <message>
        <source>The message field must be at least 5 characters.</source>
        <translation>Meldingen må være minst 5 tegn lang.</translation>
    </message>
    <message>
        <source>Attach logs &amp; diagnostic data</source>
        <translation>Legg ved logger og diagnosedata</translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation>Vis logger</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versjon</translation>
    </message>
</context>
<context>
    <name>TabWidget</name>
    <message>
        <source>Connection</source>
        <translation>Tilkobling</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>Statistikk</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Kundestøtte</translation>
    </message>
</context>
<context>
    <name>UpdatePopup</name>
    <message>
        <source>Do you want to update to %1 version %2 ?</source>
        <translation>Vil du oppdatere til %1 versjon %2?</translation>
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
        <translation>Oppdaterer...</translation>
    </message>
</context>
<context>
    <name>Vaxon::Application</name>
    <message>
        <source>Reconnected to VAXO after keys regeneration!</source>
        <translation>Koblet til VAXO igjen etter at nøklene ble fornyet!</translation>
    </message>
    <message>
        <source>You are connected to VAXO!</source>
        <translation>Du er koblet til VAXO!</translation>
    </message>
    <message>
        <source>Enjoy your privacy! You are now browsing the internet completely anonymously.</source>
        <translation>Nyt personvernet ditt! Du surfer nå helt anonymt på internett.</translation>
    </message>
    <message>
        <source>You’ve disconnected from VAXO!</source>
        <translation>Du har koblet fra VAXO!</translation>
    </message>
    <message>
        <source>You are no longer protected by VAXO. We recommend you connect again.</source>
        <translation>Du er ikke lenger beskyttet av VAXO. Vi anbefaler at du kobler til igjen.</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktivert!</translation>
    </message>
    <message>
        <source>You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent exposure.</source>
        <translation>Du har mistet tilkoblingen til VAXO. Internettilgangen er midlertidig slått av for å hindre eksponering.</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>dag(er)</translation>
    </message>
    <message>
        <source>Connected for</source>
        <translation>Tilkoblingstid</translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation>Nedlastingshastighet</translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation>Opplastingshastighet</translation>
    </message>
</context>
<context>
    <name>Vaxon::DataCenterListModel</name>
    <message>
        <source>Updating...</source>
        <translation>Oppdaterer...</translation>
    </message>
    <message>
        <source>Choose the best server automatically</source>
        <translation>Velg beste server automatisk</translation>
    </message>
    <message>
        <source>Choose the best server in %1</source>
        <translation>Velg beste server i %1</translation>
    </message>
    <message>
        <source>Choose server manually</source>
        <translation>Velg server manuelt</translation>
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
        <translation>%1 FRAKOBLET</translation>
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
        <translation>%1/no/faq/client/explanation-shutwall</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-prevent-dns-leaks</source>
        <translation>%1/no/faq/client/explanation-prevent-dns-leaks</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-connect-to-vaxo-when-client-starts</source>
        <translation>%1/no/faq/client/explanation-connect-to-vaxo-when-client-starts</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-display-verbose-message-upon-connection</source>
        <translation>%1/no/faq/client/explanation-display-verbose-message-upon-connection</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-minimize-to-system-tray</source>
        <translation>%1/no/faq/client/explanation-minimize-to-system-tray</translation>
    </message>
    <message>
        <source>%1/en/faq/client/connect-using-tcp-443</source>
        <translation>%1/no/faq/client/connect-using-tcp-443</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-ipv6</source>
        <translation>%1/no/faq/client/explanation-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-launch-on-startup</source>
        <translation>%1/no/faq/client/explanation-launch-on-startup</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-notifications</source>
        <translation>%1/no/faq/client/explanation-enable-notifications</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-beta-updates</source>
        <translation>%1/no/faq/client/explanation-enable-beta-updates</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-compression</source>
        <translation>%1/no/faq/client/explanation-compression</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-enable-high-resolution-support</source>
        <translation>%1/no/faq/client/explanation-enable-high-resolution-support</translation>
    </message>
    <message>
        <source>%1/en/account/forgot</source>
        <translation>%1/no/account/forgot</translation>
    </message>
    <message>
        <source>%1/en/pricing</source>
        <translation>%1/no/pricing</translation>
    </message>
    <message>
        <source>%1/en/faq/functionality/how-do-i-disable-ipv6</source>
        <translation>%1/no/faq/functionality/how-do-i-disable-ipv6</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-strongest-encryption</source>
        <translation>%1/no/faq/client/explanation-use-strongest-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-use-recommended-encryption</source>
        <translation>%1/no/faq/client/explanation-use-recommended-encryption</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-attach-logs-and-diagnostic-data</source>
        <translation>%1/no/faq/client/explanation-attach-logs-and-diagnostic-data</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>%1/en/faq/client/explanation-wintun</source>
        <translation>%1/no/faq/client/explanation-wintun</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>dag(er)</translation>
    </message>
</context>
<context>
    <name>Vaxon::TrayIcon</name>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Koble fra</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>Koble &amp;til</translation>
    </message>
    <message>
        <source>&amp;Show</source>
        <translation>&amp;Vis</translation>
    </message>
    <message>
        <source>&amp;Disable shutwall</source>
        <translation>&amp;Deaktiver Shutwall</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Avslutt</translation>
    </message>
</context>
<context>
    <name>Vaxon::UserInfo</name>
    <message>
        <source>No add-on</source>
        <translation>Ingen tillegg</translation>
    </message>
    <message>
        <source>Public IPv4</source>
        <translation>Offentlig IPv4-adresse</translation>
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
        <translation>Du kan ikke ha flere enn %1 offentlige nøkler. &lt;br&gt;Se </translation>
    </message>
    <message>
        <source>VAXO keys control page</source>
        <translation>VAXOs side for nøkkelhåndtering</translation>
    </message>
    <message>
        <source>Too many key generations. Key regeneration will be available in 20 minutes.</source>
        <translation>For mange nøkkelgenereringer. Nøkkelen kan fornyes igjen om 20 minutter.</translation>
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
        <translation>Dårlig</translation>
    </message>
</context>
<context>
    <name>VotingPopup</name>
    <message>
        <source>How was your connection?</source>
        <translation>Hvordan var tilkoblingen din?</translation>
    </message>
    <message>
        <source>We&apos;re sorry to hear that!</source>
        <translation>Så leit å høre!</translation>
    </message>
    <message>
        <source>Your feedback is important to us. How can we improve your experience?</source>
        <translation>Tilbakemeldingen din er viktig for oss. Hvordan kan vi gjøre opplevelsen din bedre?</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Melding</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Send melding</translation>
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
        <translation>Koble fra</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Koble til igjen</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>%1 is experiencing issues. Limited functionality in client.</source>
        <translation>%1 har problemer for øyeblikket. Klienten fungerer bare delvis.</translation>
    </message>
    <message>
        <source>VAXO daemon is not running.</source>
        <translation>VAXO-tjenesten kjører ikke.</translation>
    </message>
    <message>
        <source>Read FAQ</source>
        <translation>Les vanlige spørsmål</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Shutwall activated!</source>
        <translation>Shutwall aktivert!</translation>
    </message>
    <message>
        <source>Your connection to VAXO has been lost. Internet access has been disabled to prevent exposure.</source>
        <translation>Tilkoblingen til VAXO er brutt. Internettilgangen er slått av for å hindre eksponering.</translation>
    </message>
    <message>
        <source>Disable shutwall</source>
        <translation>Deaktiver Shutwall</translation>
    </message>
    <message>
        <source>Your subscription expires soon!</source>
        <translation>Abonnementet utløper snart!</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Senere</translation>
    </message>
    <message>
        <source>Renew on website</source>
        <translation>Forny på nettstedet</translation>
    </message>
    <message>
        <source>Success!</source>
        <translation>Vellykket!</translation>
    </message>
    <message>
        <source>You have been connected.</source>
        <translation>Du er nå tilkoblet.</translation>
    </message>
    <message>
        <source>Thank you for your message!</source>
        <translation>Takk for meldingen!</translation>
    </message>
    <message>
        <source>We will get back to you shortly! We usually respond to support requests within 24 hours.</source>
        <translation>Vi tar kontakt med deg snart! Vi svarer vanligvis på henvendelser til kundestøtte innen 24 timer.</translation>
    </message>
    <message>
        <source>Awesome!</source>
        <translation>Supert!</translation>
    </message>
    <message>
        <source>Message wasn&apos;t sent</source>
        <translation>Meldingen ble ikke sendt</translation>
    </message>
    <message>
        <source>Check your Internet connection and try again.</source>
        <translation>Kontroller internettilkoblingen og prøv igjen.</translation>
    </message>
    <message>
        <source>This message closes automatically in seven seconds</source>
        <translation>Meldingen lukkes automatisk om sju sekunder</translation>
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
        <translation>Prøv igjen</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>Tilkoblingen mislyktes</translation>
    </message>
    <message>
        <source>Either your subscription to VAXO has expired or our system believes you have %1 connected devices.</source>
        <translation>Enten har abonnementet ditt på VAXO utløpt, eller så tror systemet vårt at du har %1 tilkoblede enheter.</translation>
    </message>
    <message>
        <source>The connection to VAXO failed. The directory with log files will be opened when you close this prompt. Please send them to our customer support.</source>
        <translation>Tilkoblingen til VAXO mislyktes. Mappen med loggfilene åpnes når du lukker denne meldingen. Send dem til kundestøtten vår.</translation>
    </message>
    <message>
        <source>Connection broken</source>
        <translation>Tilkoblingen ble brutt</translation>
    </message>
    <message>
        <source>The connection to VAXO has been interrupted.</source>
        <translation>Tilkoblingen til VAXO er avbrutt.</translation>
    </message>
    <message>
        <source>IPv6 error</source>
        <translation>IPv6-feil</translation>
    </message>
    <message>
        <source>Failed to assign an IPv6 address to you. Enable IPv6 on your computer or disable the assignment on VAXO&apos;s website.</source>
        <translation>Kunne ikke tildele deg en IPv6-adresse. Slå på IPv6 på datamaskinen eller slå av tildelingen på VAXOs nettsted.</translation>
    </message>
    <message>
        <source>VAXO installation is running!
Complete or close the VAXO installer before launching the application.</source>
        <translation>VAXO-installasjonen kjører!
Fullfør eller lukk VAXO-installasjonsprogrammet før du starter programmet.</translation>
    </message>
    <message>
        <source>Clean ShutWall and DnsKeeper.</source>
        <translation>Rydd opp i ShutWall og DnsKeeper.</translation>
    </message>
    <message numerus="yes">
        <source>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</source>
        <translation>
            <numerusform>Abonnementet ditt utløper om %n dag. Vi anbefaler på det sterkeste at du fornyer det nå, slik at du fortsatt er beskyttet av VAXO.</numerusform>
            <numerusform>Abonnementet ditt utløper om %n dager. Vi anbefaler på det sterkeste at du fornyer det nå, slik at du fortsatt er beskyttet av VAXO.</numerusform>
        </translation>
    </message>
    <message>
        <source>No display could be opened: DISPLAY is not set. VAXO needs a desktop session.</source>
        <translation>Kunne ikke åpne noen skjerm: DISPLAY er ikke satt. VAXO trenger en skrivebordsøkt.</translation>
    </message>
    <message>
        <source>No display could be opened at %1. VAXO needs a desktop session.</source>
        <translation>Kunne ikke åpne skjermen %1. VAXO trenger en skrivebordsøkt.</translation>
    </message>
</context>
</TS>
