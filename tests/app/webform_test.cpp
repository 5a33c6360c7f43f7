/*
 * Checks that form encoding loses nothing, by encoding fields and decoding the body again the way
 * a server would, and also by comparing with exact bytes. Values are percent-encoded by the
 * encoder, while keys must arrive already encoded.
 */
#include "app/webform.h"

#include <QUrl>

#include <gtest/gtest.h>

using Vaxon::encodeForm;
using Vaxon::FormFields;

namespace {

// What a web server makes of a form body: "+" is a space, %XX one byte, the bytes UTF-8.
FormFields decodeAsServer(const QByteArray& body)
{
    FormFields fields;
    // Splitting comes before decoding, so an ampersand inside a value, still written as %26, does
    // not end the field.
    for (const QByteArray& pair : body.split('&')) {
        const int equals = pair.indexOf('=');
        auto decode = [](QByteArray part) {
            // Plus signs are replaced before the percent sequences are decoded. The other way
            // round, a real plus sent as %2B would turn into a space.
            part.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
        };
        fields.append({ decode(pair.left(equals)), decode(pair.mid(equals + 1)) });
    }
    return fields;
}

} // namespace

TEST(WebForm, EveryValueReachesTheServiceExactlyAsGiven)
{
    const QString values[] = {
        QStringLiteral("plain"),
        QString::fromUtf8("p+&=% \xe2\x82\xac"),          // the password case: + & = % space €
        QStringLiteral("first.last+vpn@example.org"),      // "+" in an e-mail address (vote form too)
        QStringLiteral("user%41"),                         // a percent sequence typed as text
        QStringLiteral("a%zz%"),                           // a broken one
        QStringLiteral("AbC+/0123456789abcdefghijklmnopqrstuvwxy="), // Base64 with + / =
        QStringLiteral("line\nbreak\tand #hash ?query"),
        QString(),
    };
    for (const QString& value : values) {
        const FormFields form = { { QStringLiteral("username"), QStringLiteral("u") },
                                  { QStringLiteral("value"), value } };
        const FormFields decoded = decodeAsServer(encodeForm(form));
        ASSERT_EQ(decoded.size(), 2) << value.toStdString();
        // For the null string the decoded value is merely empty; QString compares the two as
        // equal.
        EXPECT_EQ(decoded.at(1).second, value) << value.toStdString();
    }
}

TEST(WebForm, FieldsKeepTheirOrderAndKeysTheirEncodedForm)
{
    const FormFields form = { { QStringLiteral("username"), QStringLiteral("u") },
                              { QStringLiteral("password"), QString::fromUtf8("p+&=% \xe2\x82\xac") },
                              { QStringLiteral("data%5Bipv6_enabled%5D"), QStringLiteral("1") } };
    // The euro sign becomes its three UTF-8 bytes, %E2%82%AC, and a space becomes %20, not a plus.
    // Encoding the third key again would turn its %5B into %255B.
    EXPECT_EQ(encodeForm(form), QByteArray("username=u&password=p%2B%26%3D%25%20%E2%82%AC&data%5Bipv6_enabled%5D=1"));
}

TEST(WebForm, PreEncodingLeavesOnlyUnreservedCharacters)
{
    EXPECT_EQ(Vaxon::preEncode(QStringLiteral("aZ09-._~ +/")), QStringLiteral("aZ09-._~%20%2B%2F"));
}
