<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>SubscriptionLabel</name>
    <message numerus="yes">
        <source>Subscription: %n days</source>
        <translation>
            <numerusform>Subscription: %n day</numerusform>
            <numerusform>Subscription: %n days</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message numerus="yes">
        <source>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</source>
        <translation>
            <numerusform>Your subscription expires in %n day. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</numerusform>
            <numerusform>Your subscription expires in %n days. We strongly suggest to renew your subscription now in order to continue being protected behind VAXO.</numerusform>
        </translation>
    </message>
</context>
</TS>
