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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download speed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activate IPv6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Launch VAXO client on boot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to VAXO when client starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display verbose message upon connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize to system tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable notifications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Receive beta updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect using TCP 443</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activate compression</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use recommended encryption suite</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use strongest encryption</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use WinTun driver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect using WireGuard</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect using OpenVPN</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username: %1 </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Regenerate key every</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>day</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>days</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Regenerate key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WireGuard details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Public key: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unregistered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generated on: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next refresh on: </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>Protocol</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Account</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatisticsDataRow</name>
    <message>
        <source>MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatisticsPage</name>
    <message>
        <source>Last 60 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Last 24 hours</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SubscriptionLabel</name>
    <message>
        <source>Subscription: Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active subscription</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Buy subscription</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send message</source>
        <translation type="unfinished">Skicka meddelande</translation>
    </message>
    <message>
        <source>VAXO can&apos;t send error reports right now because our website is down. If you have any questions, please write to %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The email field is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The email field must be a valid email.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Message</source>
        <translation type="unfinished">Meddelande</translation>
    </message>
    <message>
        <source>The message field is required.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The message field must be at least 5 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Attach logs &amp; diagnostic data</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload speed</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mbit/s</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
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
        <translation type="unfinished">Toppen!</translation>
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
            <numerusform>Ditt abonnemang går ut om %n dag. Vi rekommenderar starkt att du förnyar det nu för att fortsätta vara skyddad av VAXO.</numerusform>
            <numerusform>Ditt abonnemang går ut om %n dagar. Vi rekommenderar starkt att du förnyar det nu för att fortsätta vara skyddad av VAXO.</numerusform>
        </translation>
    </message>
</context>
</TS>
